// The command line of the two transfer clients: remote and local names, an
// optional rate that Q may stand in for, and Q after it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The parameters of a transfer client's command line.
struct client_args {
    //@{
    // The file's name on the server, and the name it gets here.
    std::string remote, local;
    //@}
    int32_t rate = 9600;  // the line's rate (BR)
    bool quit = false;  // Q: the server is told to quit after the file
    bool quiet = false;  // the local name is the console device
};

// Parameters from `rate_at` on: [BR] [Q]. False when the rate is out of range.
bool parse_rate_and_quit(const std::vector<std::string>& args, size_t rate_at, client_args& c);
// Names cut to 128 characters; quiet for CON or CON: in any case.
void take_names(const std::vector<std::string>& args, client_args& c);
