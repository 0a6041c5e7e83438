// The command line of the two transfer clients: remote and local names, an
// optional rate that Q may stand in for, and Q after it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct client_args {
    std::string remote, local;
    int32_t rate = 9600;
    bool quit = false;
    bool quiet = false;  // the local name is the console device
};

// Parameters from `rate_at` on: [BR] [Q]. False when the rate is out of range.
bool parse_rate_and_quit(const std::vector<std::string>& args, size_t rate_at, client_args& c);
// Names cut to 128 characters; quiet for CON or CON: in any case.
void take_names(const std::vector<std::string>& args, client_args& c);
