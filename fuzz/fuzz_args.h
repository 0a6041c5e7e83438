// A fuzz input as a command line: the bytes, cut at NUL bytes, are the
// arguments (at most `max` of them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"

inline platform::Args args_from_bytes(const uint8_t* data, size_t size, size_t max) {
    platform::Args args;
    std::string cur;
    for (size_t i = 0; i < size && args.size() < max; i++) {
        if (data[i] == 0) {
            args.push_back(cur);
            cur.clear();
        } else {
            cur += char(data[i]);
        }
    }
    if (!cur.empty() && args.size() < max) args.push_back(cur);
    return args;
}
