// Render cost of the 3D stage beside the stock OSG viewer drawing the very same scene:
// N dressed actors play the walking clip in a 640x480 stage view; after the warm-up the
// stage writes its main view as a scene file (its scene graph as it stands, under a camera
// with the view's matrices), and osgviewer draws that file in a window of the view's size,
// on the same CPUs, in the same run. Both are measured in CPU time of all their threads per
// frame (wall time is distorted by other load on the machine), with their draw and vertex
// counts.
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" bench_stage_render [--bvh FILE] [--cpus N]
//                                            [--actors N] [--frames N] [--no-reference]
//                                            [--scene FILE.osgb] [--still] [--grab FILE.png]
//                                            [--cpu-pieces] [--poses N]
//
// The actors walk, and what a frame costs to draw depends on the pose (how much of the window
// the actors cover), so the stage writes one scene file per pose at --poses frames spread
// evenly over the very frames it is then measured on; osgviewer's figure is the mean over
// those files.
//
// --scene keeps the scene files (FILE for the first pose, FILE-2.osgb and on for the others;
// else they are written to a scratch folder). --still holds the clip's first pose, so the
// stage draws exactly what the file holds, without the cost of moving the skeletons. --grab
// saves the main view's last frame, for comparing pictures between builds. --cpu-pieces
// moves the dressed pieces on the CPU (as where shaders are missing) instead of in the vertex
// shader.
//
// Context switches per frame (all threads, voluntary and involuntary) are reported beside
// the CPU times of both programs.
//
// The viewer's cost per frame is (C(60 + N frames) - C(60 frames)) / N over whole viewer
// runs, which takes start-up and loading out. The viewer takes three turns of one short run
// on the first pose and one long run on each pose, and the stage measures a round of its
// frames before each of those runs: both are thus measured over the same stretch of time,
// spread alike (the machine's speed drifts within minutes). Each stage round begins with one
// unmeasured frame that takes the caches back from the viewer's run, as the viewer's own
// start is left out of its figure. The viewer's medians of three are used.
// bench/stage_render/compare.sh runs the actor counts and sets the figures beside those of
// an older build.
#include "common/usage/usage.h"
#include "external/playbackview/motreel_manager.h"
#include "stage/figurestage/piecebatch.h"
#include "stage/frameexchange/actor_frame_manager.h"
#include "stage/frameexchange/scene_cfg_share.h"
#include "stage/stageview/graphics_window_qt.h"
#include "stage/stageview/render_widget.h"
#include "stage/stageview/stage_view.h"

#include <osg/Camera>
#include <osg/Geometry>
#include <osg/NodeVisitor>
#include <osgDB/ReadFile>

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>

#include "tools/stageprobe/clipfile.h"
#include "tools/stageprobe/exposed.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

int g_actors = 8;
constexpr int kWarmUp = 60;
int g_measured = 600;
int g_poses = 4;
bool g_still = false;
std::string g_grab;
constexpr int kWidth = 640;
constexpr int kHeight = 480;

using WalkClip = stageclip::ClipFile;
using stageclip::readClipFile;
using stageclip::waitExposed;

// What a draw of the graph reaches (active switch children): vertices and draw calls (one
// per primitive set).
struct Content {
    std::size_t vertices = 0;
    std::size_t draws = 0;
};

class ContentCounter : public osg::NodeVisitor
{
public:
    ContentCounter()
        : osg::NodeVisitor(TRAVERSE_ACTIVE_CHILDREN)
    {}
    void apply(osg::Drawable& d) override
    {
        if (const osg::Geometry* g = d.asGeometry()) {
            content.draws += g->getNumPrimitiveSets();
            if (const osg::Array* v = g->getVertexArray())
                content.vertices += v->getNumElements();
        }
    }
    Content content;
};

Content contentOf(osg::Node* node)
{
    ContentCounter c;
    if (node)
        node->accept(c);
    return c.content;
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

// CPU time of each thread of this process so far, in ms, by thread name (from /proc).
std::map<std::string, double> threadCpuMs()
{
    std::map<std::string, double> byName;
    const double tick = 1e3 / double(sysconf(_SC_CLK_TCK));
    DIR* dir = opendir("/proc/self/task");
    if (!dir)
        return byName;
    while (const dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        std::ifstream in(std::string("/proc/self/task/") + e->d_name + "/stat");
        std::string line;
        std::getline(in, line);
        const std::size_t open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 2));
        std::string skipped;
        for (int field = 3; field < 14; ++field)
            rest >> skipped;
        unsigned long utime = 0, stime = 0;
        rest >> utime >> stime;  // fields 14 and 15
        byName[line.substr(open + 1, close - open - 1)] += double(utime + stime) * tick;
    }
    closedir(dir);
    return byName;
}

double wallMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Voluntary and involuntary context switches of this process so far (all threads).
double contextSwitches()
{
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return double(use.ru_nvcsw + use.ru_nivcsw);
}

struct StageResult {
    double cpuMs = -1;
    double switches = -1;  // per frame
    double wallMs = -1;
    Content content;
    int viewWidth = 0;
    int viewHeight = 0;
    std::vector<std::string> scenes;  // written, one a pose
    std::vector<std::size_t> poseFrames;  // the clip frame of each
    std::map<std::string, double> threadMs;  // per frame, by thread name
};

// Between its rounds of measured frames the stage stands still and `between(round)` runs
// (one of the reference viewer's runs), so that both are measured over the same stretch of
// time.
constexpr int kRounds = 3;

bool runStage(QWidget& host, const WalkClip& clip, const std::vector<std::string>& sceneFiles, StageResult& out,
    int rounds, const std::function<void(int)>& between)
{
    Motreel::MotreelManager* mm = Motreel::MotreelManager::Ins();
    if (!mm->InitalMotreelManager(&host, QCoreApplication::applicationDirPath().toStdString())) {
        std::fprintf(stderr, "bench_stage_render: the stage did not start (is Data/ beside the program?)\n");
        return false;
    }
    StageView::QTWidgetRenderSingleThread* render = StageView::StageViewQTIns::instance()->renderWidget();
    render->repaintTimer()->stop();  // the loop below drives the paints
    waitExposed(render->mainGLWidget());

    mm->RequireActorsCount(unsigned(g_actors));
    for (unsigned id = 1; id <= unsigned(g_actors); ++id)
        mm->BuildBvhHierarchy(clip.text.c_str(), id, "Actor " + std::to_string(id));

    const FrameExchange::FrameRecord record{clip.orderCode, 0, {0, 0, 0}};
    std::size_t next = 0;
    auto feed = [&] {
        const std::vector<float>& source = clip.frames[g_still ? 0 : next++ % clip.frames.size()];
        for (unsigned id = 1; id <= unsigned(g_actors); ++id) {
            std::vector<float> f = source;
            f[0] += (float(id) - 0.5f * float(g_actors + 1)) * 70.f;  // side by side, 70 cm apart
            BVH_FRAME frame{f.size(), f.data()};
            mm->FlushFrame(frame, id, const_cast<FrameExchange::FrameRecord*>(&record));
        }
    };
    auto paint = [&] {
        feed();
        render->paintCycle();
        QApplication::processEvents();
    };
    // build commands run one per paint
    for (int i = 0; i < g_actors + 4 + kWarmUp; ++i)
        paint();
    FrameExchange::SceneCfgShare* reg = FrameExchange::SceneCfgShare::instance();
    out.content = contentOf(reg->getRootScenNode());
    const osg::Viewport* vp = reg->getMainViewPtr()->getCamera()->getViewport();
    out.viewWidth = int(vp->width());
    out.viewHeight = int(vp->height());

    // the scene at poses spread over the frames to be measured, for the viewer: the middle of
    // each of sceneFiles.size() equal stretches
    const std::size_t first = next;
    for (std::size_t k = 0; k < sceneFiles.size(); ++k) {
        next = first + (2 * k + 1) * std::size_t(g_measured) / (2 * sceneFiles.size());
        out.poseFrames.push_back(g_still ? 0 : next % clip.frames.size());
        paint();
        if (render->exportMainView(sceneFiles[k]))
            out.scenes.push_back(sceneFiles[k]);
    }
    next = first;

    double cpu = 0, wall = 0, switches = 0;
    for (int r = 0; r < rounds; ++r) {
        const int frames = g_measured * (r + 1) / rounds - g_measured * r / rounds;
        // the last frame again, unmeasured: the caches come back after the viewer's run
        if (r > 0) {
            if (!g_still)
                --next;
            paint();
        }
        const std::map<std::string, double> threads0 = threadCpuMs();
        const double cpu0 = processCpuMs();
        const double switches0 = contextSwitches();
        const double wall0 = wallMs();
        for (int i = 0; i < frames; ++i)
            paint();
        wall += wallMs() - wall0;
        cpu += processCpuMs() - cpu0;
        switches += contextSwitches() - switches0;
        for (const auto& t : threadCpuMs()) {
            const auto before = threads0.find(t.first);
            out.threadMs[t.first] += (t.second - (before == threads0.end() ? 0.0 : before->second)) / g_measured;
        }
        between(r);
    }
    out.wallMs = wall / g_measured;
    out.cpuMs = cpu / g_measured;
    out.switches = switches / g_measured;
    if (!g_grab.empty() && !render->grabFrame().save(QString::fromStdString(g_grab)))
        std::fprintf(stderr, "bench_stage_render: cannot save the grab %s\n", g_grab.c_str());
    Motreel::MotreelManager::ReleaseIns();
    return true;
}

struct Run {
    double cpuMs = -1;
    double wallMs = -1;
    double switches = -1;
};

// One whole viewer run of `frames` frames: CPU time of all its threads and wall time, ms.
Run runViewer(const std::string& viewer, const std::vector<std::string>& args, int frames, const std::string& dataDir)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        if (v.rfind("OSG_RUN_FRAME_COUNT=", 0) != 0 && v.rfind("OSG_THREADING=", 0) != 0 &&
            v.rfind("OSG_FILE_PATH=", 0) != 0)
            env.push_back(v);
    }
    env.push_back("OSG_RUN_FRAME_COUNT=" + std::to_string(frames));
    env.push_back("OSG_THREADING=SingleThreaded");
    env.push_back("OSG_FILE_PATH=" + dataDir);
    // osgviewer would pin its main thread to CPU 0, off the CPUs this run is measured on
    const std::string keepCpus = dataDir + "/../libstage_render_keep_cpus.so";
    const char* preload = std::getenv("LD_PRELOAD");
    if (access(keepCpus.c_str(), R_OK) == 0 && !(preload && std::strstr(preload, "libstage_render_keep_cpus.so"))) {
        for (auto e = env.begin(); e != env.end(); ++e)
            if (e->rfind("LD_PRELOAD=", 0) == 0) {
                env.erase(e);
                break;
            }
        env.push_back("LD_PRELOAD=" + keepCpus + (preload && *preload ? std::string(":") + preload : std::string()));
    }
    std::vector<char*> envp, argv;
    for (std::string& v : env)
        envp.push_back(&v[0]);
    envp.push_back(nullptr);
    std::vector<std::string> all{viewer};
    all.insert(all.end(), args.begin(), args.end());
    for (std::string& a : all)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Run r;
    pid_t pid = 0;
    const double t0 = wallMs();
    const int spawned = posix_spawn(&pid, viewer.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return r;
    int status = 0;
    rusage use{};
    if (wait4(pid, &status, 0, &use) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return r;
    r.wallMs = wallMs() - t0;
    r.cpuMs = double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1e3 +
        double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e3;
    r.switches = double(use.ru_nvcsw + use.ru_nivcsw);
    return r;
}

double median3(double a, double b, double c) { return std::max(std::min(a, b), std::min(std::max(a, b), c)); }

// Each figure's median over three runs; not measured when one of them failed.
Run median(const std::array<Run, 3>& r)
{
    if (std::min({r[0].cpuMs, r[1].cpuMs, r[2].cpuMs}) <= 0)
        return Run{};
    return {median3(r[0].cpuMs, r[1].cpuMs, r[2].cpuMs), median3(r[0].wallMs, r[1].wallMs, r[2].wallMs),
        median3(r[0].switches, r[1].switches, r[2].switches)};
}

// The first executable of that name on PATH.
std::string onPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t at = 0;
    while (at <= dirs.size()) {
        const std::size_t colon = dirs.find(':', at);
        const std::string dir = dirs.substr(at, colon == std::string::npos ? std::string::npos : colon - at);
        const std::string full = (dir.empty() ? "." : dir) + "/" + name;
        if (access(full.c_str(), X_OK) == 0)
            return full;
        if (colon == std::string::npos)
            break;
        at = colon + 1;
    }
    return {};
}

}  // namespace

const char* const kUsage =
    "usage: bench_stage_render [--bvh FILE] [--cpus N] [--actors N] [--frames N] [--no-reference]\n"
    "                          [--scene FILE.osgb] [--still] [--grab FILE.png] [--cpu-pieces]\n"
    "                          [--poses N]\n"
    "The 3D stage's render cost per frame beside osgviewer drawing the same scene, in CPU time\n"
    "of all threads, under a display: xvfb-run -a -s \"-screen 0 1280x1024x24\" bench_stage_render\n"
    "  --bvh FILE        the clip the actors play (the walking clip of the build's fixtures)\n"
    "  --cpus N          the CPUs both programs run on (2; 0 leaves them unpinned)\n"
    "  --actors N        dressed actors on the stage\n"
    "  --frames N        frames measured after the warm-up\n"
    "  --no-reference    the stage alone, without osgviewer\n"
    "  --scene FILE.osgb keeps the scene files osgviewer draws\n"
    "  --still           holds the clip's first pose\n"
    "  --grab FILE.png   saves the main view's last frame\n"
    "  --cpu-pieces      moves the dressed pieces on the CPU instead of in the vertex shader\n"
    "  --poses N         scene files written over the measured frames\n"
    "  --help, -h        prints this text\n";

int main(int argc, char** argv)
{
    if (usage::printedOnRequest(argc, argv, kUsage))
        return 0;
    std::string clipPath;
    std::string keptScene;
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
            g_measured = std::max(1, std::atoi(argv[++i]));
        else if (a == "--no-reference")
            reference = false;
        else if (a == "--scene" && i + 1 < argc)
            keptScene = argv[++i];
        else if (a == "--still")
            g_still = true;
        else if (a == "--grab" && i + 1 < argc)
            g_grab = argv[++i];
        else if (a == "--cpu-pieces")
            FigureStage::PieceBatch::allowGpu(false);
        else if (a == "--poses" && i + 1 < argc)
            g_poses = std::max(1, std::atoi(argv[++i]));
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
    QTemporaryDir scratch;
    // one file a pose (a held pose needs only one)
    const std::string firstScene = keptScene.empty() ? (scratch.path() + "/stage.osgb").toStdString() : keptScene;
    std::vector<std::string> sceneFiles{firstScene};
    const std::size_t dot = firstScene.rfind(".osgb");
    for (int k = 2; k <= (g_still ? 1 : g_poses); ++k)
        sceneFiles.push_back(dot == std::string::npos ? firstScene + "-" + std::to_string(k) + ".osgb"
                                                      : firstScene.substr(0, dot) + "-" + std::to_string(k) + ".osgb");
    const std::string dataDir = (QCoreApplication::applicationDirPath() + "/Data").toStdString();

    // the reference: the stock viewer drawing the stage's own scene files, a run after each
    // round of the stage's frames; in each of three turns a short run on the first pose, then
    // a long run on each pose
    const std::string viewer = reference ? onPath("osgviewer") : std::string();
    if (reference && viewer.empty())
        std::fprintf(stderr, "bench_stage_render: osgviewer not found (package openscenegraph)\n");
    StageResult stage;
    std::array<Run, kRounds> shortRuns;
    std::vector<std::array<Run, kRounds>> longRuns(sceneFiles.size());
    const int runsPerTurn = 1 + int(sceneFiles.size());
    auto viewerRun = [&](int r) {
        if (viewer.empty() || stage.scenes.size() != sceneFiles.size())
            return;
        auto argsFor = [&](const std::string& scene) {
            return std::vector<std::string>{
                scene, "--window", "0", "0", std::to_string(stage.viewWidth), std::to_string(stage.viewHeight)};
        };
        const auto turn = std::size_t(r / runsPerTurn);
        const int run = r % runsPerTurn;
        if (run == 0)
            shortRuns[turn] = runViewer(viewer, argsFor(stage.scenes[0]), kWarmUp, dataDir);
        else
            longRuns[std::size_t(run - 1)][turn] =
                runViewer(viewer, argsFor(stage.scenes[std::size_t(run - 1)]), kWarmUp + g_measured, dataDir);
    };
    {
        QWidget host;
        host.setWindowTitle("bench_stage_render");
        host.resize(kWidth, kHeight);
        host.show();
        if (!waitExposed(&host) ||
            !runStage(host, clip, sceneFiles, stage, viewer.empty() ? kRounds : kRounds * runsPerTurn, viewerRun))
            return 1;
    }
    FrameExchange::ActorFrameManager::ReleasIns();
    FrameExchange::SceneCfgShare::releaseIns();

    std::vector<Run> perPose;  // per frame
    Content refContent;
    if (!viewer.empty() && stage.scenes.size() != sceneFiles.size()) {
        std::fprintf(stderr, "bench_stage_render: the stage could not write its scene files\n");
    } else if (!viewer.empty()) {
        const Run shortRun = median(shortRuns);
        for (const std::array<Run, kRounds>& l : longRuns) {
            const Run longRun = median(l);
            perPose.push_back(shortRun.cpuMs > 0 && longRun.cpuMs > 0
                    ? Run{(longRun.cpuMs - shortRun.cpuMs) / g_measured,
                          (longRun.wallMs - shortRun.wallMs) / g_measured,
                          (longRun.switches - shortRun.switches) / g_measured}
                    : Run{});
        }
        osg::ref_ptr<osg::Node> read = osgDB::readNodeFile(stage.scenes[0]);
        refContent = contentOf(read.get());
    }
    bool measured = !perPose.empty();
    Run ref{0, 0, 0};
    for (const Run& r : perPose) {
        measured = measured && r.cpuMs > 0;
        ref.cpuMs += r.cpuMs / double(perPose.size());
        ref.wallMs += r.wallMs / double(perPose.size());
        ref.switches += r.switches / double(perPose.size());
    }
    const double refCpu = measured ? ref.cpuMs : -1;
    const double refWall = measured ? ref.wallMs : -1;
    const double refSwitches = measured ? ref.switches : -1;

    std::printf("stage render, %d dressed actor(s)%s, %dx%d window (%dx%d view), %d CPU(s), %d warm-up frames\n",
        g_actors, g_still ? " holding one pose" : "", kWidth, kHeight, stage.viewWidth, stage.viewHeight, pinned,
        kWarmUp);
    std::printf("  stage view paint cycle:   %.3f ms wall per frame over %d frames\n", stage.wallMs, g_measured);
    std::printf("  stage CPU per frame:      %.3f ms (all threads)\n", stage.cpuMs);
    // where it goes: the GUI thread (scene graph, GL calls, vertex work), the rasteriser's
    // threads, Qt's X event reader (woken by every server reply)
    std::printf("  stage CPU by thread:     ");
    for (const auto& t : stage.threadMs)
        if (t.second >= 0.0005)
            std::printf(" %s %.3f;", t.first.c_str(), t.second);
    std::printf(" ms (clock ticks)\n");
    if (measured) {
        std::printf("  osgviewer CPU per frame:  %.3f ms (all threads; the stage's scene files, same view)\n", refCpu);
        std::printf("  osgviewer CPU by pose:   ");
        for (std::size_t k = 0; k < perPose.size(); ++k)
            std::printf(" clip frame %zu: %.3f;", stage.poseFrames[k], perPose[k].cpuMs);
        std::printf(" ms\n");
        std::printf("  osgviewer wall per frame: %.3f ms\n", refWall);
        std::printf("  ratio stage / osgviewer:  %.3f CPU (goal <= 1.05)\n", stage.cpuMs / refCpu);
        std::printf(
            "  context switches / frame: stage %.1f, osgviewer %.1f (all threads)\n", stage.switches, refSwitches);
    } else {
        std::printf("  osgviewer:                not measured\n");
        std::printf("  context switches / frame: stage %.1f (all threads)\n", stage.switches);
    }
    std::printf("  draws: stage %zu, osgviewer %zu; vertices: stage %zu, osgviewer %zu\n", stage.content.draws,
        refContent.draws, stage.content.vertices, refContent.vertices);
    return 0;
}
