// No allocation per frame: a long stream fed in 64-byte pieces and drained allocates only
// while the buffer and the queue reach their working size.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "tools/hubsim/wire/streamgen.h"
#include "zucore/comm/msgcodec.h"

namespace {

std::atomic<bool> g_countAllocs{false};
std::atomic<uint64_t> g_allocs{0};

inline void noteAlloc()
{
    if (g_countAllocs.load(std::memory_order_relaxed))
        g_allocs.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

// C allocations of the code linked into this program are routed here by the linker
// (--wrap); C++ allocations by replacing the global operators.
extern "C" {
void* __real_malloc(size_t n);
void* __real_calloc(size_t n, size_t m);
void* __real_realloc(void* p, size_t n);

void* __wrap_malloc(size_t n)
{
    noteAlloc();
    return __real_malloc(n);
}

void* __wrap_calloc(size_t n, size_t m)
{
    noteAlloc();
    return __real_calloc(n, m);
}

void* __wrap_realloc(void* p, size_t n)
{
    noteAlloc();
    return __real_realloc(p, n);
}
}

// The replaced operators pair new with malloc and delete with free on purpose; g++ sees
// free() meet a pointer from operator new where it inlines them.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(size_t n)
{
    noteAlloc();
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}

void* operator new[](size_t n)
{
    return operator new(n);
}

void* operator new(size_t n, const std::nothrow_t&) noexcept
{
    noteAlloc();
    return std::malloc(n ? n : 1);
}

void* operator new[](size_t n, const std::nothrow_t&) noexcept
{
    return operator new(n, std::nothrow);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, size_t) noexcept
{
    std::free(p);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace {

using zucore::comm::MsgCodec;

// Feeds the stream in 64-byte pieces, decoding motion frames and popping the rest.
// Returns the number of motion records decoded.
size_t feedAndDrain(MsgCodec& codec, const hubsim::wire::Bytes& bytes)
{
    uint8_t record[128];
    size_t records = 0;
    for (size_t at = 0; at < bytes.size(); at += 64) {
        const size_t n = std::min<size_t>(64, bytes.size() - at);
        codec.feed(bytes.data() + at, n);
        uint32_t id = 0;
        while (codec.currentMessageId(&id)) {
            if (id == zucore::comm::kMsgMotion) {
                codec.countMotionFrame();
                if (codec.decodeCurrent(zucore::comm::kMsgMotionRecord, record, sizeof record, true))
                    ++records;
            } else {
                codec.popMessage();
            }
        }
    }
    return records;
}

TEST(Allocation, NoneOnceTheBufferAndQueueHaveGrown)
{
    // The hook works: a plain allocation is seen.
    g_allocs = 0;
    g_countAllocs = true;
    void* volatile probe = std::malloc(16);
    g_countAllocs = false;
    std::free(probe);
    ASSERT_EQ(g_allocs.load(), 1u);

    hubsim::wire::StreamOptions opt;
    opt.seed = 10000;
    opt.frames = 10000;
    const hubsim::wire::Stream s = hubsim::wire::generateStream(opt);
    size_t motion = 0;
    for (const auto& f : s.frames)
        motion += f.id == zucore::comm::kMsgMotion;

    MsgCodec codec;
    ASSERT_EQ(codec.create(MsgCodec::Kova), 1);

    // First pass: the buffer and the queue grow to their working size; a handful of
    // allocations, nowhere near one per frame.
    g_allocs = 0;
    g_countAllocs = true;
    const size_t first = feedAndDrain(codec, s.bytes);
    g_countAllocs = false;
    EXPECT_EQ(first, motion);
    EXPECT_GE(g_allocs.load(), 2u);  // the receive buffer and the queue ring
    EXPECT_LT(g_allocs.load(), 32u);

    // Second pass over the same stream: nothing at all.
    g_allocs = 0;
    g_countAllocs = true;
    const size_t second = feedAndDrain(codec, s.bytes);
    g_countAllocs = false;
    EXPECT_EQ(second, motion);
    EXPECT_EQ(g_allocs.load(), 0u);
    EXPECT_GT(codec.receivedCount(1), 0u);
}

} // namespace
