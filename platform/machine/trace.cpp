/*
 * Turns bus events into lines of text and hands them to the open files, as text or JSON, and to a
 * list in memory. Port accesses are put into words here; add takes lines already worded. JSON is
 * derived from the text line itself: trace_json has parse walk a Reader over the line and collect
 * name and value pairs in order, and object prints them. A line that does not fit the grammar to
 * its last character is kept whole under the kind "other", so a change in a line's wording needs
 * the same change in parse.
 */
#include "platform/machine/trace.h"

#include <cstring>
#include <utility>

namespace platform {

// The files come first because the move into lines_ gives the text away. The unlocked calls skip
// the stream's lock, so no other thread may use these files meanwhile.
void Trace::add(std::string line) {
    if (!on_) return;
    for (const File& f : files_) {
        if (f.json) {
            std::string j = trace_json(line);
            j += '\n';
            fwrite_unlocked(j.data(), 1, j.size(), f.f);
        } else {
            fwrite_unlocked(line.data(), 1, line.size(), f.f);
            fputc_unlocked('\n', f.f);
        }
    }
    if (keep_) lines_.push_back(std::move(line));
}

// Port 0x3F8 and value 0x41 with dir 'o' give "out 03F8 <- 41"; a dir other than 'i' counts as
// out.
void Trace::add_port(char dir, uint16_t port, uint8_t v) {
    std::string b = dir == 'i' ? "in " : "out ";
    append_hex(b, port, 4);
    b += dir == 'i' ? " -> " : " <- ";
    append_hex(b, v, 2);
    add(std::move(b));
}

// Works from the top digit down: 0x3F8 with 4 digits shifts by 12, 8, 4 and 0 and appends 03F8.
// Bits above the digits asked for are dropped. More than 8 digits would shift a uint32_t by 32 or
// more, which is undefined.
void append_hex(std::string& s, uint32_t v, int digits) {
    static const char HEX[] = "0123456789ABCDEF";
    for (int i = digits - 1; i >= 0; i--) s += HEX[(v >> (4 * i)) & 15];
}

std::string hex_bytes(const uint8_t* p, size_t n) {
    std::string s;
    s.reserve(n * 3);
    static const char HEX[] = "0123456789ABCDEF";
    for (size_t i = 0; i < n; i++) {
        // The blank goes between bytes only, as Reader::bytes expects; n of 0 gives an empty
        // string.
        if (i) s += ' ';
        s += HEX[p[i] >> 4];
        s += HEX[p[i] & 15];
    }
    return s;
}

bool trace_file_is_json(const std::string& name) {
    // The size is tested first so that size() - 6 cannot wrap below zero. A bare ".jsonl" does not
    // count, nor does the ending in capitals.
    return name.size() > 6 && name.compare(name.size() - 6, 6, ".jsonl") == 0;
}

namespace {

// A cursor over a line, taking it apart by the grammar.
struct Reader {
    // Only a reference: the line must outlive the reader.
    const std::string& s;
    size_t at = 0;
    // Once false it stays false, and lit and hex then match nothing, so parse can run on to its
    // end and test the outcome once.
    bool ok = true;

    // Moves on only after a match, so a failed try leaves the place for the next alternative. at
    // never passes the end of s, where compare would throw.
    bool lit(const char* t) {
        size_t n = strlen(t);
        if (ok && s.compare(at, n, t) == 0) {
            at += n;
            return true;
        }
        return false;
    }
    void expect(const char* t) {
        if (!lit(t)) ok = false;
    }
    bool is_hex(char c) const { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }
    // n upper-case hexadecimal digits
    std::string hex(size_t n) {
        if (!ok || at + n > s.size()) return ok = false, "";
        for (size_t i = 0; i < n; i++)
            if (!is_hex(s[at + i])) return ok = false, "";
        at += n;
        return s.substr(at - n, n);
    }
    std::string far() {
        std::string seg = hex(4);
        expect(":");
        return seg + ":" + hex(4);
    }
    // "[..]": bytes as two hex digits each, one blank between
    std::string bytes() {
        expect("[");
        size_t from = at;
        // Each turn reads a byte or clears ok, so bad input ends the loop too. "[0A FF]" gives "0A
        // FF", and "[]" an empty string.
        while (ok && at < s.size() && s[at] != ']') {
            if (at > from) expect(" ");
            hex(2);
        }
        std::string b = ok ? s.substr(from, at - from) : "";
        expect("]");
        return b;
    }
    std::string word() {
        size_t from = at;
        while (at < s.size() && s[at] != ' ') at++;
        if (at == from) ok = false;
        return s.substr(from, at - from);
    }
    bool done() const { return ok && at == s.size(); }
};

std::string quoted(const std::string& v) {
    std::string o = "\"";
    for (char c : v) {
        uint8_t u = uint8_t(c);
        if (c == '"' || c == '\\') o += '\\', o += c;
        else if (u < 32 || u > 126) {
            char b[8];
            snprintf(b, sizeof b, "\\u%04x", u);
            o += b;
        } else o += c;
    }
    return o + "\"";
}

using Fields = std::vector<std::pair<const char*, std::string>>;

std::string object(const Fields& f) {
    std::string o = "{";
    for (size_t i = 0; i < f.size(); i++) o += (i ? "," : "") + quoted(f[i].first) + ":" + quoted(f[i].second);
    return o + "}";
}

void registers(Reader& r, Fields& f) {
    for (const char* name : {"ax", "bx", "cx", "dx"}) {
        char label[8];
        // Subtracting 32 makes an ASCII small letter a capital: "ax" is looked for as " AX=".
        snprintf(label, sizeof label, " %c%c=", name[0] - 32, name[1] - 32);
        r.expect(label);
        f.push_back({name, r.hex(4)});
    }
}

// The text of a DOS write as the trace escapes it: \n, \a, \xHH, \\ and \".
std::string unescaped(Reader& r) {
    r.expect("\"");
    std::string t;
    while (r.ok && r.at < r.s.size() && r.s[r.at] != '"') {
        char c = r.s[r.at++];
        if (c != '\\') {
            t += c;
            continue;
        }
        if (r.lit("n")) t += '\n';
        else if (r.lit("a")) t += '\a';
        else if (r.lit("\\")) t += '\\';
        else if (r.lit("\"")) t += '"';
        else if (r.lit("x")) {
            std::string h = r.hex(2);
            // A failed hex returns an empty string, on which stoi would throw.
            if (r.ok) t += char(std::stoi(h, nullptr, 16));
        }
        else r.ok = false;
    }
    r.expect("\"");
    return t;
}

// The opening words choose the kind. Braced lists are evaluated left to right, so the reads inside
// them consume the line in the order written.
Fields parse(const std::string& line, bool& ok) {
    Reader r{line};
    Fields f;
    if (r.lit("in ")) {
        f = {{"kind", "in"}, {"port", r.hex(4)}};
        r.expect(" -> ");
        f.push_back({"value", r.hex(2)});
    } else if (r.lit("out ")) {
        f = {{"kind", "out"}, {"port", r.hex(4)}};
        r.expect(" <- ");
        f.push_back({"value", r.hex(2)});
    } else if (r.lit("int ")) {
        f = {{"kind", "int"}, {"vector", r.hex(2)}};
        registers(r, f);
    } else if (r.lit("call ")) {
        f = {{"kind", "call"}, {"address", r.far()}};
        registers(r, f);
    } else if (r.lit("dos write ")) {
        f = {{"kind", "dos write"}, {"stream", r.word()}};
        r.expect(" ");
        f.push_back({"text", unescaped(r)});
    } else if (r.lit("fw ")) {
        f = {{"kind", "fw"}, {"group", r.hex(2)}};
        r.expect(":");
        f.push_back({"function", r.hex(2)});
        r.expect(" at ");
        f.push_back({"at", r.far()});
        r.expect(" ");
        f.push_back({"before", r.bytes()});
        r.expect(" -> ");
        f.push_back({"after", r.bytes()});
        // An optional part: if it is absent nothing is consumed, and done() checks that the line
        // ends here.
        if (r.lit(" data ")) {
            f.push_back({"data_at", r.far()});
            r.expect(" ");
            f.push_back({"data", r.bytes()});
        }
    } else if (r.lit("flash page ")) {
        f = {{"kind", "flash page"}, {"linear", r.hex(5)}};
        r.expect(" ");
        f.push_back({"result", r.word()});
    } else if (r.lit("flash ")) {
        // Tried after "flash page ", because "flash " matches the start of those lines too and
        // hex(5) would then fail on "page".
        f = {{"kind", "flash"}, {"linear", r.hex(5)}};
        r.expect(" <- ");
        f.push_back({"value", r.hex(2)});
    } else if (r.lit("vec ")) {
        f = {{"kind", "vec"}, {"vector", r.hex(2)}};
        r.expect(" ");
        f.push_back({"old", r.far()});
        r.expect(" -> ");
        f.push_back({"new", r.far()});
    } else if (r.lit("rom ")) {
        // Both rom kinds begin with the segment, so it is read before the kind is known.
        std::string seg = r.hex(4);
        if (r.lit(" check ES:SI=")) {
            f = {{"kind", "rom check"}, {"segment", seg}, {"es_si", r.far()}};
            r.expect(" -> AX=");
            f.push_back({"ax", r.hex(4)});
        } else {
            r.expect(" fn ");
            f = {{"kind", "rom"}, {"segment", seg}, {"function", r.hex(2)}};
            r.expect(" at ");
            f.push_back({"at", r.far()});
            r.expect(" ");
            f.push_back({"before", r.bytes()});
            r.expect(" -> ");
            f.push_back({"after", r.bytes()});
            if (r.lit(" table ")) {
                f.push_back({"table_at", r.far()});
                r.expect(" ");
                f.push_back({"table_before", r.bytes()});
                r.expect(" -> ");
                f.push_back({"table_after", r.bytes()});
            }
            if (r.lit(" data ")) {
                f.push_back({"data_at", r.far()});
                if (r.lit(" crc32 ")) f.push_back({"data_crc32", r.hex(8)});
                else {
                    r.expect(" ");
                    f.push_back({"data", r.bytes()});
                }
            }
        }
    } else {
        r.ok = false;
    }
    ok = r.done();
    return f;
}

}  // namespace

std::string trace_json(const std::string& line) {
    bool ok = false;
    Fields f = parse(line, ok);
    // Fields gathered before a mismatch are dropped, never printed as half a record.
    if (!ok) return object({{"kind", "other"}, {"text", line}});
    return object(f);
}

}  // namespace platform
