// A real recording (two performers, recorded by the solver library) opened and played
// through the play controller: its avatars become the actor list's file actors, their
// frames reach an output-pipe subscriber, and closing it empties the list.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <map>
#include <mutex>

#include "tests/zucore/solver/actors/actors_fixture.h"
#include "tests/zucore/solver/exports_recording.h"
#include "zucore/solver/outputframe.h"
#include "zucore/solver/outputpipe.h"
#include "zucore/solver/playcontroller.h"

namespace recording_actors_test {

using namespace actorstest;

// Filled by the pipe callback and polled by the test. Both methods lock, so the callback may run
// on a thread other than the one that polls.
struct AvatarFrames {
    std::mutex m;
    std::map<int, int> counts;     // avatar index -> frames
    std::map<int, std::string> names;
    void add(const _tagBVH_PIPE_DATA_FRAME* f) {
        OutputFrameHeader h;
        // A frame whose header cannot be read is dropped before the lock and counts for no avatar.
        if (!readOutputFrameHeader(f, 64, h)) return;
        std::lock_guard<std::mutex> lk(m);
        ++counts[h.avatarIndex];
        names[h.avatarIndex] = h.name;
    }
    int count(int avatar) {
        std::lock_guard<std::mutex> lk(m);
        // Looks before indexing, because operator[] would insert a zero entry for an avatar that
        // has sent nothing.
        return counts.count(avatar) ? counts[avatar] : 0;
    }
};

TEST_F(ActorsTest, RecordingPlayedThroughThePlayControllerGivesFileActors) {
    QTemporaryDir dir;
    const QString take = dir.filePath("take.raw");
    if (!exportstest::makeTwoActorRecording(take, 60)) GTEST_SKIP() << "the solver library records no raw files";
    ActorsManager& list = ActorsManager::instance();
    PlayController& pc = PlayController::instance();
    list.addDelegate(&log);

    ASSERT_TRUE(pc.openFile(take.toStdString(), true));
    // The list is read only once the loaded notice has come, so the test does not rely on loading
    // being complete when openFile returns.
    ASSERT_TRUE(solvertest::pumpUntil([&] { return log.count("loaded") == 1; }));
    ASSERT_EQ(list.actorCount(), 2);
    EXPECT_EQ(list.actorAt(0)->name(), "Char00");
    EXPECT_EQ(list.actorAt(1)->name(), "Char01");
    for (int i = 0; i < 2; ++i) EXPECT_EQ(list.actorAt(i)->kind(), Actor::FileKind) << i;
    EXPECT_EQ(list.currentActor(), list.actorAt(0));
    EXPECT_EQ(log.count("reloaded"), 1u);
    // Each file actor reads its own avatar's settings from the library.
    EXPECT_EQ(ActorSolver::instance().getSensorId(0, list.actorAt(1)), 0x01);

    AvatarFrames frames;
    OutputPipe& pipe = OutputPipe::instance();
    OutputPipe::Handle sub = pipe.createSubscriber(OutputPipe::LiveSubscriber);
    pipe.setBvhCallback(sub, [&](const _tagBVH_PIPE_DATA_FRAME* f, int) { frames.add(f); });
    pipe.setSubscriberEnabled(sub, true);
    // The range includes its last frame, hence the minus one: a total of 60 gives 0 to 59.
    pc.setPlayRange(0, pc.totalFrames() - 1);
    pc.setPlayingPosition(0);
    pc.play(true);
    // Waits for both avatars, so a pipe that delivers only the first one fails. The counts for 0,
    // 1 and -1 are printed on failure to show where the frames went.
    EXPECT_TRUE(solvertest::pumpUntil([&] { return frames.count(0) >= 20 && frames.count(1) >= 20; }, 60000))
        << frames.count(0) << " " << frames.count(1) << " " << frames.count(-1) << " total " << pc.totalFrames();
    pc.pause(true);
    {
        // Reads names directly instead of through a locking method, and the subscriber still
        // exists here, so the test takes the lock itself.
        std::lock_guard<std::mutex> lk(frames.m);
        EXPECT_EQ(frames.names[0], "Char00");
        EXPECT_EQ(frames.names[1], "Char01");
    }
    // The callback holds frames by reference, so the subscription has to end before that local
    // goes away.
    pipe.destroySubscriber(sub);

    // The observers hear of the clearing while the recording's avatars still hold their values.
    struct Reader : ActorsManagerBase::IDelegate {
        std::vector<float> stiffness;
        void actorsClearing(ActorsManagerBase* l) override
        {
            for (int i = 0; i < l->actorCount(); ++i) {
                float joint = 0, step = 0, constraint = 0;
                ActorSolver::instance().stiffnessPercent(&joint, &step, &constraint, l->actorAt(i));
                // Only the joint value is kept; the other two are read just to fill the call's
                // outputs.
                stiffness.push_back(joint);
            }
        }
    } reader;
    // Set on the second actor alone, so finding 0.42 at index 1 shows that the value belongs to
    // that avatar and is still readable during the clearing.
    ActorSolver::instance().setJointStiffness(0.42, list.actorAt(1));
    list.addDelegate(&reader);
    // Forgets the notices from loading and playing, so the single "clearing" expected below
    // belongs to this close.
    log.events.clear();
    pc.closeFile(PlayController::CloseToLive);
    // Removed before any further pumping, so the two values expected next must have been collected
    // while closeFile was running.
    list.removeDelegate(&reader);
    ASSERT_EQ(reader.stiffness.size(), 2u);
    EXPECT_FLOAT_EQ(reader.stiffness[1], 0.42f);
    // The list may become empty only after events are pumped. The result is ignored because the
    // next line reports a failure with the actual count.
    solvertest::pumpUntil([&] { return list.actorCount() == 0; }, 10000);
    EXPECT_EQ(list.actorCount(), 0);
    EXPECT_EQ(log.count("clearing"), 1u);
    EXPECT_EQ(KVGetAvatarCount(), 0);
}

}  // namespace recording_actors_test
