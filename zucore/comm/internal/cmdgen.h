#pragma once
// Command generators of the device families.
#include <cstddef>
#include <cstdint>

namespace zucore::comm {

class CmdGeneratorBase {
public:
    virtual ~CmdGeneratorBase();
    virtual size_t prepare(size_t payloadLen) = 0;
    virtual bool fill(const uint8_t* payload, size_t payloadLen, uint8_t value) = 0;
    // Builds a frame; nullptr when the word cannot be built. Valid until the next build.
    const uint8_t* build(uint32_t word, const void* payload, size_t payloadLen, uint32_t value,
                         size_t* lenOut);
    const uint8_t* last(size_t* lenOut) const;
};

} // namespace zucore::comm
