/*
 * Bytes from the client gather in rx_ through transmit(), and receive(), polled with the current
 * time, notices the silence that closes a packet and passes it to packet_ended(). That checks the
 * packet and replies through answer(), which queues the whole reply on a plain link; on an echoed
 * one it sends the first byte and transmit() releases each next one as its answer arrives. Time
 * moves only through these calls, so receive() must keep being polled. The open file, its block
 * number and the last block sent persist between packets.
 */
#include "platform/lines/echo_file_server.h"

#include <algorithm>

#include "platform/host/host_files.h"

namespace platform {

namespace {
constexpr uint8_t ANSWER = 0x55;
constexpr uint8_t K_REQUEST = 2, K_FILE_INFO = 3, K_NOT_AVAILABLE = 4, K_END = 5, K_END_QUIT = 7, K_DATA = 9,
                  K_ACK = 10;
constexpr uint16_t SEED = 0xDEAD;

// Sums everything after the two checksum bytes, modulo 65536, so p needs at least 7 bytes. An end
// packet without data gives 0xDEAD + 5 = 0xDEB2, sent as B2 DE.
uint16_t checksum(const std::vector<uint8_t>& p) {
    uint16_t len = uint16_t(p[3] | p[4] << 8), param = uint16_t(p[5] | p[6] << 8);
    uint32_t sum = uint32_t(len) + p[2] + param + SEED;
    for (size_t i = 7; i < p.size(); i++) sum += p[i];
    return uint16_t(sum);
}

}  // namespace

EchoFileServer::EchoFileServer(std::string folder, uint32_t baud, bool echoed)
    : root_(std::move(folder)), baud_(baud), echoed_(echoed), bits_(echoed ? 11 : 10) {}

EchoFileServer::~EchoFileServer() { close_file(); }

void EchoFileServer::close_file() {
    if (file_) fclose(file_);
    file_ = nullptr;
}

void EchoFileServer::set_rate(uint32_t baud, int bits_per_char) {
    baud_ = baud;
    bits_ = bits_per_char;
}

// Zero baud counts as 9600, since char_time_ns() would return 0 and shrink the time-outs built on
// it.
uint64_t EchoFileServer::char_ns() const { return char_time_ns(baud_ ? baud_ : 9600, bits_); }

FILE* EchoFileServer::open_served(const std::string& name) const {
    // Names as DOS takes them, beneath the folder, which is the server's one drive: none with a drive letter.
    DosPath p;
    int error = 0;
    if (name.find(':') != std::string::npos || !split_dos_name(name, {}, p)) return nullptr;
    int fd = root_.open(p, 0, &error);
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, "rb");
    // Without a stream nothing else would close the descriptor; otherwise fclose() does.
    if (!f) host::close_fd(fd);
    return f;
}

void EchoFileServer::transmit(uint8_t byte, uint64_t at_ns) {
    if (faults.silent) return;
    // While our byte is unanswered, an incoming one is its answer: it is neither stored in rx_ nor
    // answered in turn.
    if (awaiting_answer_) {
        awaiting_answer_ = false;
        if (byte == ANSWER) send_next(at_ns);
        else tx_.clear();  // anything else ends our packet here
        return;
    }
    rx_.push_back(byte);
    last_rx_ = at_ns;
    if (echoed_) out_.send({uint8_t(faults.answer_byte), 0}, at_ns, baud_, bits_);
}

std::optional<SerialByte> EchoFileServer::receive(uint64_t now_ns) {
    // Silence after a packet's last byte ends it (longer than the 5 ms a client may pause after its
    // first byte); a client that stops answering ends our sending.
    if (!rx_.empty() && !awaiting_answer_ && now_ns > last_rx_ + quiet_after_ns()) packet_ended(now_ns);
    // The wait counts only once our byte has left out_, as the client cannot answer it sooner.
    if (awaiting_answer_ && out_.empty() && now_ns > answer_due_by_) {
        awaiting_answer_ = false;
        tx_.clear();
    }
    return out_.take(now_ns);
}

uint64_t EchoFileServer::next_event_ns() const {
    // What receive() would act on: the next byte out, the silence that ends a
    // packet, a client that has stopped answering.
    uint64_t t = out_.next_arrival();
    // The extra nanosecond matches the strict comparison in receive(); waking exactly on the limit
    // would find nothing to do.
    if (!rx_.empty() && !awaiting_answer_) t = std::min(t, last_rx_ + quiet_after_ns() + 1);
    if (awaiting_answer_ && out_.empty()) t = std::min(t, answer_due_by_ + 1);
    return t;
}

void EchoFileServer::send_next(uint64_t at) {
    if (tx_next_ >= tx_.size()) {
        tx_.clear();
        return;
    }
    out_.send({tx_[tx_next_++], 0}, at, baud_, bits_);
    awaiting_answer_ = true;
    answer_due_by_ = out_.last_arrival() + 4 * char_ns() + 10000000;
}

void EchoFileServer::answer(uint8_t kind, const std::vector<uint8_t>& data, uint16_t param, uint64_t now) {
    std::vector<uint8_t> p(7);
    p[2] = kind;
    p[3] = uint8_t(data.size());
    p[4] = uint8_t(data.size() >> 8);
    p[5] = uint8_t(param);
    p[6] = uint8_t(param >> 8);
    p.insert(p.end(), data.begin(), data.end());
    uint16_t c = checksum(p);
    p[0] = uint8_t(c);
    p[1] = uint8_t(c >> 8);
    // Dropped packets use up a number too, so faults are keyed by answers attempted.
    int number = packets_sent_++;
    sent_kinds.push_back(kind);
    if (faults.drop.count(number)) return;
    // Inverted after the checksum is computed, so the client sees a mismatch.
    for (auto& [n, at] : faults.corrupt)
        if (n == number && at < int(p.size())) p[size_t(at)] ^= 0xFF;
    if (!echoed_) {
        uint64_t at = now + turnaround_ns;
        // All get the same earliest time; the queue spaces them one character apart.
        for (uint8_t b : p) out_.send({b, 0}, at, baud_, bits_);
        return;
    }
    tx_ = std::move(p);
    tx_next_ = 0;
    send_next(now + turnaround_ns);
}

void EchoFileServer::packet_ended(uint64_t now) {
    std::vector<uint8_t> p = std::move(rx_);
    rx_.clear();
    // The size test comes first because the length and checksum reads need the 7 header bytes.
    if (p.size() < 7 || p.size() != size_t(7 + (p[3] | p[4] << 8)) || checksum(p) != uint16_t(p[0] | p[1] << 8)) {
        damaged++;  // the client will repeat itself
        return;
    }
    uint8_t kind = p[2];
    uint16_t param = uint16_t(p[5] | p[6] << 8);
    received_kinds.push_back(kind);
    switch (kind) {
    case K_REQUEST: {
        if (p.size() < 7 + 133) return;
        size_t n = std::min<size_t>(p[7], 128);
        std::string name(reinterpret_cast<const char*>(&p[8]), n);
        requested.push_back(name);
        close_file();
        block_ = 0;
        file_ = open_served(name);
        if (!file_) {
            answer(K_NOT_AVAILABLE, {}, 0, now);
            return;
        }
        fseek(file_, 0, SEEK_END);
        long size = ftell(file_);
        fseek(file_, 0, SEEK_SET);
        std::vector<uint8_t> field(133, 0);
        field[0] = uint8_t(n);
        std::copy(name.begin(), name.end(), field.begin() + 1);
        for (int i = 0; i < 4; i++) field[size_t(129 + i)] = uint8_t(uint32_t(size) >> (8 * i));
        answer(K_FILE_INFO, field, 0, now);
        return;
    }
    case K_ACK: {
        if (!file_) return;
        // param names the block wanted. After the file information, 1 reads and sends block 1; a
        // repeated 1 resends it from last_block_, and 2 moves on. The file stays open after K_END,
        // so a lost one can be asked for again.
        if (param > block_) {
            std::vector<uint8_t> data(1024);
            size_t got = fread(data.data(), 1, data.size(), file_);
            if (got == 0) {
                answer(K_END, {}, 0, now);
                return;
            }
            data.resize(got);
            last_block_ = data;
            block_++;
            answer(K_DATA, data, block_, now);
        } else if (block_ > 0) {
            answer(K_DATA, last_block_, block_, now);
        }
        return;
    }
    case K_END:
    case K_END_QUIT: close_file(); return;
    default: return;
    }
}

}  // namespace platform
