#include "serial/client_args.h"

#include <cctype>

#include "cmdline/number.h"
#include "serial/xfer.h"

namespace {

std::string upper(std::string s) {
    for (auto& ch : s) ch = char(std::toupper(uint8_t(ch)));
    return s;
}

// The whole text a decimal number; saturates well above any accepted rate, so
// that a long one is a rate out of range, not some other text.
bool decimal(const std::string& s, int32_t& v) {
    auto n = parse_number(s, {.rule = past_max::SATURATE, .max = INT32_MAX});
    if (n) v = int32_t(*n);
    return n.has_value();
}

bool starts_with_q(const std::string& s) { return !s.empty() && std::toupper(uint8_t(s[0])) == 'Q'; }

}  // namespace

void take_names(const std::vector<std::string>& args, client_args& c) {
    c.remote = args[0].substr(0, XFER_NAME_MAX);
    c.local = args[1].substr(0, XFER_NAME_MAX);
    std::string u = upper(c.local);
    c.quiet = u == "CON" || u == "CON:";
}

bool parse_rate_and_quit(const std::vector<std::string>& args, size_t rate_at, client_args& c) {
    if (args.size() > rate_at) {
        const std::string& p = args[rate_at];
        int32_t r;
        if (decimal(p, r)) {
            if (r < 1200 || r > 116000) return false;
            c.rate = r;
        }
        if (starts_with_q(p)) c.quit = true;
    }
    if (args.size() > rate_at + 1 && starts_with_q(args[rate_at + 1])) c.quit = true;
    return true;
}
