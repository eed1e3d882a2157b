// Decodes every queued message of each family as its own id and as every id the family
// knows, with a null, an exact and a one-byte-short buffer; then the raw input as a frame.
// Motion records must equal the test-side reference unpacker's, bit for bit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tools/hubsim/wire/motion_reference.h"
#include "zucore/comm/internal/factory.h"
#include "zucore/comm/internal/msgcodec.h"
#include "zucore/comm/internal/msgids.h"
#include "zucore/comm/internal/parsers.h"

using namespace zucore::comm;

namespace {

const uint32_t kShared[] = {0, 0x01000000, 0x02000000, 0x03000000, 0x06000000, 0x09000001};
const uint32_t kLegacy[] = {0x0400B000, 0x04120000, 0x04700000, 0x0471B000, 0x04720000,
                            0x06090000};
const uint32_t kKova[] = {0x04010000, 0x04060000, 0x04070000, 0x04080000, 0x04090000,
                          0x040A0000, 0x040B0000, 0x04150000, 0x04160000, 0x04180000,
                          0x04190000, 0x04210000, 0x04300000, 0x04400000, 0x04500000,
                          0x04510000, 0x0471C000, 0x04730000, 0x04750000, 0x04770000,
                          0x04790000, 0x047A0000, 0x047C0000, 0x0B300000};
const uint32_t kPivra[] = {0x0401B000};

std::vector<uint32_t> idsOf(int family)
{
    std::vector<uint32_t> ids(std::begin(kShared), std::end(kShared));
    if (family == 0)
        ids.insert(ids.end(), std::begin(kLegacy), std::end(kLegacy));
    else if (family == 1)
        ids.insert(ids.end(), std::begin(kKova), std::end(kKova));
    else
        ids.insert(ids.end(), std::begin(kPivra), std::end(kPivra));
    return ids;
}

bool knows(const std::vector<uint32_t>& ids, uint32_t id)
{
    for (uint32_t k : ids)
        if (k == id)
            return true;
    return false;
}

// Null, exact and one-byte-short buffers must agree; nothing is written past the record.
void decodeAllWays(MsgParser& p, uint32_t id, const uint8_t* frame, size_t len)
{
    const size_t need = p.decode(id, frame, len, nullptr, 0);
    if (need == 0)
        return;
    if (need > (1u << 20))
        std::abort(); // a record is never larger than its frame's list allows
    std::vector<uint8_t> out(need + 1, 0xA5);
    // (a size of 0 is a size query, so a one-byte record has no short buffer)
    if (need > 1 && p.decode(id, frame, len, out.data(), need - 1) != 0)
        std::abort();
    for (uint8_t b : out)
        if (b != 0xA5)
            std::abort();
    if (p.decode(id, frame, len, out.data(), need) != need)
        std::abort();
    if (out[need] != 0xA5)
        std::abort();
    // the motion record's samples as the device's own arithmetic gives them
    if (id == kMsgMotionRecord) {
        hubsim::wire::ReferenceSample want[2];
        hubsim::wire::referenceUnpack(frame + 4, want);
        if (std::memcmp(out.data() + 11, want, sizeof want) != 0)
            std::abort();
    }
    std::memset(out.data(), 0, out.size()); // the key record is wiped after use
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (int family = 0; family < 3; ++family) {
        const std::vector<uint32_t> ids = idsOf(family);
        MsgCodec codec;
        if (!codec.create(family))
            std::abort();
        codec.feed(data, size);
        uint32_t id = 0;
        auto parser = createParser(family);
        while (codec.currentMessageId(&id)) {
            const uint8_t* frame = nullptr;
            size_t len = 0;
            if (!codec.currentFrame(&frame, &len))
                std::abort();
            // A copy of exactly the frame's bytes, so reads past it are caught.
            std::vector<uint8_t> copy(frame, frame + len);
            if (knows(ids, id))
                decodeAllWays(*parser, id, copy.data(), copy.size());
            for (uint32_t k : ids)
                decodeAllWays(*parser, k, copy.data(), copy.size());
            if (id == 0x09000000)
                decodeAllWays(*parser, 0x09000001, copy.data(), copy.size());
            codec.popMessage();
        }
        // The raw input taken as one frame, whatever its length bytes say.
        std::vector<uint8_t> raw(data, data + size);
        for (uint32_t k : ids)
            decodeAllWays(*parser, k, raw.data(), raw.size());
    }
    return 0;
}
