#include "platform/lines/ripl_client.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "platform/machine/clock.h"

namespace platform {

namespace {
constexpr uint8_t ENQ = 0x05, SYN = 0x16, US = 0x1F;
// What a byte turns into when the two ends run at different rates: junk,
// and not the same junk each way, so an echo across the mismatch never matches.
constexpr uint8_t GARBLE_IN = 0xA5, GARBLE_OUT = 0x5A;

// Two rates a UART can talk across: within 3 percent.
bool rates_match(uint32_t a, uint32_t b) {
    if (!a || !b) return true;
    uint32_t d = a > b ? a - b : b - a;
    return d * 100 <= 3 * std::max(a, b);
}

uint16_t sum16(const uint8_t* p, size_t n) {
    uint16_t s = 0;
    for (size_t i = 0; i < n; i++) s = uint16_t(s + p[i]);
    return s;
}
}  // namespace

RiplClientFaults RiplClientFaults::parse(const std::string& text) {
    RiplClientFaults f;
    size_t i = 0;
    while (i < text.size()) {
        size_t j = text.find(',', i);
        if (j == std::string::npos) j = text.size();
        std::string item = text.substr(i, j - i);
        i = j + 1;
        if (item.empty()) continue;
        size_t eq = item.find('=');
        std::string key = item.substr(0, eq);
        std::string val = eq == std::string::npos ? "" : item.substr(eq + 1);
        auto number = [&]() {
            char* end = nullptr;
            long v = strtol(val.c_str(), &end, 0);
            if (val.empty() || *end || v < 0) throw std::invalid_argument("RIPL client fault " + item + ": needs a number");
            return v;
        };
        if (key == "wrong-reply") f.wrong_reply = int(number() & 0xFF);
        else if (key == "silent-searches") f.silent_searches = int(number());
        else if (key == "silent-at") f.silent_at = number();
        else if (key == "bad-echo") f.bad_echo_at = number();
        else if (key == "late-switch" && val.empty()) f.late_switch = true;
        else if (key == "sessions") f.sessions = int(number());
        else throw std::invalid_argument("unknown RIPL client fault: " + item);
    }
    return f;
}

uint32_t RiplClient::code_rate(uint8_t code) {
    static const uint16_t divisor[12] = {96, 64, 58, 48, 32, 24, 16, 12, 6, 3, 3, 1};
    if (code == 10) code = 9;
    if (code > 11) code = 7;
    return 115200 / divisor[code];
}

RiplClient::RiplClient(Options o) : options(std::move(o)) {}

void RiplClient::apply_rate(uint64_t at) {
    if (at >= switch_at_) {
        rate_ = next_rate_;
        switch_at_ = UINT64_MAX;
    }
}

void RiplClient::back_to_listen(uint64_t at) {
    st_ = St::LISTEN;
    first_due_ = false;
    in_search_ = false;
    armed_ = false;
    // What is still on its way out goes at the old rate; then the line is at 1200 again.
    next_rate_ = 1200;
    switch_at_ = std::max(at, out_.last_arrival());
}

void RiplClient::send(uint8_t b, uint64_t at, uint8_t flags) {
    if (!options.paced) {
        out_.send_at({b, flags}, at);
        return;
    }
    if (!rates_match(server_baud_, rate_)) {
        b ^= GARBLE_OUT;
        flags |= line::FRAMING;
    }
    out_.send({b, flags}, at, rate_);
}

void RiplClient::echo(uint8_t b, uint64_t at) { send(b, at + options.echo_delay_ns); }

void RiplClient::set_break(bool on, uint64_t) {
    if (!on) return;
    breaks_seen++;
    st_ = St::LISTEN;
    in_search_ = false;
    rate_ = next_rate_ = 1200;
    switch_at_ = UINT64_MAX;
    armed_ = true;
}

void RiplClient::on_search(uint64_t at) {
    searches_seen++;
    armed_ = false;
    if (searches_seen <= faults.silent_searches) return;
    answered_++;
    uint64_t t = at + options.reply_delay_ns;
    if (faults.wrong_reply >= 0 && answered_ <= faults.sessions) {
        send(uint8_t(faults.wrong_reply), t);
        return;
    }
    exchanges_++;
    send(SYN, t);
    id_ = options.sysid + char(US);
    id_i_ = 0;
    st_ = St::SYSID;
    if (options.paced) {
        send(uint8_t(id_[0]), t);
    } else {
        // With no break to clear the line, a server that missed the SYN (it read
        // an older byte) searches again; a first character already sent would
        // then be the older byte of the next search. So it waits a while, and a
        // new search (ENQ) in that time calls it off.
        first_due_ = true;
        first_at_ = t + FIRST_CHAR_DELAY_NS;
    }
}

void RiplClient::transmit(uint8_t byte, uint64_t at) {
    apply_rate(at);
    if (st_ != St::LISTEN && at - last_rx_ > options.idle_timeout_ns) back_to_listen(at);
    last_rx_ = at;
    bool garbled = options.paced && !rates_match(server_baud_, rate_);
    uint8_t v = garbled ? uint8_t(byte ^ GARBLE_IN) : byte;

    if (first_due_) {
        if (v != ENQ) return;  // the server's echo of an older SYN, and the like
        first_due_ = false;
        back_to_listen(at);
    }
    if (!options.paced) {
        // No break on a pty: a server that starts over is known by its search
        // bytes alone, in the middle of an exchange too.
        std::string search = char(ENQ) + options.point + char(US);
        recent_ += char(v);
        if (recent_.size() > search.size()) recent_.erase(0, recent_.size() - search.size());
        if (recent_ == search) {
            recent_.clear();
            back_to_listen(at);
            on_search(at);
            return;
        }
    }

    switch (st_) {
    case St::LISTEN:
        if (garbled) {
            in_search_ = false;
        } else if (v == ENQ) {
            in_search_ = true;
            collected_.clear();
        } else if (in_search_ && v == US) {
            in_search_ = false;
            if (collected_ == options.point && (armed_ || !options.paced)) on_search(at);
        } else if (in_search_) {
            collected_ += char(v);
            if (collected_.size() > 64) in_search_ = false;
        }
        break;
    case St::SYSID:
        if (v != uint8_t(id_[id_i_])) {
            back_to_listen(at);
            break;
        }
        if (++id_i_ < id_.size()) {
            echo(uint8_t(id_[id_i_]), at);
        } else {
            st_ = St::HEADER;
            xbytes_ = 0;
            header.clear();
            image.clear();
            check.clear();
            header_ok = image_ok = false;
        }
        break;
    case St::HEADER:
    case St::DATA: {
        long n = xbytes_++;
        if (faulted_exchange() && faults.silent_at >= 0 && n >= faults.silent_at) {
            back_to_listen(at);
            break;
        }
        uint8_t e = (faulted_exchange() && n == faults.bad_echo_at) ? uint8_t(v ^ 0xFF) : v;
        echo(e, at);
        if (st_ == St::HEADER) {
            header.push_back(v);
            if (header.size() < 11) break;
            header_ok = uint16_t(sum16(header.data(), 9) + (header[9] | header[10] << 8)) == 0;
            count_ = uint32_t(header[4] | header[5] << 8 | header[6] << 16 | uint32_t(header[7]) << 24);
            if (!header_ok) {
                back_to_listen(at);
                break;
            }
            // The new rate once the last header echo is out.
            next_rate_ = code_rate(header[8]);
            uint64_t delay = (faulted_exchange() && faults.late_switch) ? ns_for_ticks(6) : options.switch_delay_ns;
            switch_at_ = out_.last_arrival() + delay;
            st_ = St::DATA;
        } else {
            if (image.size() < count_) image.push_back(v);
            else check.push_back(v);
            if (check.size() < 2) break;
            image_ok = uint16_t(sum16(image.data(), image.size()) + (check[0] | check[1] << 8)) == 0;
            completed++;
            back_to_listen(at);
        }
        break;
    }
    }
}

uint64_t RiplClient::next_event_ns() const {
    // The times at which receive() would change something: a rate switch, the
    // first identification byte, the idle time-out, the next byte out.
    uint64_t t = std::min(switch_at_, out_.next_arrival());
    if (first_due_) t = std::min(t, first_at_);
    if (st_ != St::LISTEN) t = std::min(t, last_rx_ + options.idle_timeout_ns + 1);
    return t;
}

std::optional<SerialByte> RiplClient::receive(uint64_t now_ns) {
    apply_rate(now_ns);
    if (first_due_ && now_ns >= first_at_) {
        first_due_ = false;
        last_rx_ = now_ns;
        send(uint8_t(id_[0]), now_ns);
    }
    if (st_ != St::LISTEN && now_ns > last_rx_ + options.idle_timeout_ns) back_to_listen(now_ns);
    return out_.take(now_ns);
}

}  // namespace platform
