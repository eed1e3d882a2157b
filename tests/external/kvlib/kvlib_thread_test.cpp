// Threading rules: callback threads, re-entrance, registration and concurrent calls.
#include "kv_test_util.h"

using namespace kvt;

namespace {

// Pushes complete instants of sensor frames into the library and checks from its callbacks which
// thread runs them, what they may call and when a registration ends. restInstant joins one 37-byte
// frame per bound sensor, so a single push completes the instant and makes the callbacks fire.
// Each callback receives its test's struct through the user pointer and reports through atomics,
// which the test reads after the push returns. The last test runs pushes, format changes and
// avatar changes at the same time.
std::vector<uint8_t> restInstant(uint8_t seq) {
    std::vector<uint8_t> buf;
    for (const Bind& b : fullBody()) {
        WireSample s[2];
        s[0].q = s[1].q = sensorFor(b.bone, Qd{});
        uint8_t f[37];
        packFrame(f, seq, b.sensor, s);
        buf.insert(buf.end(), f, f + 37);
    }
    return buf;
}

struct Probe {
    std::thread::id caller;
    std::atomic<int> calls{0};
    std::atomic<int> onCaller{0};
    std::atomic<int> nestedOk{0};
    int avatar = 0;
};

// The return values of the nested calls do not matter except for the avatar count. What counts is
// that each call comes back: one that waited for the running callback would hang the push. calls
// is raised last, so a counted call has got through all of them.
void probeFrame(void* user, const void*, int) {
    auto* p = static_cast<Probe*>(user);
    if (std::this_thread::get_id() == p->caller) p->onCaller++;
    // every function may be called from inside a callback
    if (KVGetAvatarCount() >= 1) p->nestedOk++;
    KVZeroOutPosition(p->avatar);
    KVStopExportBvhData(p->avatar);
    KVRawDataPlayPause();
    KVRawDataPlaySetPlayingPosition(0);
    KVRawDataPlayStart();
    p->calls++;
}

}  // namespace

class KvThreads : public KvFixture {};

TEST_F(KvThreads, CallbacksRunOffTheCallerAndBeforeTheCallReturns) {
    const int a = makeFullBody();
    Probe p;
    p.caller = std::this_thread::get_id();
    p.avatar = a;
    KVRegisterBvhDataBoardcastHandle(&probeFrame, &p);
    KVRegisterCalculatedDataBoardcastHandle(&probeFrame, &p);
    KVEnableBvhDataBoardcast(1);
    KVEnableCalculationDataBoardcast(1);
    for (int s = 0; s < 3; ++s) {
        const auto buf = restInstant(static_cast<uint8_t>(s));
        KVPushDataForAvatar(a, buf.data(), static_cast<int>(buf.size()));
        // Each of the two samples in a frame gives a BVH and a calculation callback, so a push
        // adds 4 and three pushes end at 12. The count is read without waiting, which fails if the
        // push returns early.
        EXPECT_EQ(p.calls.load(), 4 * (s + 1));  // all callbacks of the push have run
    }
    EXPECT_EQ(p.onCaller.load(), 0);
    EXPECT_EQ(p.nestedOk.load(), p.calls.load());
    std::lock_guard<std::mutex> lk(factory.m);
    EXPECT_EQ(factory.threads.count(std::this_thread::get_id()), 0u);
}

namespace {
struct Nested {
    int avatar = 0;
    std::thread::id inner;
    std::atomic<int> depth{0};
    std::atomic<int> innerFrames{0};
    std::vector<uint8_t> next;
};
// depth tells the two levels apart: the outer call sees 0 and pushes, the call caused by that push
// sees 1 and only compares threads. Without this split every frame would push again and recurse
// without end.
void nestedFrame(void* user, const void*, int) {
    auto* n = static_cast<Nested*>(user);
    if (n->depth.fetch_add(1) == 0) {
        n->inner = std::this_thread::get_id();
        // a push from inside a callback delivers its own frames inline, on this thread
        KVPushDataForAvatar(n->avatar, n->next.data(), static_cast<int>(n->next.size()));
    } else {
        if (std::this_thread::get_id() == n->inner) n->innerFrames++;
    }
    n->depth--;
}
}  // namespace

TEST_F(KvThreads, CallFromInsideACallbackDeliversInline) {
    const int a = makeFullBody();
    Nested n;
    n.avatar = a;
    n.next = restInstant(1);
    KVRegisterBvhDataBoardcastHandle(&nestedFrame, &n);
    KVEnableBvhDataBoardcast(1);
    // Without the ratio an instant gives two frames, and the inner count would not be exactly 1.
    KVSetDataOutputFrequencyRatio(2);  // one frame per instant
    const auto first = restInstant(0);
    KVPushDataForAvatar(a, first.data(), static_cast<int>(first.size()));
    EXPECT_EQ(n.innerFrames.load(), 1);
}

namespace {
struct Slow {
    std::atomic<bool> entered{false}, left{false};
};
void slowFrame(void* user, const void*, int) {
    auto* s = static_cast<Slow*>(user);
    s->entered = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    s->left = true;
}
struct SelfUnregister {
    std::atomic<int> calls{0};
};
void selfUnregisterFrame(void* user, const void*, int) {
    static_cast<SelfUnregister*>(user)->calls++;
    // Waiting here for the running callback to finish would be waiting for itself.
    KVRegisterBvhDataBoardcastHandle(nullptr, nullptr);  // from inside: returns at once
}
}  // namespace

TEST_F(KvThreads, RegisteringNullWaitsForTheRunningCallback) {
    const int a = makeFullBody();
    Slow slow;
    KVRegisterBvhDataBoardcastHandle(&slowFrame, &slow);
    KVEnableBvhDataBoardcast(1);
    KVSetDataOutputFrequencyRatio(2);
    std::thread pusher([&] {
        const auto buf = restInstant(0);
        KVPushDataForAvatar(a, buf.data(), static_cast<int>(buf.size()));
    });
    while (!slow.entered) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // slowFrame has entered and is in its 200 ms sleep, so left is true afterwards only if this
    // call waited. That wait is what lets an owner free the user data once null is registered.
    KVRegisterBvhDataBoardcastHandle(nullptr, nullptr);
    EXPECT_TRUE(slow.left.load());
    pusher.join();

    SelfUnregister self;
    KVRegisterBvhDataBoardcastHandle(&selfUnregisterFrame, &self);
    // Sequence 0 was used by the pusher, so these go on from 1. The first of the three pushes
    // unregisters the callback, and the other two must not reach it.
    for (int s = 1; s < 4; ++s) {
        const auto buf = restInstant(static_cast<uint8_t>(s));
        KVPushDataForAvatar(a, buf.data(), static_cast<int>(buf.size()));
    }
    EXPECT_EQ(self.calls.load(), 1);
}

TEST_F(KvThreads, EveryFunctionFromAnyThread) {
    for (int i = 0; i < 3; ++i) makeFullBody();
    FrameSink sink;
    KVRegisterBvhDataBoardcastHandle(&FrameSink::onFrame, &sink);
    KVEnableBvhDataBoardcast(1);
    std::atomic<bool> stop{false};
    std::vector<std::thread> th;
    for (int t = 0; t < 3; ++t)
        th.emplace_back([t] {
            for (int s = 0; s < 60; ++s) {
                const auto buf = restInstant(static_cast<uint8_t>(s));
                KVPushDataForAvatar(t, buf.data(), static_cast<int>(buf.size()));
            }
        });
    th.emplace_back([&] {
        int o = 0;
        while (!stop) {
            // o % 6 runs through 0 to 5 while o & 1 alternates, so the format keeps changing under
            // the pushes.
            KVSetBvhDataFormat(o & 1, o % 6);
            KVCompatibleOldBvhHeaderStruct(o & 2);
            ++o;
        }
    });
    th.emplace_back([&] {
        while (!stop) {
            const int i = KVCreateAvatar();
            // A negative index means no avatar was created, and there is nothing to remove.
            if (i >= 0) KVRemoveAvatar(i);
            float st[KV_BONE_COUNT];
            KVGetSensorReceivingStatus(0, st);
        }
    });
    // The pushers end by themselves after 60 instants, while the other two threads loop until stop
    // is set. Joining in another order would hang.
    for (int t = 0; t < 3; ++t) th[t].join();
    stop = true;
    for (size_t t = 3; t < th.size(); ++t) th[t].join();
    // Three avatars with 60 instants of two samples can give 360 frames; the test asks for at
    // least 300.
    EXPECT_GE(sink.size(), 3u * 100u);
}
