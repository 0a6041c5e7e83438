/*
 * Moves one file at a time in checksummed packets, with the client driving. receive_file() sends a
 * request, serve() answers with the file information, and from then on each acknowledgement
 * carries the number of the block wanted next, which serve() reads and sends. Both loops rest on
 * send_packet() and receive_packet(), which build and collect packets in send_ and recv_ and take
 * their pacing and limits from link_. Recovery is the client's work: on silence or damage it
 * repeats its last message, and serve() sends a block again from what send_ still holds.
 */
#include "serial/xfer.h"

#include <algorithm>
#include <cctype>

#include "platform/dos.h"
#include "platform/platform.h"
#include "serial/serial_port.h"

namespace {

// DOS's device names name the device in every folder, with or without a drive,
// an extension or a colon: CON, AUX.TXT, C:\SUB\NUL, com1:.
bool names_device(const std::string& name) {
    static const char* const DEVICES[] = {"CON",  "NUL",  "PRN",  "AUX",  "CLOCK$", "COM1", "COM2", "COM3",
                                          "COM4", "COM5", "COM6", "COM7", "COM8",   "COM9", "LPT1", "LPT2",
                                          "LPT3", "LPT4", "LPT5", "LPT6", "LPT7",   "LPT8", "LPT9"};
    // Trailing colons go first, because the cut below falls after the last colon: com1: would
    // otherwise leave nothing. C:\SUB\NUL.TXT is cut to NUL.TXT and then to NUL.
    std::string n = name;
    while (!n.empty() && n.back() == ':') n.pop_back();
    size_t cut = n.find_last_of("\\/:");
    std::string base = n.substr(cut == std::string::npos ? 0 : cut + 1);
    base = base.substr(0, base.find('.'));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    for (auto& c : base) c = char(std::toupper(uint8_t(c)));
    for (const char* d : DEVICES)
        if (base == d) return true;
    return false;
}

}  // namespace

// The name's length is in byte 0, the name from byte 1 on, and the number in bytes 129 to 132,
// lowest byte first. The fill clears what an earlier packet left behind a shorter name.
void xfer_packet::set_name_field(const std::string& name, uint32_t number) {
    std::fill(data(), data() + NAME_FIELD, 0);
    size_t n = std::min<size_t>(name.size(), XFER_NAME_MAX);
    data()[0] = uint8_t(n);
    std::copy(name.begin(), name.begin() + long(n), data() + 1);
    for (int i = 0; i < 4; i++) data()[129 + i] = uint8_t(number >> (8 * i));
}

std::string xfer_packet::name() const {
    // The length byte comes from the line and can be as high as 255, so it is held to the room the
    // field has for a name.
    size_t n = std::min<size_t>(data()[0], XFER_NAME_MAX);
    return std::string(reinterpret_cast<const char*>(data() + 1), n);
}

uint32_t xfer_packet::name_number() const {
    uint32_t v = 0;
    for (int i = 0; i < 4; i++) v |= uint32_t(data()[129 + i]) << (8 * i);
    return v;
}

// The checksum word itself is not summed, so it can be filled in last. An acknowledgement of block
// 1 has length 0, kind 10 and parameter 1, which gives 0xDEAD + 11 = 0xDEB8.
uint16_t packet_checksum(const xfer_packet& p) {
    uint32_t sum = uint32_t(p.length()) + p.kind() + p.param() + CHECKSUM_SEED;
    uint16_t n = std::min<uint16_t>(p.length(), XFER_MAX_DATA);
    for (uint16_t i = 0; i < n; i++) sum += p.data()[i];
    return uint16_t(sum);
}

xfer_link xfer_link::plain_uart_client(uint16_t base) {
    xfer_link l{port_kind::UART};
    l.uart_base = base;
    l.first_limit = 300000;
    l.gap_limit = 5000;
    l.pause = pause_kind::AFTER_FIRST;
    l.retry_limit = 5;
    return l;
}

xfer_link xfer_link::echoed_scu_client() {
    xfer_link l{port_kind::SCU};
    l.echoed = true;
    l.first_limit = 90000;
    l.gap_limit = 5000;
    l.answer_limit = 5000;
    l.retry_limit = 20;
    return l;
}

xfer_link xfer_link::plain_scu_server() {
    xfer_link l{port_kind::SCU};
    // Zero selects the wait for a byte or a key in receive_packet(). That wait reads the SCU, so
    // the setting does not suit a UART link.
    l.first_limit = 0;
    l.gap_limit = 6000;
    l.gap_16bit = true;
    l.pause = pause_kind::BEFORE_FIRST;
    return l;
}

void xfer_engine::send_byte(uint8_t b) {
    if (link_.port == xfer_link::port_kind::UART) uart_send_byte(link_.uart_base, b);
    else scu_send_byte(b);
}

bool xfer_engine::poll(uint32_t limit, uint8_t& b) {
    if (link_.port == xfer_link::port_kind::UART) return uart_poll_byte(link_.uart_base, limit, b) != 0;
    // The limit is cut to 16 bits, so a link with gap_16bit needs limits of at most 65535; 65536
    // would become 0 and not poll at all.
    if (link_.gap_16bit) return scu_poll_byte16(uint16_t(limit), b) != 0;
    return scu_poll_byte(limit, b) != 0;
}

void xfer_engine::say(const std::string& s) {
    if (say_) say_(s);
    else dos::out(s);
}

void xfer_engine::mark(const std::string& s) {
    if (!quiet_) say(s);
}

void xfer_engine::fail(const char* message) {
    fail_(message);
    dos::exit(2);  // a fail function that returns still ends the run
}

// The data must already be in send_. The checksum is set after the other header fields because it
// covers them. On the echoed link the packet may stop partway without the caller being told; it
// finds out only from what it receives next.
void xfer_engine::send_packet(uint8_t kind, uint16_t length, uint16_t param) {
    length = std::min(length, XFER_MAX_DATA);
    send_.bytes[2] = kind;
    send_.set_word(3, length);
    send_.set_word(5, param);
    send_.set_word(0, packet_checksum(send_));
    const int total = XFER_HEADER + length;
    if (link_.pause == xfer_link::pause_kind::BEFORE_FIRST) ms_delay(5);
    for (int i = 0; i < total; i++) {
        send_byte(send_.bytes[i]);
        if (i == 0 && link_.pause == xfer_link::pause_kind::AFTER_FIRST) ms_delay(5);
        if (link_.echoed) {
            // Each byte is answered; silence or another answer ends this packet here.
            uint8_t answer = 0;
            if (!poll(link_.answer_limit, answer) || answer != ECHO_ANSWER) return;
        }
    }
}

// Collects bytes until the line is silent for gap_limit polls and only then judges them; the
// length field does not end the reading early. recv_ is not cleared, so its fields belong to this
// packet only as far as count reaches.
uint8_t xfer_engine::receive_packet() {
    stats_ = {};
    uint8_t b = 0;
    if (link_.first_limit == 0) {
        byte_or_key got = scu_wait_byte_or_key();
        if (got.key) {
            dos::getch();  // the key is consumed
            fail(xfer_msg::USER_ABORT);
        }
        b = got.byte;
    } else if (!poll(link_.first_limit, b)) {
        return PK_TIMEOUT;
    }
    uint32_t count = 0;
    for (;;) {
        // Bytes past the record are dropped; such a packet is damaged.
        if (count < XFER_RECORD) recv_.bytes[count] = b;
        else stats_.overflow = true;
        count++;
        // Dropped bytes are answered too, since the sender gives up its packet at the first byte
        // without an answer.
        if (link_.echoed) send_byte(ECHO_ANSWER);
        if (!poll(link_.gap_limit, b)) break;
    }
    stats_.bytes = count;
    // A packet is whole when its byte count agrees with its length field: a
    // short or long one never passes on data left from an earlier packet.
    bool whole = !stats_.overflow && count >= XFER_HEADER && recv_.length() <= XFER_MAX_DATA &&
                 count == uint32_t(XFER_HEADER + recv_.length());
    if (whole && packet_checksum(recv_) == recv_.checksum()) return recv_.kind();
    // From three bytes on, the kind byte belongs to this packet, and a damaged packet of kind 1 is
    // reported as a timeout.
    return count >= 3 && recv_.kind() == PK_TIMEOUT ? PK_TIMEOUT : PK_BAD_CHECKSUM;
}

// The kind of the last packet is the state: each case answers it, and receive_packet() supplies
// the next. PK_END alone ends the loop normally; failures leave through give_up() or fail(), which
// do not return.
void xfer_engine::receive_file(const std::string& remote_name, const std::string& local_name, bool quiet,
                               bool quit) {
    const std::string remote = remote_name.substr(0, XFER_NAME_MAX), local = local_name.substr(0, XFER_NAME_MAX);
    quiet_ = quiet;
    uint16_t block = 0;
    int retries = 0;
    bool started = false;
    char spinner = '|';
    uint8_t state = PK_START;
    auto spin = [&]() {
        switch (spinner) {
        case '|': spinner = '/'; break;
        case '/': spinner = '-'; break;
        case '-': spinner = '\\'; break;
        default: spinner = '|'; break;
        }
        mark(std::string("\r") + spinner + " ");
    };
    auto request = [&]() {
        send_.set_name_field(remote, 0);
        send_packet(PK_REQUEST, NAME_FIELD, 0);
    };

    // The file arrives beside the local one and takes its place only when whole:
    // a fetch that fails leaves an existing file as it was, and a new name as
    // the transfer left it (empty when the server had no such file).
    bool existed = dos::exists(local);
    std::string temp;
    int file = dos::create_temp(local, temp);
    if (file < 0) fail(xfer_msg::CANT_WRITE);
    // The file is closed before it is removed or renamed. A file of -1 means that a close was
    // already tried.
    auto give_up = [&](const char* message) {
        if (file >= 0) dos::close(file);
        if (!temp.empty()) {
            if (existed) dos::remove(temp);
            else dos::replace(temp, local);
        }
        fail(message);
    };
    // Until the file information has come the request is repeated, afterwards the acknowledgement
    // for the block still wanted. The count rises after the sending, so with a limit of 5 the
    // sixth failure in a row gives up. A good information or data packet sets it back to 0.
    auto repeat = [&](const char* sign) {
        mark(dos::format("\r%s%d", sign, retries));
        if (started) send_packet(PK_ACK, 0, block);
        else request();
        if (++retries > link_.retry_limit) give_up(xfer_msg::RECEIVE_FAILED);
    };
    while (state != PK_END) {
        switch (state) {
        case PK_DATA: {
            spin();
            long put = dos::write(file, recv_.data(), recv_.length());
            // From here block names the block wanted next. It is acknowledged only after the write
            // succeeded, because the higher number lets the server replace the data it holds for a
            // repeat.
            block = uint16_t(block + 1);
            if (put != long(recv_.length())) give_up(xfer_msg::CANT_WRITE);
            send_packet(PK_ACK, 0, block);
            retries = 0;
            break;
        }
        case PK_FILE_INFO:
            block = 1;
            spin();
            send_packet(PK_ACK, 0, 1);
            retries = 0;
            started = true;
            break;
        case PK_BAD_CHECKSUM: repeat("#"); break;
        case PK_TIMEOUT: repeat("T"); break;
        case PK_NOT_AVAILABLE: give_up(xfer_msg::NOT_AVAILABLE); break;
        case PK_START:
            mark("\rS");
            request();
            break;
        default: break;
        }
        state = receive_packet();
    }
    if (dos::close(file) != 0) {
        file = -1;
        give_up(xfer_msg::CANT_WRITE);
    }
    if (!temp.empty() && dos::replace(temp, local) != 0) {
        dos::remove(temp);
        fail(xfer_msg::CANT_WRITE);
    }
    // Sent only once the file is in place under its own name; no answer is waited for.
    send_packet(quit ? PK_END_QUIT : PK_END, 0, 0);
    say("\r");
}

// Keeps at most one file open; block is the number of the last block sent, 0 before the first. A
// key found between packets returns to the caller, while one that ends the wait inside
// receive_packet() ends the program.
void xfer_engine::serve() {
    int file = -1;
    uint16_t block = 0, last_length = 0;
    uint8_t last = 0;
    auto io_error = [&]() {
        int code = dos::last_error();
        if (code == 0) code = 5;
        say(dos::format("\nI/O error %d\n", code));
        dos::exit(code);
    };
    auto close_file = [&]() -> int {
        if (file < 0) return 0;
        int r = dos::close(file);
        file = -1;
        return r == 0 ? 0 : (dos::last_error() ? dos::last_error() : 6);
    };
    auto key_waiting = []() {
        platform::Regs r;
        r.set_ah(0x01);
        platform::int86x(0x16, r);
        return !r.zf();
    };
    while (last != PK_END_QUIT) {
        if (key_waiting()) return;
        last = receive_packet();
        switch (last) {
        case PK_REQUEST: {
            std::string name = recv_.name();
            // A repeated request starts over: the file is closed and opened again at its
            // beginning, and block returns to 0.
            close_file();
            // A device is no file to send: the console, say, has no size and no end.
            file = names_device(name) ? -1 : dos::open(name, dos::OpenMode::Read);
            block = 0;
            if (file >= 0) {
                long size = dos::filelength(file);
                if (size < 0) io_error();
                send_.set_name_field(name, uint32_t(size));
                send_packet(PK_FILE_INFO, NAME_FIELD, 0);
            } else {
                send_packet(PK_NOT_AVAILABLE, 0, 0);
            }
            break;
        }
        case PK_ACK: {
            if (file < 0) {
                // An acknowledgement with no file open: invalid handle.
                say("\nI/O error 6\n");
                dos::exit(6);
            }
            // A seek by 0 leaves the position alone and reports how far the file has been read.
            long at = dos::seek(file, 0, dos::SEEK_FROM_CURRENT);
            long size = dos::filelength(file);
            if (at < 0 || size < 0) io_error();
            // With block 3 sent last, an acknowledgement of 4 gets block 4, or PK_END when the
            // file is used up, and one of 3 gets block 3 again. PK_END changes neither block nor
            // position, so if it is lost the repeated acknowledgement brings it again.
            if (recv_.param() > block) {
                if (at >= size) {
                    send_packet(PK_END, 0, 0);
                } else {
                    long got = dos::read(file, send_.data(), XFER_MAX_DATA);
                    if (got < 0) io_error();
                    block = uint16_t(block + 1);
                        // Kept for a repeat, together with the data in send_; nothing may
                        // overwrite that data until the client asks for a higher block.
                        last_length = uint16_t(got);
                    send_packet(PK_DATA, last_length, block);
                }
            } else if (block > 0) {
                // The client missed the last block (also the file's final one): it goes again.
                send_packet(PK_DATA, last_length, block);
            }
            break;
        }
        case PK_END: {
            int err = close_file();
            say("File send complete\n");
            if (err) say(dos::format("Warning... file close failure%d\n", err));
            break;
        }
        case PK_END_QUIT: {
            int err = close_file();
            if (err) say(dos::format("Warning... file close failure%d\n", err));
            fail(xfer_msg::SENDS_ABORTED);
        }
        // Timeouts and damaged packets get no answer; the client's own limit runs out and it
        // repeats its message.
        default: break;
        }
    }
}
