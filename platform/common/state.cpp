/*
 * Looks up a machine's saved values, blobs and files, and converts the first two to and from one
 * checked byte stream. serialise() writes a header line, the values, the blobs and a closing CRC
 * line; parse() reads the same order of bytes back and returns a State only once the CRC agrees.
 * Files take no part in the stream, so a parsed State has none until set_file() adds them.
 */
#include "platform/common/state.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace platform {

std::optional<std::string> State::get(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

int64_t State::get_int(const std::string& key, int64_t fallback) const {
    auto v = get(key);
    if (!v) return fallback;
    try {
        size_t used = 0;
        // Base 0 takes the base from the prefix, so "0x10" reads as 16 and "010" as 8. A missing
        // key gives the fallback, but a value with anything after the number throws.
        int64_t n = std::stoll(*v, &used, 0);
        if (used != v->size()) throw std::invalid_argument(key);
        return n;
    } catch (const std::exception&) {
        throw std::runtime_error("value of " + key + " is not a number: " + *v);
    }
}

const std::vector<uint8_t>* State::blob(const std::string& key) const {
    auto it = blobs_.find(key);
    // A null pointer means no such blob, as distinct from an empty one. The vector still belongs
    // to this State.
    return it == blobs_.end() ? nullptr : &it->second;
}

const std::vector<uint8_t>* State::file(const std::string& name) const {
    auto it = files_.find(name);
    return it == files_.end() ? nullptr : &it->second;
}

uint32_t crc32(const uint8_t* p, size_t n) {
    static uint32_t table[256];
    static bool made = false;
    if (!made) {
        for (uint32_t i = 0; i < 256; i++) {
            uint32_t c = i;
            // Each table entry is the effect of one byte shifted out bit by bit, lowest bit first,
            // so the loop below needs one lookup per byte. Empty input gives 0.
            for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
        made = true;
    }
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; i++) c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Layout:
//   VORNCARD 1\n
//   key=value\n ...            (values have no line ends)
//   blob <key> <length>\n<bytes>\n ...
//   end <crc32 of all before "end", 8 hex digits>\n
std::vector<uint8_t> State::serialise() const {
    std::string head = "VORNCARD 1\n";
    // Nothing is escaped, so a key must not contain '='; a value may, as parse() splits at the
    // first one. The map's sorted order makes equal contents give equal bytes.
    for (auto& [k, v] : values_) head += k + "=" + v + "\n";
    std::vector<uint8_t> out(head.begin(), head.end());
    for (auto& [k, b] : blobs_) {
        // The length lets a blob hold any bytes, line ends included. The key must have no space,
        // since parse() ends it at the first.
        std::string line = "blob " + k + " " + std::to_string(b.size()) + "\n";
        out.insert(out.end(), line.begin(), line.end());
        out.insert(out.end(), b.begin(), b.end());
        out.push_back('\n');
    }
    char tail[32];
    snprintf(tail, sizeof tail, "end %08x\n", crc32(out.data(), out.size()));
    out.insert(out.end(), tail, tail + strlen(tail));
    return out;
}

State State::parse(const std::vector<uint8_t>& bytes) {
    State s;
    size_t pos = 0;
    auto line = [&]() -> std::string {
        size_t nl = pos;
        while (nl < bytes.size() && bytes[nl] != '\n') nl++;
        // Every line must end in a line end, so a stream cut off inside one is noticed here.
        if (nl >= bytes.size()) throw std::runtime_error("card state is cut short");
        std::string l(bytes.begin() + pos, bytes.begin() + nl);
        pos = nl + 1;
        return l;
    };
    if (line() != "VORNCARD 1") throw std::runtime_error("not a card state file (bad header)");
    for (;;) {
        // The CRC covers everything before the "end" line, so its start is noted before line()
        // moves pos on.
        size_t start = pos;
        std::string l = line();
        if (l.rfind("end ", 0) == 0) {
            uint32_t want = uint32_t(std::stoul(l.substr(4), nullptr, 16));
            if (crc32(bytes.data(), start) != want) throw std::runtime_error("card state is damaged (check word differs)");
            return s;
        }
        if (l.rfind("blob ", 0) == 0) {
            auto sp = l.find(' ', 5);
            if (sp == std::string::npos) throw std::runtime_error("bad blob line in card state");
            std::string key = l.substr(5, sp - 5);
            size_t len = std::stoul(l.substr(sp + 1));
            // Comparing with the bytes left avoids adding len to pos, which could overflow for a
            // huge length. One more byte must remain for the closing line end: with 10 bytes left,
            // a length of 10 is refused.
            if (len > bytes.size() - pos || bytes.size() - pos - len < 1)
                throw std::runtime_error("card state is cut short in blob " + key);
            s.blobs_[key] = std::vector<uint8_t>(bytes.begin() + pos, bytes.begin() + pos + len);
            pos += len;
            if (bytes[pos++] != '\n') throw std::runtime_error("bad blob end in card state: " + key);
            continue;
        }
        auto eq = l.find('=');
        if (eq == std::string::npos || eq == 0) throw std::runtime_error("bad line in card state: " + l.substr(0, 40));
        // "a=b=c" gives key "a" and value "b=c"; a repeated key keeps its last value.
        s.values_[l.substr(0, eq)] = l.substr(eq + 1);
    }
}

}  // namespace platform
