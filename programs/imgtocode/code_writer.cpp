#include "code_writer.h"

#include <cctype>

namespace {

const char HEX[] = "0123456789ABCDEF";

void append_hex(std::string& s, uint8_t b) {
    s += HEX[b >> 4];
    s += HEX[b & 15];
}

std::string upper(std::string s) {
    for (auto& c : s) c = char(std::toupper(uint8_t(c)));
    return s;
}

}  // namespace

std::string number_field(unsigned long v, int n) {
    std::string digits = std::to_string(v);
    if (int(digits.size()) < n) digits.insert(0, size_t(n) - digits.size(), ' ');
    return digits;
}

void code_writer::head() {
    const std::string inv = pic_.inverted ? "(Inverted) " : "";
    const std::string& n = pic_.name;
    const std::string w = number_field(pic_.width, 3), h = number_field(pic_.height, 3);
    const std::string from = inv + "Hex file from " + pic_.file + ":" + " X size = " + w + " Y size = " + h;
    const unsigned long total = (unsigned long)pic_.bytes_per_line * pic_.height;
    switch (kind_) {
    case code_kind::PASCAL:
        line("{ " + from + " }");
        line(n + "XDim = " + w + ";");
        line(n + "YDim = " + h + ";");
        line(n + " : array[0.." + number_field(total - 1, 4) + "] of byte =");
        line("(");
        break;
    case code_kind::C:
        line("/* " + from + " */");
        line("#define " + upper(n) + "XDIM " + w);
        line("#define " + upper(n) + "YDIM " + h);
        line("const unsigned char " + n + "[" + number_field(total, 4) + "] = \\");
        line("{");
        break;
    case code_kind::ASM: {
        const std::string tabs = n.size() >= 4 ? "\t" : "\t\t";
        line("; " + from);
        line(n + "XDim" + tabs + "equ\t" + w);
        line(n + "YDim" + tabs + "equ\t" + h);
        line("");
        line(n);
        break;
    }
    }
}

void code_writer::scan_line(const uint8_t* bytes, bool last) {
    const int count = pic_.bytes_per_line;
    switch (kind_) {
    case code_kind::PASCAL: {
        std::string s = "  ";
        for (int i = 0; i < count; i++) {
            s += '$';
            append_hex(s, byte(bytes, i));
            if (i + 1 < count) s += ',';
            if (s.size() > 120) {
                line(s);
                s = "  ";
            }
        }
        if (!last) s += ',';
        line(s);
        break;
    }
    case code_kind::C: {
        // A wide scan line goes on as many lines as it needs, each within 255 characters.
        std::string s = "  ";
        for (int i = 0; i < count; i++) {
            if (i > 0 && i % C_BYTES_PER_LINE == 0) {
                s += ',';
                line(s);
                s = "  ";
            } else if (i > 0) {
                s += ',';
            }
            s += "0x";
            append_hex(s, byte(bytes, i));
        }
        if (!last) s += ',';
        line(s);
        break;
    }
    case code_kind::ASM: {
        std::string s;
        for (int i = 0; i < count; i++) {
            s += s.empty() ? "\t\tdb\t" : ",";
            s += '0';
            append_hex(s, byte(bytes, i));
            s += 'h';
            if ((i + 1) % 8 == 0 || i + 1 == count) {
                line(s);
                s.clear();
            }
        }
        break;
    }
    }
}

void code_writer::tail() {
    switch (kind_) {
    case code_kind::PASCAL:
        line(");");
        line(pic_.name + "Rec : PictureRec = (XDim:" + number_field(pic_.width, 3) + ";YDim:" +
             number_field(pic_.height, 3) + ";PicPtr:@" + pic_.name + ");");
        break;
    case code_kind::C: line("} ;"); break;
    case code_kind::ASM:
        line("");
        line("; End of Hex file from " + pic_.file);
        break;
    }
}
