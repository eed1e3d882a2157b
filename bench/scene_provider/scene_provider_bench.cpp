// FlushFrame from the solver's side to the player, index look-up included. Goal: 2 us per
// call. The player here only takes the call (the stage's buffer write has its own bench).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <vector>

#include "app/workspace/ytmotionscenewidget.h"
#include "tests/zucore/solver/solver_services.h"
#include "zucore/solver/actorsmanager.h"
#include "zucore/solver/actorsolver.h"

namespace {

struct TakingPlayer : IScenePlayer {
    unsigned long long frames = 0;
    bool initialise(QWidget*, const std::string&) override { return true; }
    void release() override {}
    void requireActorsCount(unsigned) override {}
    void buildBvhHierarchy(const char*, unsigned, const std::string&) override {}
    void flushFrame(const BVH_FRAME& f, unsigned id, void*) override { frames += f.count + id; }
    void putGravity(const BVH_POSITION&, int) override {}
    void stickContact(const BVH_STICKCONTACT*, std::size_t, unsigned) override {}
    void lightenJoint(const int*, std::size_t, unsigned) override {}
    void enableRenderAndDataBufferFlush() override {}
    void disableRenderAndDataBufferFlush() override {}
    void changeContactColor(const std::string&, const BVH_STICKCONTACT_COLOR&) override {}
    void changeActorName(unsigned, const std::string&) override {}
    void changeGroundVisible(bool) override {}
    void changeShadowVisible(bool) override {}
    void changeOriginMarkerVisible(bool) override {}
    void changeCenterOfMassVisible(bool, const std::string&) override {}
    void changeViewLayout(ViewLayout) override {}
    void removeActorById(unsigned) override {}
    void setCameraTraceState(bool, const std::string&) override {}
    void resetCameraTraceOffset() override {}
};

class BenchActor : public zucore::solver::Actor
{
public:
    BenchActor() : Actor(DeviceKind) {}
};

void BM_SceneFlushFrame(benchmark::State& state)
{
    static int argc = 1;
    static char name[] = "bench_scene_provider";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    static QTemporaryDir data;
    static bool started = false;
    if (!started) {
        started = true;
        solvertest::SolverServices::startUp(data.path().toStdString());
        zucore::solver::ActorSolver::instance().initialize();
        zucore::solver::ActorsManager::instance().initialize();
        for (int i = 0; i < 4; ++i) zucore::solver::ActorsManager::instance().addActor(new BenchActor, false);
    }
    TakingPlayer player;
    YTMotionSceneWidget widget(nullptr, &player);
    widget.show();
    std::vector<float> values(180, 0.5f);
    const BVH_FRAME frame{values.size(), values.data()};
    int avatar = 0;
    for (auto _ : state) {
        widget.FlushFrame(&frame, avatar);
        avatar = (avatar + 1) & 3;
    }
    benchmark::DoNotOptimize(player.frames);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SceneFlushFrame);

}  // namespace

BENCHMARK_MAIN();
