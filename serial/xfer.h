// The packet file transfer: the packet record, its checksum, sending and
// receiving on the plain and the echoed link, the client engine that fetches
// one file and the server engine that serves requests.
#pragma once

#include <cstdint>
#include <string>

// Packet kinds, and the results of a receive.
enum : uint8_t {
    PK_BAD_CHECKSUM = 0,  // receive results, never sent
    PK_TIMEOUT = 1,
    PK_REQUEST = 2,
    PK_FILE_INFO = 3,
    PK_NOT_AVAILABLE = 4,
    PK_END = 5,
    PK_END_QUIT = 7,
    PK_START = 8,  // the client's starting state
    PK_DATA = 9,
    PK_ACK = 10,
};

//@{
// A packet's header bytes, its most data bytes, and the record that holds both.
constexpr uint16_t XFER_HEADER = 7, XFER_MAX_DATA = 1024, XFER_RECORD = XFER_HEADER + XFER_MAX_DATA;
//@}
//@{
// The size of a packet's name field, and the longest name.
constexpr uint16_t NAME_FIELD = 133, XFER_NAME_MAX = 128;
//@}
// The checksum's start value.
constexpr uint16_t CHECKSUM_SEED = 0xDEAD;

// One packet, in memory as on the wire: checksum, kind, length, param, data.
struct xfer_packet {
    uint8_t bytes[XFER_RECORD] = {};  // the packet, as on the wire

    // The little-endian word at `at`.
    uint16_t word(int at) const { return uint16_t(bytes[at] | bytes[at + 1] << 8); }
    // Writes the little-endian word at `at`.
    void set_word(int at, uint16_t v) {
        bytes[at] = uint8_t(v);
        bytes[at + 1] = uint8_t(v >> 8);
    }
    // The checksum word (bytes 0, 1).
    uint16_t checksum() const { return word(0); }
    // The packet's kind (byte 2).
    uint8_t kind() const { return bytes[2]; }
    // The data length (bytes 3, 4).
    uint16_t length() const { return word(3); }
    // The kind's parameter (bytes 5, 6).
    uint16_t param() const { return word(5); }
    // The data bytes.
    uint8_t* data() { return bytes + XFER_HEADER; }
    // The data bytes, read only.
    const uint8_t* data() const { return bytes + XFER_HEADER; }

    // The file name field of a request or file information packet.
    void set_name_field(const std::string& name, uint32_t number);
    // The name in the name field.
    std::string name() const;
    // The number in the name field.
    uint32_t name_number() const;
};

// Over the record's length field; data bytes past the record are not summed.
uint16_t packet_checksum(const xfer_packet& p);

// A link: which port, how the bytes are paced and answered, and its limits.
struct xfer_link {
    //@{
    // Which port the link uses: a PC's UART or the V40's serial unit.
    enum class port_kind { UART, SCU } port;
    //@}
    uint16_t uart_base = 0;  // the UART's base port
    bool echoed = false;         // every byte answered with 0x55
    uint32_t first_limit = 0;    // polls for a packet's first byte; 0 = no limit, a key ends the wait
    uint32_t gap_limit = 5000;   // polls of silence that end a packet
    bool gap_16bit = false;      // the 16-bit poll form
    //@{
    // Where a pause comes on the link: nowhere, after the first byte sent, before each packet.
    enum class pause_kind { NONE, AFTER_FIRST, BEFORE_FIRST } pause = pause_kind::NONE;
    //@}
    uint32_t answer_limit = 0;   // echoed link: polls for the answer to each byte sent
    int retry_limit = 5;  // attempts at a packet before the transfer fails

    // The plain link from a PC's UART at `base`, fetching: a packet's first
    // byte is waited for a while, a pause follows the first byte sent.
    static xfer_link plain_uart_client(uint16_t base);
    // The echoed link from the V40's serial unit, fetching: every byte answered.
    static xfer_link echoed_scu_client();
    // The plain link on the V40's serial unit, serving: a request is waited
    // for until a key is pressed, a pause comes before each packet.
    static xfer_link plain_scu_server();
};

// The byte that answers each byte on the echoed link.
constexpr uint8_t ECHO_ANSWER = 0x55;

// What a receive did, for the caller that wants to know (tests, the server).
struct receive_stats {
    uint32_t bytes = 0;     // bytes that arrived for this packet
    bool overflow = false;  // more than the record holds: the rest was dropped
};

// The transfer engine: packets sent and received on one link, and the client's and server's loops.
class xfer_engine {
public:
    // `fail` ends the program with a message (it does not return).
    using fail_fn = void (*)(const char* message);
    // Where the engine's marks and messages go (the console unless told).
    using say_fn = void (*)(const std::string& text);
    // An engine on `link`, its failures through `fail` and its messages through `say`.
    xfer_engine(const xfer_link& link, fail_fn fail, say_fn say = nullptr) : link_(link), fail_(fail), say_(say) {}

    // The record the next packet is built in.
    xfer_packet& send_record() { return send_; }
    // The record the last packet arrived in.
    xfer_packet& receive_record() { return recv_; }
    // What the last receive did.
    const receive_stats& last_receive() const { return stats_; }

    // Sends the send record with its kind, length and parameter, the checksum filled in.
    void send_packet(uint8_t kind, uint16_t length, uint16_t param);
    // Receives a packet into the receive record: its kind, or PK_TIMEOUT or PK_BAD_CHECKSUM.
    uint8_t receive_packet();

    // Client: fetches `remote` into `local`; returns only on success.
    // quiet: no progress marks; quit: ends with PK_END_QUIT.
    void receive_file(const std::string& remote, const std::string& local, bool quiet, bool quit);

    // Server: serves until a key waits between packets.
    void serve();

private:
    void send_byte(uint8_t b);
    bool poll(uint32_t limit, uint8_t& b);
    void mark(const std::string& s);
    void say(const std::string& s);
    [[noreturn]] void fail(const char* message);

    xfer_link link_;
    fail_fn fail_;
    say_fn say_;
    xfer_packet send_, recv_;
    receive_stats stats_;
    bool quiet_ = false;
};

// Messages of the client engine's failures.
namespace xfer_msg {
constexpr const char* CANT_WRITE = "Can't write file!";  // the local file cannot be written
constexpr const char* RECEIVE_FAILED = "Receive failed!";  // the retries ran out
constexpr const char* NOT_AVAILABLE = "File not available";  // the server has no such file
constexpr const char* USER_ABORT = "Send aborted by user";  // a key ended the transfer
constexpr const char* SENDS_ABORTED = "File sends aborted";  // the client asked the server to quit
}  // namespace xfer_msg
