// Render cost of the 3D stage: 8 dressed actors play the walking clip in a 640x480 stage
// view; the mean paint cycle over 600 frames (after 60 warm-up frames) is set beside the
// frame time of the stock OSG viewer drawing the same clip 8 times with its bvh plugin's
// solid bones, in the same display, window size and CPU set.
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" bench_stage_render [--bvh FILE] [--cpus N]
//                                            [--actors N] [--frames N] [--no-reference]
//
// The reference frame time is (T(660 frames) - T(60 frames)) / 600 of whole viewer runs,
// which takes start-up and loading out; each run count is timed three times (median).
#include "external/playbackview/motreel_manager.h"
#include "stage/frameexchange/actor_frame_manager.h"
#include "stage/frameexchange/scene_cfg_share.h"
#include "stage/stageview/graphics_window_qt.h"
#include "stage/stageview/render_widget.h"
#include "stage/stageview/stage_view.h"

#include <osg/Geometry>
#include <osg/NodeVisitor>
#include <osgDB/ReadFile>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QWidget>
#include <QWindow>

#include "tools/stageprobe/clipfile.h"
#include "tools/stageprobe/exposed.h"

#include <sched.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

int g_actors = 8;
constexpr int kWarmUp = 60;
int kMeasured = 600;
constexpr int kWidth = 640;
constexpr int kHeight = 480;

using WalkClip = stageclip::ClipFile;
using stageclip::readClipFile;
using stageclip::waitExposed;

// Vertices of the drawables that a draw would reach (active switch children only).
class VertexCounter : public osg::NodeVisitor {
public:
    VertexCounter() : osg::NodeVisitor(TRAVERSE_ACTIVE_CHILDREN) {}
    void apply(osg::Drawable& d) override
    {
        if (const osg::Geometry* g = d.asGeometry())
            if (const osg::Array* v = g->getVertexArray())
                count += v->getNumElements();
    }
    std::size_t count = 0;
};

std::size_t verticesOf(osg::Node* node)
{
    VertexCounter c;
    if (node)
        node->accept(c);
    return c.count;
}

// Keeps this process (and what it starts) on the first n CPUs it may use.
int pinToCpus(int n)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0)
        return 0;
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    int taken = 0;
    for (int c = 0; c < CPU_SETSIZE && taken < n; ++c)
        if (CPU_ISSET(c, &allowed)) {
            CPU_SET(c, &chosen);
            ++taken;
        }
    return sched_setaffinity(0, sizeof(chosen), &chosen) == 0 ? taken : 0;
}


// CPU time of the whole process (all threads, the rasteriser's too), in ms.
double processCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

struct StageResult {
    double meanMs = -1;
    double cpuMs = -1;
    std::size_t vertices = 0;
    std::size_t actorVertices = 0;
};

bool runStage(QWidget& host, const WalkClip& clip, StageResult& out)
{
    Motreel::MotreelManager* mm = Motreel::MotreelManager::Ins();
    if (!mm->InitalMotreelManager(&host, QCoreApplication::applicationDirPath().toStdString())) {
        std::fprintf(stderr, "bench_stage_render: the stage did not start (is Data/ beside the program?)\n");
        return false;
    }
    StageView::QTWidgetRenderSingleThread* render = StageView::StageViewQTIns::instance()->renderWidget();
    render->repaintTimer()->stop();  // the loop below drives the paints
    waitExposed(render->mainGLWidget());

    mm->RequireActorsCount(g_actors);
    for (unsigned id = 1; id <= unsigned(g_actors); ++id)
        mm->BuildBvhHierarchy(clip.text.c_str(), id, "Actor " + std::to_string(id));

    const FrameExchange::FrameRecord record{clip.orderCode, 0, {0, 0, 0}};
    std::size_t next = 0;
    auto feed = [&] {
        const std::vector<float>& source = clip.frames[next++ % clip.frames.size()];
        for (unsigned id = 1; id <= unsigned(g_actors); ++id) {
            std::vector<float> f = source;
            f[0] += (float(id) - 0.5f * float(g_actors + 1)) * 70.f;  // side by side, 70 cm apart
            BVH_FRAME frame{f.size(), f.data()};
            mm->FlushFrame(frame, id, const_cast<FrameExchange::FrameRecord*>(&record));
        }
    };
    // build commands run one per paint
    for (int i = 0; i < g_actors + 4; ++i) {
        feed();
        render->paintCycle();
        QApplication::processEvents();
    }
    for (int i = 0; i < kWarmUp; ++i) {
        feed();
        render->paintCycle();
        QApplication::processEvents();
    }
    double totalMs = 0;
    const double cpu0 = processCpuMs();
    for (int i = 0; i < kMeasured; ++i) {
        feed();
        const auto t0 = std::chrono::steady_clock::now();
        render->paintCycle();
        const auto t1 = std::chrono::steady_clock::now();
        totalMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
        QApplication::processEvents();
    }
    out.meanMs = totalMs / kMeasured;
    out.cpuMs = (processCpuMs() - cpu0) / kMeasured;
    FrameExchange::SceneCfgShare* reg = FrameExchange::SceneCfgShare::instance();
    out.vertices = verticesOf(reg->getRootScenNode());
    out.actorVertices = verticesOf(reg->getCharacterSceneNode());
    Motreel::MotreelManager::ReleaseIns();
    return true;
}

// Wall time of one reference viewer run of `frames` frames, in ms; negative on failure.
double timeReference(const QString& viewer, const QStringList& args, int frames)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("OSG_RUN_FRAME_COUNT", QString::number(frames));
    env.insert("OSG_THREADING", "SingleThreaded");
    env.insert("vblank_mode", "0");
    env.insert("__GL_SYNC_TO_VBLANK", "0");
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer timer;
    timer.start();
    p.start(viewer, args);
    if (!p.waitForStarted(30000) || !p.waitForFinished(300000))
        return -1;
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 ? ms : -1;
}

double median3(double a, double b, double c) { return std::max(std::min(a, b), std::min(std::max(a, b), c)); }

}  // namespace

int main(int argc, char** argv)
{
    std::string clipPath;
    int cpus = 2;
    bool reference = true;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--bvh" && i + 1 < argc)
            clipPath = argv[++i];
        else if (a == "--cpus" && i + 1 < argc)
            cpus = std::atoi(argv[++i]);
        else if (a == "--actors" && i + 1 < argc)
            g_actors = std::max(0, std::atoi(argv[++i]));
        else if (a == "--frames" && i + 1 < argc)
            kMeasured = std::max(1, std::atoi(argv[++i]));
        else if (a == "--no-reference")
            reference = false;
    }
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "bench_stage_render: no display; run it under xvfb-run -a -s \"-screen 0 1280x1024x24\"\n");
        return 1;
    }
    const int pinned = cpus > 0 ? pinToCpus(cpus) : 0;
    // the software rasteriser's threads follow the CPU count, for both programs alike
    if (pinned > 0 && !std::getenv("LP_NUM_THREADS"))
        setenv("LP_NUM_THREADS", std::to_string(pinned).c_str(), 1);
    setenv("vblank_mode", "0", 1);
    setenv("__GL_SYNC_TO_VBLANK", "0", 1);

    QApplication app(argc, argv);
    if (clipPath.empty())
        clipPath = (QCoreApplication::applicationDirPath() + "/../fixtures/stage/walk.bvh").toStdString();
    WalkClip clip;
    if (!readClipFile(clipPath, clip)) {
        std::fprintf(stderr, "bench_stage_render: cannot read the clip %s\n", clipPath.c_str());
        return 1;
    }

    StageResult stage;
    {
        QWidget host;
        host.setWindowTitle("bench_stage_render");
        host.resize(kWidth, kHeight);
        host.show();
        if (!waitExposed(&host) || !runStage(host, clip, stage))
            return 1;
    }
    FrameExchange::ActorFrameManager::ReleasIns();
    FrameExchange::SceneCfgShare::releaseIns();

    // the reference: the stock viewer, same clip 8 times, solid bones
    const QString viewer = QStandardPaths::findExecutable("osgviewer");
    double refMs = -1;
    std::size_t refVertices = 0;
    bool refPlays = false;
    if (!reference) {
    } else if (viewer.isEmpty()) {
        std::fprintf(stderr, "bench_stage_render: osgviewer not found (package openscenegraph)\n");
    } else {
        QStringList args{"-O", "solids", "--window", "0", "0", QString::number(kWidth), QString::number(kHeight)};
        for (int i = 0; i < g_actors; ++i)
            args << QString::fromStdString(clipPath);
        double shortRuns[3], longRuns[3];
        for (int r = 0; r < 3; ++r) {
            shortRuns[r] = timeReference(viewer, args, kWarmUp);
            longRuns[r] = timeReference(viewer, args, kWarmUp + kMeasured);
        }
        const double s = median3(shortRuns[0], shortRuns[1], shortRuns[2]);
        const double l = median3(longRuns[0], longRuns[1], longRuns[2]);
        if (s > 0 && l > 0)
            refMs = (l - s) / kMeasured;
        osg::ref_ptr<osgDB::Options> options = new osgDB::Options("solids");
        osg::ref_ptr<osg::Node> one = osgDB::readNodeFile(clipPath, options.get());
        refVertices = verticesOf(one.get()) * g_actors;
        refPlays = one && one->getUpdateCallback() != nullptr;
    }

    std::printf("stage render, %d dressed actor(s), %dx%d, %d CPU(s), %d warm-up frames\n", g_actors, kWidth, kHeight,
                pinned, kWarmUp);
    std::printf("  stage view paint cycle:   %.3f ms mean over %d frames\n", stage.meanMs, kMeasured);
    std::printf("  stage CPU per frame:      %.3f ms (all threads)\n", stage.cpuMs);
    if (refMs > 0)
        std::printf("  osgviewer frame:          %.3f ms mean over %d frames (bvh plugin, solid bones%s)\n", refMs,
                    kMeasured, refPlays ? ", animated" : ", no animation found");
    else
        std::printf("  osgviewer frame:          not measured\n");
    std::printf("  ratio stage / osgviewer:  %s (goal <= 1.5)\n",
                refMs > 0 ? std::to_string(stage.meanMs / refMs).c_str() : "n/a");
    std::printf("  goal stage <= 20 ms:      %s\n", stage.meanMs <= 20.0 ? "met" : "not met");
    std::printf("  vertices: stage %zu (actors %zu), osgviewer %zu\n", stage.vertices, stage.actorVertices,
                refVertices);
    return 0;
}
