// The echoed-link file server: the peer at the far end of a QB20's serial
// unit line that pullcard fetches files from. It answers every byte it
// receives with 0x55, takes a packet as ended when the line falls silent,
// and sends its answer one byte at a time, each only after the client has
// answered the one before with 0x55. It serves the files of one host folder,
// found as the DOS model finds a drive's files, and nothing outside it. Faults a test can ask for: silence, a wrong
// answer byte, a corrupted byte or a dropped answer packet.
#pragma once

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/drive_root.h"
#include "platform/lines/line_end.h"

namespace platform {

struct EchoServerFaults {
    bool silent = false;                          // answers nothing at all
    int answer_byte = 0x55;                       // what each received byte is answered with
    std::set<std::pair<int, int>> corrupt;        // (answer packet number from 0, byte index): inverted
    std::set<int> drop;                           // answer packets never sent
};

class EchoFileServer : public LineEnd {
public:
    // echoed = false gives the same server on the plain link (no answers, bytes back to back).
    explicit EchoFileServer(std::string folder, uint32_t baud = 9600, bool echoed = true);
    ~EchoFileServer() override;
    std::string name() const override { return "echo-file-server"; }

    void set_rate(uint32_t baud, int bits_per_char) override;
    void transmit(uint8_t byte, uint64_t at_ns) override;
    std::optional<SerialByte> receive(uint64_t now_ns) override;
    uint64_t next_event_ns() const override;

    EchoServerFaults faults;
    // Its own waits: the silence that ends a packet it receives (0: four characters and 8 ms)
    // and the time before it answers.
    uint64_t quiet_ns = 0, turnaround_ns = 1000000;
    // What happened, for tests: kinds of the packets received whole, and sent.
    std::vector<uint8_t> received_kinds, sent_kinds;
    std::vector<std::string> requested;  // names asked for
    int damaged = 0;                     // packets received with a bad checksum

    // The file a requested name stands for, open for reading; nullptr when there is
    // none beneath the folder (a link that leads out included).
    FILE* open_served(const std::string& name) const;

private:
    void packet_ended(uint64_t now);
    void answer(uint8_t kind, const std::vector<uint8_t>& data, uint16_t param, uint64_t now);
    void send_next(uint64_t at);
    uint64_t char_ns() const;
    void close_file();
    uint64_t quiet_after_ns() const { return quiet_ns ? quiet_ns : 4 * char_ns() + 8000000; }

    DriveRoot root_;
    uint32_t baud_;
    bool echoed_;
    int bits_ = 11;
    ArrivalQueue out_;

    // Receiving.
    std::vector<uint8_t> rx_;
    uint64_t last_rx_ = 0;

    // Sending: the packet under way and the byte awaiting its answer.
    std::vector<uint8_t> tx_;
    size_t tx_next_ = 0;
    bool awaiting_answer_ = false;
    uint64_t answer_due_by_ = 0;
    int packets_sent_ = 0;

    // Serving.
    FILE* file_ = nullptr;
    uint16_t block_ = 0;
    std::vector<uint8_t> last_block_;
};

}  // namespace platform
