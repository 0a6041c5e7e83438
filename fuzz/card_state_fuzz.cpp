// A card state file from the host: parsed, and a machine loaded from it,
// must either work or be refused with an exception, never crash.
#include <cstdint>
#include <cstdio>
#include <string>
#include <stdexcept>
#include <vector>

#include "platform/boards/board.h"
#include "platform/card/analog_inputs.h"
#include "platform/card/card_firmware.h"
#include "platform/machine/machine.h"
#include "platform/common/state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The check word would refuse almost every changed file before the parser sees it:
    // put a right one on what was given, so the fuzzer reaches the lines and blobs.
    std::vector<uint8_t> bytes(data, data + size);
    std::string body(bytes.begin(), bytes.end());
    if (auto end = body.rfind("end "); end != std::string::npos) body.resize(end);
    char tail[32];
    snprintf(tail, sizeof tail, "end %08x\n", platform::crc32(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
    body += tail;
    bytes.assign(body.begin(), body.end());
    try {
        platform::State s = platform::State::parse(bytes);
        auto m_board = platform::make_machine(platform::Profile::load(s));
        platform::Machine& m = *m_board;
        m.load(s);
    } catch (const std::exception&) {
    }
    // The other texts a user hands the machine.
    std::string text(reinterpret_cast<const char*>(data), size);
    try {
        platform::parse_key_script(text);
    } catch (const std::invalid_argument&) {
    }
    try {
        platform::FwFaults::parse(text);
    } catch (const std::invalid_argument&) {
    }
    try {
        auto script = platform::SignalScript::parse(text);
        for (uint64_t t : {0ULL, 1ULL, 999'999'999ULL, ~0ULL}) script.at(t);
    } catch (const std::invalid_argument&) {
    }
    return 0;
}
