// Recordings crafted with valid checksums: a record out of range is refused with a
// warning and the rest of the take opens; nothing hangs or writes out of bounds.
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <future>

#include "kv_motion.h"

using namespace kvt;

namespace {

// Recomputes a chunk's checksum after its bytes were changed. The last four of the c.len bytes
// hold the CRC-32 of those before them, so a chunk of 100 bytes is summed over 96 and the sum
// lands at offset 96. Without this step the edited chunk would no longer match its checksum, and
// the test would not be about the values in it.
void resealChunk(std::vector<uint8_t>& f, const Chunk& c)
{
    const uint32_t crc = static_cast<uint32_t>(crc32(0L, f.data() + c.at, static_cast<uInt>(c.len - 4)));
    std::memcpy(f.data() + c.at + c.len - 4, &crc, 4);
}

// The solver state chunk of character 0 starts: avatar (4), have-sequence (1), highest
// sequence (8), next sequence (8).
constexpr size_t kHiSeq = 4 + 1, kNextSeq = 4 + 1 + 8;

struct Case {
    const char* name;
    int64_t hiSeq, nextSeq;  // relative to the recorded next sequence
    bool relative;
};

class KvCrafted : public KvFolderFixture
{
protected:
    // A two-second take of one walking performer made by the sample generator.
    std::vector<uint8_t> sample()
    {
        const std::string out = dir + "/sample.raw";
        const std::string cmd =
            std::string("'" VS_BINARY_DIR "/bin/samplerec' --output '") + out + "' --seconds 2 > /dev/null";
        // A non-void function cannot use the ASSERT macros, so a failed run is only recorded here;
        // the size and chunk checks in the tests stop what follows.
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        return readFile(out);
    }
    // Runs f on its own thread; false when it has not returned within the time (a hang:
    // the test ends the process, since the thread cannot be stopped).
    template <class F> void withinTime(F f, const std::string& what)
    {
        // The future of std::async waits for its thread when it is destroyed, so simply returning
        // after a timeout would hang as well. That is why the timeout branch has to end the whole
        // process.
        auto done = std::async(std::launch::async, f);
        if (done.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
            ADD_FAILURE() << what << " did not return within 120 s";
            // _Exit flushes no stdio buffers, so the failure message must be pushed out first or
            // it could be lost.
            std::fflush(stdout);
            std::_Exit(1);
        }
        // Hands on an exception thrown by f. An ASSERT that fails inside f leaves only f, and the
        // caller's loop goes on with the next case.
        done.get();
    }
};

}  // namespace

TEST_F(KvCrafted, StateOutOfRangeIsRefusedAndTheTakeOpens)
{
    const std::vector<uint8_t> original = sample();
    ASSERT_GT(original.size(), 1000u);
    // stat points into this vector, so the vector has to live as long as the cases use the chunk's
    // position.
    const std::vector<Chunk> chunks = chunksOf(original);
    const Chunk* stat = nullptr;
    for (const Chunk& c : chunks)
        if (c.id == "STAT")
            stat = &c;
    ASSERT_NE(stat, nullptr) << "the sample holds no solver state";
    int64_t next;
    // Copied bytewise because offset 13 of the chunk gives no alignment for an int64_t.
    std::memcpy(&next, original.data() + stat->at + kNextSeq, 8);

    // Whole, the sample opens without a warning: the reference for what opens after.
    const std::string whole = dir + "/whole.raw";
    writeFile(whole, original, original.size());
    ASSERT_EQ(KVOpenRawDataFile(whole.c_str()), 1);
    EXPECT_STREQ(KVGetRawFileWarnings(), "");
    const int wholeFrames = KVRawDataPlayGetTotalFrames();
    ASSERT_GT(wholeFrames, 100);
    KVCloseRawDataFile();

    // The values go into the chunk as they stand, so offsets from the recorded position are
    // already added here. The last pair sits at the edge of int64_t, where adding one to the
    // highest sequence would overflow.
    const Case cases[] = {
        {"a span of 2^40 instants", next + (int64_t(1) << 40), next, false},
        {"a next instant of -1", next, -1, false},
        {"a highest instant of -9", -9, next, false},
        {"a span past the window", next + 8, next, false},
        {"the largest values", INT64_MAX, INT64_MAX - 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the untouched bytes, so just one pair of values is wrong at a
        // time.
        std::vector<uint8_t> f = original;
        std::memcpy(f.data() + stat->at + kHiSeq, &c.hiSeq, 8);
        std::memcpy(f.data() + stat->at + kNextSeq, &c.nextSeq, 8);
        resealChunk(f, *stat);
        const std::string path = dir + "/crafted.raw";
        writeFile(path, f, f.size());
        withinTime(
            [&] {
                const KVRawFileInfo* info = KVGetRawFileInfo(path.c_str());
                ASSERT_NE(info, nullptr);
                EXPECT_EQ(int32_t{info->characterCount}, 1);
                ASSERT_EQ(KVOpenRawDataFile(path.c_str()), 1);
                const std::string warnings = KVGetRawFileWarnings();
                EXPECT_NE(warnings.find("solver state record refused"), std::string::npos) << warnings;
                // The rest of the take: the frames of the packets, from the avatar's defaults.
                const int total = KVRawDataPlayGetTotalFrames();
                // Two frames of slack either way: with 240 frames in the whole take, 238 to 242
                // pass.
                EXPECT_GE(total, wholeFrames - 2);
                EXPECT_LE(total, wholeFrames + 2);
                const size_t before = sink.size();
                // A seek to the last valid index must deliver exactly one frame before it returns,
                // which shows that the take can be used to its end.
                KVRawDataPlaySetPlayingPosition(total - 1);
                EXPECT_EQ(sink.size(), before + 1);
                KVCloseRawDataFile();
            },
            c.name);
    }
}

TEST_F(KvCrafted, HeaderTotalsBeyondTheFileAreCounted)
{
    std::vector<uint8_t> f = sample();
    const std::string whole = dir + "/whole.raw";
    writeFile(whole, f, f.size());
    const KVRawFileInfo* info = KVGetRawFileInfo(whole.c_str());
    ASSERT_NE(info, nullptr);
    // Kept by value, so the comparisons below do not depend on what later calls do with the
    // returned structure.
    const int32_t recorded = info->totalFrames;
    ASSERT_GT(recorded, 100);
    const Chunk* infoChunk = nullptr;
    const std::vector<Chunk> chunks = chunksOf(f);
    for (const Chunk& c : chunks)
        if (c.id == "INFO")
            infoChunk = &c;
    ASSERT_NE(infoChunk, nullptr);
    for (int32_t stored : {INT32_MAX, -1, INT32_MIN}) {
        SCOPED_TRACE(stored);
        // Overwrites the same four bytes in each round, so f needs no fresh copy. The size of f
        // never changes, and the chunk positions found above stay right.
        std::memcpy(f.data() + infoChunk->at + 24, &stored, 4);
        resealChunk(f, *infoChunk);
        const std::string path = dir + "/totals.raw";
        writeFile(path, f, f.size());
        const KVRawFileInfo* got = KVGetRawFileInfo(path.c_str());
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(int32_t{got->totalFrames}, recorded);
        // Catches a length in seconds derived from a negative stored total.
        EXPECT_GE(int32_t{got->totalSeconds}, 0);
    }
}

TEST_F(KvCrafted, ATakeCutShortOpensWithWhatItHoldsAndSaysSo)
{
    const std::vector<uint8_t> original = sample();
    const std::string whole = dir + "/whole.raw";
    writeFile(whole, original, original.size());
    ASSERT_EQ(KVOpenRawDataFile(whole.c_str()), 1);
    const int wholeFrames = KVRawDataPlayGetTotalFrames();
    KVCloseRawDataFile();

    struct Cut {
        const char* name;
        size_t bytes;
    };
    const Cut cuts[] = {{"the first 3,000 bytes", 3000}, {"half the file", original.size() / 2}};
    for (const Cut& c : cuts) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/cut.raw";
        writeFile(path, original, c.bytes);
        withinTime(
            [&] {
                ASSERT_EQ(KVOpenRawDataFile(path.c_str()), 1);
                const std::string warnings = KVGetRawFileWarnings();
                EXPECT_NE(warnings.find("end record is missing"), std::string::npos) << warnings;
                const int total = KVRawDataPlayGetTotalFrames();
                // The short cut may end before any frame is complete, so zero frames is a valid
                // result here.
                EXPECT_GE(total, 0);
                EXPECT_LT(total, wholeFrames);
                // Meant for the larger cut: in a take of 40,000 bytes the limit is 10,000, so the
                // cut of 3,000 skips this check and the half of 20,000 must give more than a
                // quarter of the frames.
                if (c.bytes > original.size() / 4) {
                    EXPECT_GT(total, wholeFrames / 4);
                }
                KVCloseRawDataFile();
            },
            c.name);
    }
}
