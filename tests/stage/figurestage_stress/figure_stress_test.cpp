/*
 * Stresses the actor pipeline by feeding, building and removing actors from three worker threads
 * while the main thread paints. After about three seconds the workers are stopped and joined, the
 * render command queue is drained, and the scene's children are compared with the registered
 * actors. The comparison needs that order, since a running worker could still change either side.
 */
#include "tools/stageprobe/clipfile.h"
#include "external/playbackview/motreel_manager.h"
#include "stage/figurestage/characterization_manager.h"
#include "stage/frameexchange/actor_frame_manager.h"
#include "stage/frameexchange/scene_cfg_share.h"
#include "stage/stageview/render_widget.h"
#include "stage/stageview/stage_view.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using Motreel::MotreelManager;


TEST(FigureStress, FeedBuildAndRemoveWhileDrawing)
{
    // kept to the end of the process: closing the display unloads the GL driver, whose
    // process-long allocations would then show up under an unknown module
    static int argc = 1;
    // QApplication keeps references to argc and argv, so they must live as long as the application
    // object, which is never deleted.
    static char name[] = "figure_stress_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    std::ifstream in(std::string(VS_BINARY_DIR) + "/fixtures/stage/walk.bvh", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string clip = ss.str();
    const auto frames = stageclip::motionFrames(clip);
    ASSERT_FALSE(frames.empty());

    QWidget host;
    host.resize(640, 480);
    host.show();
    // Waits up to about 5 seconds (500 rounds of 10 ms) for the window to be exposed, and goes on
    // even if it isn't.
    for (int i = 0; i < 500 && !(host.windowHandle() && host.windowHandle()->isExposed()); ++i) {
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    MotreelManager* mm = MotreelManager::Ins();
    ASSERT_TRUE(mm->InitalMotreelManager(&host, std::string(VS_BINARY_DIR) + "/bin"));
    StageView::QTWidgetRenderSingleThread* render = StageView::StageViewQTIns::instance()->renderWidget();
    // With the timer stopped, it adds no paint cycles to those the loops below ask for.
    render->repaintTimer()->stop();

    std::atomic<bool> stop{false};
    // Each feeder owns two ids, first and first + 1, so the two threads never feed the same actor.
    // The frames are shared but only read: each pass shifts its own copy.
    auto feed = [&](unsigned first) {
        const FrameExchange::FrameRecord rec{1, 0, {0, 0, 0}};
        std::size_t n = 0;
        while (!stop) {
            for (unsigned id = first; id < first + 2; ++id) {
                std::vector<float> f = frames[n % frames.size()];
                f[0] += 60.f * float(id);
                BVH_FRAME frame{f.size(), f.data()};
                mm->FlushFrame(frame, id, const_cast<FrameExchange::FrameRecord*>(&rec));
                mm->PutGravity(BVH_POSITION{1, 2, 3}, int(id));
                const BVH_STICKCONTACT c[2] = {{0.1f, 0.f, 0.f, 1, {0, 0, 0}}, {0.f, 0.f, 0.1f, 0, {0, 0, 0}}};
                // The count alternates between 1 and 2, staying within the two entries of c.
                mm->StickContact(c, 1 + n % 2, id);
            }
            ++n;
            std::this_thread::sleep_for(std::chrono::microseconds(8333));
        }
    };
    // Nothing between here and the joins may return early, as a failed ASSERT would: destroying a
    // std::thread that is still joinable terminates the process.
    std::thread feederA(feed, 1u), feederB(feed, 3u);
    std::thread builder([&] {
        unsigned k = 0;
        while (!stop) {
            // Ids cycle by 4 and removals by 3, so over 12 steps every id is both built and
            // removed. The start is build 1, build 2, remove 3, build 4, build 1: it includes
            // removing an actor not yet built and building one that already exists.
            const unsigned id = 1 + k % 4;
            if (k % 3 == 2)
                mm->RemoveActorById(id);
            else
                mm->BuildBvhHierarchy(clip.c_str(), id, "Actor" + std::to_string(id));
            ++k;
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < end) {
        render->paintCycle();
        QApplication::processEvents();
    }
    stop = true;
    feederA.join();
    feederB.join();
    builder.join();
    // The limit of 1000 cycles keeps a queue that never empties from hanging the test.
    for (int i = 0; i < 1000 && render->commandQueue().size() > 0; ++i)
        render->paintCycle();
    render->paintCycle();

    // every drawn actor is a registered one
    osg::Group* scene = FrameExchange::SceneCfgShare::instance()->getCharacterSceneNode();
    ASSERT_NE(scene, nullptr);
    const auto& actors = FigureStage::CharacterizationManager::instance()->actors();
    for (unsigned i = 0; i < scene->getNumChildren(); ++i) {
        bool registered = false;
        for (const auto& kv : actors)
            registered = registered || kv.second.root.get() == scene->getChild(i);
        EXPECT_TRUE(registered) << scene->getChild(i)->getName();
    }
    // The loop above would pass on an empty scene; equal counts also catch a registered actor that
    // isn't in it.
    EXPECT_EQ(scene->getNumChildren(), actors.size());
    MotreelManager::ReleaseIns();
    FrameExchange::ActorFrameManager::ReleasIns();
    FrameExchange::SceneCfgShare::releaseIns();
}

}  // namespace
