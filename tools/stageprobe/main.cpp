// stageprobe [--actors N --bvh FILE] [OUTPUT_DIR] - hosts the 3D stage in a 640x480
// widget. With --actors the player facade runs actors from the clip (actors_probe.cpp);
// otherwise: A worker thread
// writes actor 1's frames into the frame buffers at 120 Hz and pushes scene commands;
// a box whose update callback reads actor 1's latest frame follows the first three
// values. Paints advance by ticks. Writes:
//   home.png           the picture after the first ticks (home camera)
//   tick_10.png, tick_15.png
//   probe.txt          one line per screenshot: name, box x0 y0 x1 y1 (image pixels)
#include <cstring>
#include "common/usage/usage.h"
#include "platform/process/filesizelimit.h"
#include "tools/stageprobe/exposed.h"
#include "stage/frameexchange/actor_frame_manager.h"
#include "tools/stageprobe/actors_probe.h"
#include "stage/frameexchange/scene_cfg_share.h"
#include "stage/stageview/graphics_window_qt.h"
#include "stage/stageview/render_widget.h"
#include "stage/stageview/stage_view.h"

#include <osg/Geode>
#include <osg/MatrixTransform>
#include <osg/ShapeDrawable>
#include <osgViewer/View>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>
#include <QWidget>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using BVHTaskCommand::TaskCommand;
using FrameExchange::ActorFrameManager;

// The worker writes frames under this number and the box's callback reads them back under it, so
// both sides have to use the same constant.
constexpr unsigned kActor = 1;
// Sizes both the worker's frame and the callback's read buffer. It must stay at least 3, because
// both sides index the first three values directly.
constexpr std::size_t kFrameValues = 354;
constexpr float kBoxSize = 80.f;

// Reads actor 1's latest frame; the first three values place the node.
class FollowFrameCallback : public osg::NodeCallback {
public:
    // Moves the node only when the read succeeds and leaves a count of at least 3. Otherwise the
    // node keeps the matrix from the last good update. The cast is unchecked, so this callback may
    // be installed only on an osg::MatrixTransform, as makeProbeNode does.
    void operator()(osg::Node* node, osg::NodeVisitor* nv) override
    {
        float* dst = m_values.data();
        int index = 0;
        std::size_t count = m_values.size();
        FrameExchange::FrameRecord rec{};
        if (ActorFrameManager::Ins()->ReadActorFrameBufferData(kActor, &dst, index, count, &rec) && count >= 3)
            static_cast<osg::MatrixTransform*>(node)->setMatrix(
                osg::Matrix::translate(m_values[0], m_values[1], m_values[2]));
        // In OSG a node callback takes over the visit of its node, so without this call the update
        // traversal would stop here and not reach the children.
        traverse(node, nv);
    }

private:
    std::vector<float> m_values = std::vector<float>(kFrameValues);
};

// Command body that hangs a node under the character scene node. Execute uses that node without a
// null check, so it relies on Prepare having returned true first.
class AddNodeHandler : public BVHTaskCommand::ICmdExcDelegate {
public:
    explicit AddNodeHandler(osg::Node* node) : ICmdExcDelegate(1, 200), m_node(node) {}
    bool Prepare() override { return FrameExchange::SceneCfgShare::instance()->getCharacterSceneNode() != nullptr; }
    bool Execute() override { return FrameExchange::SceneCfgShare::instance()->getCharacterSceneNode()->addChild(m_node); }
    bool Finish() override { return true; }

private:
    // Counted reference: keeps the node alive for as long as the command body exists, even if the
    // caller drops its own pointer.
    osg::ref_ptr<osg::Node> m_node;
};

osg::ref_ptr<osg::MatrixTransform> makeProbeNode()
{
    // The box is centred on the node's origin, so it reaches 40 units to each side and the
    // translation set by the callback is the centre of the box.
    osg::ref_ptr<osg::MatrixTransform> mt = new osg::MatrixTransform;
    osg::ref_ptr<osg::ShapeDrawable> box = new osg::ShapeDrawable(new osg::Box(osg::Vec3(), kBoxSize));
    box->setColor(osg::Vec4(0.f, 0.f, 1.f, 1.f));
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(box);
    // With lighting off the box is drawn in its plain blue on each face, whatever lights the scene
    // has.
    geode->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    mt->addChild(geode);
    mt->setUpdateCallback(new FollowFrameCallback);
    mt->setNodeMask(1);
    return mt;
}

// Frames at 120 Hz; every twelfth frame a scene command that changes no picture.
class Worker {
public:
    void start()
    {
        m_thread = std::thread([this] { run(); });
    }
    // The flag is raised before the join, and run() tests it once per frame, so the join normally
    // lasts about one frame period. A second call does nothing more, since the thread is no longer
    // joinable.
    void stop()
    {
        m_stop.store(true);
        if (m_thread.joinable())
            m_thread.join();
    }
    long frames() const { return m_frames.load(); }
    // Waits until the worker has written at least n frames (bounded).
    bool waitForFrames(long n)
    {
        // The predicate is tested before the first wait, so a count already reached returns at
        // once. After 10 seconds without it the result is false.
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::seconds(10), [&] { return m_frames.load() >= n; });
    }

private:
    void run()
    {
        std::vector<float> frame(kFrameValues, 0.f);
        const FrameExchange::FrameRecord rec{2, 1, {0, 0, 0}};
        auto next = std::chrono::steady_clock::now();
        long n = 0;
        while (!m_stop.load()) {
            // x sweeps from -300 to 300 in steps of 3 and wraps: frame 200 gives 600 % 601 = 600,
            // so x = 300; frame 201 gives 603 % 601 = 2, so x = -298.
            frame[0] = -300.f + float((n * 3) % 601);
            frame[1] = 300.f;
            // Half the box's edge, so its lower face lies at z = 0.
            frame[2] = kBoxSize / 2;
            BVH_FRAME f{frame.size(), frame.data()};
            ActorFrameManager::Ins()->FlushFrameData(kActor, f, &rec);
            // At 120 frames a second this makes ten commands a second. The flag alternates: true
            // at n = 0, false at n = 12, true at n = 24.
            if (n % 12 == 0) {
                auto* cmd = new TaskCommand;
                StageView::StageViewQTIns::instance()->ChangeCenterOfMassShow((n / 12) % 2 == 0, cmd);
                // Set before the push, because a queued command can be run and ended by another
                // thread at any moment. After a successful push the worker must not touch cmd
                // again; if the push is refused, the worker still owns it and deletes it.
                cmd->setReleaseWhenEnded(true);
                if (!StageView::StageViewQTIns::instance()->pushPreFrameUpdateCmd(cmd))
                    delete cmd;
            }
            ++n;
            {
                // The count is stored under the mutex so that the change cannot fall between a
                // waiter's test of the predicate and its going to sleep, which would lose the
                // wake-up.
                std::lock_guard<std::mutex> lock(m_mutex);
                m_frames.store(n);
            }
            m_cv.notify_all();
            // The deadline advances from the previous deadline, not from the current time, so the
            // work done in a pass does not slow the rate. After a late pass sleep_until returns at
            // once until the schedule is caught up.
            next += std::chrono::microseconds(8333);
            std::this_thread::sleep_until(next);
        }
    }

    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_frames{0};
    std::mutex m_mutex;
    std::condition_variable m_cv;
};

using stageclip::waitExposed;

// The node's box in image pixels (origin top left) as the main camera saw it.
QRect projectedBox(osg::Node* node)
{
    osgViewer::View* view = FrameExchange::SceneCfgShare::instance()->getMainViewPtr();
    osg::Camera* cam = view->getCamera();
    // OSG multiplies row vectors from the left, so the order reads view, projection, window.
    const osg::Matrix toWindow =
        cam->getViewMatrix() * cam->getProjectionMatrix() * cam->getViewport()->computeWindowMatrix();
    // A transform's bound is given in its parent's coordinates and so already holds the node's
    // translation. The corners below enclose this sphere, so the result is somewhat larger than
    // the drawn box.
    const osg::BoundingSphere bs = node->getBound();
    const double r = bs.radius();
    // Starts inside out, so the first corner replaces all four limits.
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    for (int i = 0; i < 8; ++i) {
        // The three low bits of i choose the signs: i = 5 (binary 101) gives +r, -r, +r.
        const osg::Vec3d c = osg::Vec3d(bs.center()) +
                             osg::Vec3d((i & 1) ? r : -r, (i & 2) ? r : -r, (i & 4) ? r : -r);
        const osg::Vec3d w = c * toWindow;
        x0 = std::min(x0, w.x());
        x1 = std::max(x1, w.x());
        y0 = std::min(y0, w.y());
        y1 = std::max(y1, w.y());
    }
    const int height = int(cam->getViewport()->height());
    // Window y grows upwards and image y downwards, so the largest y becomes the top: with height
    // 480 and y1 = 300 the top is 480 - 1 - 300 = 179.
    return QRect(QPoint(int(x0), height - 1 - int(y1)), QPoint(int(x1), height - 1 - int(y0)));
}

}  // namespace

// Kept to the end of the process: closing the display unloads the GL driver, whose
// process-long allocations would then show up under an unknown module in leak reports.
QApplication* g_app = nullptr;

namespace {

const char* const kUsage = "usage: stageprobe [--actors N --bvh FILE] [OUTPUT_DIR]\n"
                           "Hosts the 3D stage in a 640x480 window and writes pictures of it into OUTPUT_DIR (default\n"
                           "./stageprobe-out): with --actors, N actors played from the clip FILE; otherwise one actor\n"
                           "fed by a worker thread at 120 Hz (home.png, tick_10.png, tick_15.png).\n";

}  // namespace

int main(int argc, char** argv)
{
    platform::ignoreFileSizeSignal();
    if (usage::printedOnRequest(argc, argv, kUsage))
        return 0;
    g_app = new QApplication(argc, argv);
    QString out = QDir::currentPath() + "/stageprobe-out";
    int actors = 0;
    QString bvh;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        // toInt gives 0 for text that is not a number, which selects the single-box run.
        if (arg == "--actors" && i + 1 < argc)
            actors = QString::fromLocal8Bit(argv[++i]).toInt();
        else if (arg == "--bvh" && i + 1 < argc)
            bvh = QString::fromLocal8Bit(argv[++i]);
        else
            out = arg;
    }
    if (!QDir().mkpath(out)) {
        std::fprintf(stderr, "stageprobe: cannot create %s\n", qPrintable(out));
        return 2;
    }

    QWidget host;
    host.setWindowTitle("stageprobe");
    host.resize(640, 480);
    host.show();
    if (!waitExposed(&host)) {
        std::fprintf(stderr, "stageprobe: window never exposed\n");
        return 3;
    }
    if (actors > 0) {
        const int status = runActorsProbe(host, out, actors, bvh);
        ActorFrameManager::ReleasIns();
        FrameExchange::SceneCfgShare::releaseIns();
        std::printf("stageprobe: %s, screenshots in %s\n", status ? "failed" : "done", qPrintable(out));
        return status;
    }
    StageView::StageViewQTIns* stage = StageView::StageViewQTIns::instance();
    if (!stage->initalRenderIns(&host)) {
        std::fprintf(stderr, "stageprobe: the stage did not start\n");
        return 4;
    }
    StageView::QTWidgetRenderSingleThread* render = stage->renderWidget();
    render->repaintTimer()->stop();  // ticks drive the paints
    waitExposed(render->mainGLWidget());
    QApplication::processEvents();

    osg::ref_ptr<osg::MatrixTransform> probe = makeProbeNode();
    // Lives on the stack and is not marked for release, so it has to outlast the stage's use of
    // it. Its end state is read after the loop.
    TaskCommand addProbe;
    addProbe.setCmdExcImp(new AddNodeHandler(probe.get()));
    stage->pushPreFrameUpdateCmd(&addProbe);

    Worker worker;
    worker.start();
    QFile boxes(out + "/probe.txt");
    if (!boxes.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return 5;
    QTextStream boxOut(&boxes);

    int status = 0;
    long seen = 0;
    // Of the sixteen ticks only 4, 10 and 15 save a picture; the rest just paint.
    for (int tick = 0; tick <= 15; ++tick) {
        // every tick sees at least two new frames
        if (!worker.waitForFrames(seen + 2)) {
            status = 6;
            break;
        }
        // Takes the real count, not seen + 2: if the worker has reached 9, the next tick waits for
        // 11.
        seen = worker.frames();
        QString name;
        if (tick == 4)
            name = "home.png";
        else if (tick == 10 || tick == 15)
            name = QString("tick_%1.png").arg(tick);
        if (name.isEmpty()) {
            render->paintCycle();
            continue;
        }
        const QImage img = render->grabFrame();
        if (img.isNull() || !img.save(out + "/" + name)) {
            status = 7;
            break;
        }
        // Measured right after the grab, before another paint can move the node, so the numbers
        // belong to the saved picture.
        const QRect b = projectedBox(probe.get());
        boxOut << name << ' ' << b.left() << ' ' << b.top() << ' ' << b.right() << ' ' << b.bottom() << '\n';
    }
    boxOut.flush();
    // The worker uses the stage and the frame manager through their singletons, so it must have
    // ended before they are released.
    worker.stop();
    // A command that never ended gives 8, but an earlier failure keeps its own code.
    if (!addProbe.getExecEndState())
        status = status ? status : 8;
    StageView::StageViewQTIns::releaseIns();
    ActorFrameManager::ReleasIns();
    FrameExchange::SceneCfgShare::releaseIns();
    std::printf("stageprobe: %s, screenshots in %s\n", status ? "failed" : "done", qPrintable(out));
    return status;
}
