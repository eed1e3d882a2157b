// The biped text pass on arbitrary text: never a read past a line's fields; a converted text
// ends every line, and every frame line it writes holds the layout's 180 values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "app/export/bipedbvh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::ostringstream out;
    std::string reason;
    const bool ok = bipedbvh::textPass(in, out, &reason);
    if (!ok && reason.empty())
        std::abort();
    if (!ok)
        return 0;
    const std::string text = out.str();
    if (!text.empty() && text.back() != '\n')
        std::abort();
    std::istringstream lines(text);
    bool frames = false;
    for (std::string line; std::getline(lines, line);) {
        if (frames) {
            std::istringstream fields(line);
            size_t n = 0;
            for (std::string f; fields >> f;)
                ++n;
            if (n != 180)
                std::abort();
        } else if (line.find("Time") != std::string::npos) {
            frames = true;
        }
    }
    return 0;
}
