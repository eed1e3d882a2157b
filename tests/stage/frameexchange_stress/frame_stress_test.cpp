/*
 * Runs two writer threads, a thread that keeps changing the manager and a reader on the test's own
 * thread against one ActorFrameManager for two seconds. Each frame and each gravity is filled with
 * one repeated value, so the reader can spot a mixture without knowing what was written last. The
 * threads are joined before the singleton is released.
 */
#include "stage/frameexchange/actor_frame_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using FrameExchange::ActorFrameManager;
using FrameExchange::FrameRecord;
using Clock = std::chrono::steady_clock;

// Keep this even: each writer takes kActors / 2 actors, here 0 to 3 and 4 to 7. With 7, actor 6
// would get no writer.
constexpr unsigned kActors = 8;
constexpr std::size_t kValues = 354;

// Every frame holds one stamp value; a mixture means a torn frame.
TEST(FrameExchangeStress, FramesNeverTear)
{
    ActorFrameManager* m = ActorFrameManager::Ins();
    std::atomic<bool> stop{false};
    std::atomic<long> writes{0};
    const FrameRecord rec{2, 1, {0, 0, 0}};

    auto writer = [&](unsigned firstActor) {
        std::vector<float> frame(kValues);
        float stamp = 1.0f + float(firstActor);
        auto next = Clock::now();
        while (!stop.load()) {
            for (unsigned a = firstActor; a < firstActor + kActors / 2; ++a) {
                stamp += 1.0f;
                std::fill(frame.begin(), frame.end(), stamp);
                BVH_FRAME f{frame.size(), frame.data()};
                // Writes are refused while churn has them disabled, so only accepted frames are
                // counted.
                if (m->FlushFrameData(a, f, &rec))
                    writes.fetch_add(1);
                const BVH_POSITION p{stamp, stamp, stamp};
                m->PutGravity(p, int(a));
            }
            // Moving a fixed deadline forward keeps the pace at 1 ms, whatever the writes
            // themselves take.
            next += std::chrono::milliseconds(1);
            std::this_thread::sleep_until(next);
        }
    };
    auto churn = [&]() {
        unsigned step = 0;
        while (!stop.load()) {
            switch (step++ % 4) {
            case 0: m->RequireActorCount(kActors); break;
            // step has already been raised by the switch, so this deletes actor 2 when step was 1
            // and actor 6 when it was 5.
            case 1: m->DelActorBuffer(step % kActors); break;
            case 2: m->DisableDataFlush(); break;
            default: m->EnableDataFlush(); break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(7));
        }
        // The loop can stop between a disable and the next enable.
        m->EnableDataFlush();
    };

    std::thread w1(writer, 0u), w2(writer, kActors / 2), c(churn);
    std::vector<float> out(kValues);
    long reads = 0, torn = 0;
    const auto end = Clock::now() + std::chrono::seconds(2);
    while (Clock::now() < end) {
        for (unsigned a = 0; a < kActors; ++a) {
            float* p = out.data();
            int idx = -1;
            std::size_t n = out.size();
            FrameRecord got{};
            // A failed read is normal here, since churn may just have dropped this actor's data.
            if (!m->ReadActorFrameBufferData(a, &p, idx, n, &got))
                continue;
            ++reads;
            ASSERT_EQ(n, kValues);
            for (float v : out)
                if (v != out[0]) {
                    ++torn;
                    break;
                }
            float g[3];
            float* gp = g;
            std::size_t gn = 3;
            // Gravity is compared only with itself, because it may come from a later write than
            // the frame.
            if (m->ReadActorGravity(a, &gp, idx, gn) && (g[0] != g[1] || g[1] != g[2]))
                ++torn;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(33));
    }
    stop.store(true);
    w1.join();
    w2.join();
    c.join();
    EXPECT_EQ(torn, 0);
    // Without data torn would also be 0, so both counts must be positive.
    EXPECT_GT(writes.load(), 0);
    EXPECT_GT(reads, 0);
    ActorFrameManager::ReleasIns();
}

}  // namespace
