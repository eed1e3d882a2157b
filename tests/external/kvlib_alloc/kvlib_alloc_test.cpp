// Pushes that complete a time step build and deliver their frames (BVH, calculation,
// render road) without heap allocation once the library reached its working size. While a
// raw recording is written, a closed chunk of 256 packets may take a buffer when the disk
// lags behind, never a push.
#include <atomic>
#include <cstdlib>
#include <new>

#include "tests/external/kvlib/kv_motion.h"

namespace {

std::atomic<bool> g_counting{false};
std::atomic<uint64_t> g_allocations{0};

}  // namespace

// Every C++ allocation of the program, the library's included, comes through here.
// The replaced operators pair new with malloc and delete with free on purpose; g++ sees
// free() meet a pointer from operator new where it inlines them.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t n) {
    if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace {

using namespace kvt;

std::atomic<uint64_t> g_frames{0};
void countFrame(void*, const void*, int) { g_frames.fetch_add(1, std::memory_order_relaxed); }

struct AllocCase {
    const char* name;
    bool recording;
};

class KvAlloc : public ::testing::TestWithParam<AllocCase> {};

TEST_P(KvAlloc, CompletingPushesAllocateNothing) {
    NullFactory factory;
    KVLibInit(nullptr);
    KVCreateMotreel(&factory);
    KVRegisterBvhDataBoardcastHandle(&countFrame, nullptr);
    KVRegisterCalculatedDataBoardcastHandle(&countFrame, nullptr);
    KVEnableBvhDataBoardcast(1);
    KVEnableCalculationDataBoardcast(1);
    const std::string dir = tempDir();
    KVSetDataFolders(dir.c_str(), dir.c_str());
    const int avatars = 2;
    for (int i = 0; i < avatars; ++i) {
        const int a = KVCreateAvatar();
        for (const Bind& b : fullBody()) KVBindSensor(a, b.bone, b.sensor);
    }
    // the frames of 256 instants (the sequence byte wraps), made before counting
    std::vector<std::vector<uint8_t>> instants;
    for (int n = 0; n < 256; ++n) instants.push_back(instantFrames(n));
    auto pushInstant = [&](int n) {
        const std::vector<uint8_t>& f = instants[static_cast<size_t>(n) % instants.size()];
        for (int a = 0; a < avatars; ++a)
            for (size_t s = 0; s + 37 <= f.size(); s += 37) KVPushDataForAvatar(a, f.data() + s, 37);
    };
    if (GetParam().recording) {
        ASSERT_STRNE(KVExportRawData(), "");
    }
    int n = 0;
    for (; n < 600; ++n) pushInstant(n);  // working size reached
    const uint64_t framesBefore = g_frames.load();
    g_allocations = 0;
    g_counting = true;
    for (const int end = n + 600; n < end; ++n) pushInstant(n);
    g_counting = false;
    // two samples per frame: two steps per instant and avatar, each a BVH and a calculation frame
    EXPECT_EQ(g_frames.load() - framesBefore, 600u * avatars * 2 * 2);
    if (GetParam().recording)
        EXPECT_LE(g_allocations.load(), 600u * avatars * 21 / 256);
    else
        EXPECT_EQ(g_allocations.load(), 0u);
    if (GetParam().recording) KVStopExportRawData();
    while (KVGetAvatarCount() > 0) KVRemoveAvatar(KVGetAvatarCount() - 1);
    KVRegisterBvhDataBoardcastHandle(nullptr, nullptr);
    KVRegisterCalculatedDataBoardcastHandle(nullptr, nullptr);
    KVCloseMotreel(&factory);
    KVLibRelease();
    std::string cmd = "rm -rf " + dir;
    (void)std::system(cmd.c_str());
}

INSTANTIATE_TEST_SUITE_P(Pushes, KvAlloc,
                         ::testing::Values(AllocCase{"live", false}, AllocCase{"recording", true}),
                         [](const ::testing::TestParamInfo<AllocCase>& i) { return std::string(i.param.name); });

}  // namespace
