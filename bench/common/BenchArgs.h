#pragma once

#include <cstdlib>
#include <cstring>
#include <string>

// A size of a benchmark's data given on its command line as --name=value, taken out of the
// arguments before Google Benchmark reads them; `fallback` when absent or not a positive number.
inline int takeSizeArg(int& argc, char** argv, const char* name, int fallback) {
    const std::string prefix = std::string("--") + name + "=";
    int value = fallback;
    int out = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0) {
            const long v = std::strtol(argv[i] + prefix.size(), nullptr, 10);
            if (v > 0)
                value = int(v);
            continue;
        }
        argv[out++] = argv[i];
    }
    argc = out;
    argv[argc] = nullptr;
    return value;
}
