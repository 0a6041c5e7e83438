// vcard stop|pause|go DIR, vcard pace DIR FACTOR, and vcard reset DIR on a card
// in use: commands through the live channel to the program running on the card.
#include "cmd_control.h"

#include <cstdio>
#include <stdexcept>

#include "platform/host/card_dir.h"
#include "platform/host/host_main.h"
#include "platform/host/live_channel.h"

using namespace platform;

int vcard_control(const std::string& command, const std::vector<std::string>& a) {
    bool pace = command == "pace";
    if (a.size() != (pace ? 2u : 1u))
        throw std::invalid_argument(pace ? "vcard pace DIR real|virtual|FACTOR" : "vcard " + command + " DIR");
    std::string line = pace ? "pace " + a[1] : command;
    std::string answer, why;
    if (!ask_live(a[0], line, answer, why)) throw CardError(why);
    if (answer.rfind("error: ", 0) == 0) throw CardError(answer.substr(7));
    printf("card %s: %s\n", a[0].c_str(), answer.substr(answer.rfind("ok: ", 0) == 0 ? 4 : 0).c_str());
    return 0;
}

bool reset_running(const std::string& dir) {
    std::string answer, why;
    if (!ask_live(dir, "reset", answer, why, 3000)) return false;
    if (answer.rfind("error: ", 0) == 0) throw CardError(answer.substr(7));
    printf("card %s reset: the program running on it was ended\n", dir.c_str());
    return true;
}
