#pragma once
// The --help of the programs and tools.
#include <cstdio>
#include <cstring>

namespace usage {

// Prints `text` on standard output and says so when any argument is "--help" or "-h".
inline bool printedOnRequest(int argc, char** argv, const char* text)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(text, stdout);
            return true;
        }
    return false;
}

}  // namespace usage
