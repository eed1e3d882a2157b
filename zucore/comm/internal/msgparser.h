#pragma once
// Frame scanner shared by the three device families. Owned by one thread.
#include <cstddef>
#include <cstdint>

namespace zucore::comm {

template <int BufGranule, int QueueInit, int QueueStep>
class MsgParserBase {
public:
    virtual ~MsgParserBase();
    // Decodes a queued frame as the given id into out (size bytes). With out == nullptr
    // returns the size the record needs; 0 when the id is unknown or the frame too short.
    virtual size_t decode(uint32_t id, const uint8_t* frame, size_t frameLen,
                          void* out, size_t outSize) = 0;
    // scanning / queueing / popping: non-virtual, implemented in msgparser.cpp
};

using MsgParser = MsgParserBase<1024, 256, 256>;

} // namespace zucore::comm
