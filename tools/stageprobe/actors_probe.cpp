/*
 * Drives the stage with the motion of a clip and records the outcome as pictures and as lines in
 * actors.txt. The main thread paints by hand through tick and reads the scene graph, while the
 * Feeder's thread hands motion frames to the manager and runs the calls posted to it. The steps
 * change something through the feeder, let frames and paints pass, then record. They build on
 * actor 7 and on the state earlier steps leave behind, so their order matters. Helpers turn scene
 * nodes into world points and window pixels for the records.
 */
#include "tools/stageprobe/actors_probe.h"

#include "external/playbackview/motreel_manager.h"
#include "stage/figurestage/characterization_manager.h"
#include "stage/figurestage/piecebatch.h"
#include "stage/frameexchange/actor_frame_manager.h"
#include "stage/frameexchange/scene_cfg_share.h"
#include "stage/stageview/graphics_window_qt.h"
#include "stage/stageview/render_widget.h"
#include "stage/stageview/stage_view.h"

#include <osg/ComputeBoundsVisitor>
#include <osg/Material>
#include <osgViewer/View>
#include <osgViewer/Viewer>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTextStream>
#include <QWidget>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include "tools/stageprobe/clipfile.h"

#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using FigureStage::CharacterizationManager;
using Motreel::MotreelManager;

using Clip = stageclip::ClipFile;

// Sends frames of the active actors at 120 Hz and runs posted calls on its own thread.
class Feeder {
public:
    // Keeps a reference, so the clip must outlive the feeder.
    explicit Feeder(const Clip& clip) : m_clip(clip) {}
    void start() { m_thread = std::thread([this] { run(); }); }
    void stop()
    {
        // The flag is read once per turn, so the join waits for the current turn to finish. This
        // has to happen before the feeder is destroyed, because destroying a joinable std::thread
        // ends the program.
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    // Runs fn on the worker and waits for it.
    void call(std::function<void()> fn)
    {
        // Each post takes the next number and waits until that many calls are done: the third post
        // waits for a done count of 3. After 20 seconds it returns even if fn has not finished,
        // without telling the caller. Calling it from the worker itself would block, since only
        // the worker can raise the count.
        std::unique_lock<std::mutex> lock(m_mutex);
        m_posted.push_back(std::move(fn));
        const long target = ++m_postedCount;
        m_cv.wait_for(lock, std::chrono::seconds(20), [&] { return m_doneCount >= target; });
    }
    void setActors(std::set<unsigned> ids)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_actors = std::move(ids);
    }
    // Stops the frames only; posted calls still run. The frame count stands still meanwhile, so
    // waitFrames for a later number would run to its limit.
    void setPaused(bool p) { m_paused = p; }
    void setGravity(BVH_POSITION g)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_gravity = g;
    }
    void setContacts(std::vector<BVH_STICKCONTACT> c)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_contacts = std::move(c);
    }
    void setSideways(float cmPerFrame) { m_sideways = cmPerFrame; }
    long refusedWrites() const { return m_refused; }
    long frames() const { return m_n; }
    // Waits for an absolute count, which is why callers pass frames() plus a few. It polls every 5
    // ms, up to 2000 times, so it gives up after about ten seconds and returns false.
    bool waitFrames(long n)
    {
        for (int i = 0; i < 2000 && m_n < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return m_n >= n;
    }

private:
    void run()
    {
        auto next = std::chrono::steady_clock::now();
        const FrameExchange::FrameRecord rec{m_clip.orderCode, 0, {0, 0, 0}};
        MotreelManager* mm = MotreelManager::Ins();
        float x = 0;
        while (!m_stop) {
            std::vector<std::function<void()>> todo;
            {
                // The posted calls are taken out under the lock but run without it. A posted call
                // may therefore use the setters, which lock the same non-recursive mutex; the
                // contacts step below does so.
                std::lock_guard<std::mutex> lock(m_mutex);
                todo.assign(m_posted.begin(), m_posted.end());
                m_posted.clear();
            }
            for (auto& fn : todo) {
                fn();
                // Counted only after fn has returned, so a caller released by this count sees the
                // finished effect of its call.
                std::lock_guard<std::mutex> lock(m_mutex);
                ++m_doneCount;
            }
            if (!todo.empty())
                m_cv.notify_all();
            std::set<unsigned> actors;
            BVH_POSITION g;
            std::vector<BVH_STICKCONTACT> contacts;
            {
                // Copies are taken so that the lock is not held while the manager works, and all
                // actors in one turn see the same settings.
                std::lock_guard<std::mutex> lock(m_mutex);
                actors = m_actors;
                g = m_gravity;
                contacts = m_contacts;
            }
            if (!m_paused) {
                // The shift adds up over the turns. Setting the speed back to 0 stops the drift
                // but leaves the actors where it took them.
                x += m_sideways;
                // The clip repeats: with 100 frames, count 250 plays frame 50. It needs at least
                // one frame. Paused turns do not advance the count, so the motion goes on where it
                // stopped.
                std::vector<float> v = m_clip.frames[std::size_t(m_n) % m_clip.frames.size()];
                for (unsigned id : actors) {
                    std::vector<float> f = v;
                    // Only the first value, the root's x, is changed. An actor other than 7 stands
                    // 80 further along x so that two actors do not cover each other.
                    f[0] += x + (id == 7 ? 0.f : 80.f);
                    BVH_FRAME frame{f.size(), f.data()};
                    // Counted per actor, so one turn with two active actors can add two.
                    if (!mm->FlushFrame(frame, id, const_cast<FrameExchange::FrameRecord*>(&rec)))
                        ++m_refused;
                    if (id == 7) {
                        mm->PutGravity(g, 7);
                        // An empty list makes no call at all, so emptying it does not by itself
                        // tell the manager that the contacts are gone.
                        if (!contacts.empty())
                            mm->StickContact(contacts.data(), contacts.size(), 7);
                    }
                }
                // Raised after the turn's writes, so whoever waits for a count knows those frames
                // have been offered to the manager.
                ++m_n;
            }
            // The deadline moves by a fixed step from the last deadline, not from now, so the rate
            // does not drift. After a long posted call the missed turns run back to back until the
            // schedule is caught up.
            next += std::chrono::microseconds(8333);
            std::this_thread::sleep_until(next);
        }
    }

    const Clip& m_clip;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_paused{false};
    std::atomic<float> m_sideways{0.f};
    std::atomic<long> m_n{0};
    std::atomic<long> m_refused{0};
    // Guards every member declared after the condition variable. The atomics above are read and
    // written without it.
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::function<void()>> m_posted;
    long m_postedCount = 0;
    long m_doneCount = 0;
    std::set<unsigned> m_actors;
    BVH_POSITION m_gravity{10, 20, 30};
    std::vector<BVH_STICKCONTACT> m_contacts;
};

osg::Matrixd toWindow()
{
    // OSG multiplies a point from the left, so the view applies first, then the projection, then
    // the viewport. The matrices are read anew on each call, so a moving camera is taken into
    // account.
    osg::Camera* cam = FrameExchange::SceneCfgShare::instance()->getMainViewPtr()->getCamera();
    return cam->getViewMatrix() * cam->getProjectionMatrix() * cam->getViewport()->computeWindowMatrix();
}

int viewHeight()
{
    return int(FrameExchange::SceneCfgShare::instance()->getMainViewPtr()->getCamera()->getViewport()->height());
}

// World position of a node's own origin (its matrix included).
// A world point in image pixels (origin top left).
QPointF project(const osg::Vec3d& p)
{
    const osg::Vec3d w = p * toWindow();
    // Window y grows upwards and image y downwards: in a view 600 high, window y 0 becomes image
    // row 599.
    return QPointF(w.x(), viewHeight() - 1 - w.y());
}

osg::Vec3d worldOf(osg::Node* n)
{
    // A node may be reachable through several parents; the first path is the one used. A null node
    // gives the origin.
    if (!n || n->getParentalNodePaths().empty())
        return osg::Vec3d();
    return osg::Vec3d() * osg::computeLocalToWorld(n->getParentalNodePaths()[0]);
}

const CommonTypeDef::SBvhActorInfo* actor(const std::string& key)
{
    const auto& actors = CharacterizationManager::instance()->actors();
    auto it = actors.find(key);
    // Null means the key is not registered. The loops below rely on this both to see an actor
    // arrive and to see it go.
    return it == actors.end() ? nullptr : &it->second;
}

bool shown(const std::string& key)
{
    const auto* a = actor(key);
    // The actor's root is read by child position: 0 is this switch, 1 the one for the centre of
    // mass, 2 the one for the contacts. A missing actor counts as not shown.
    auto* sw = a ? dynamic_cast<osg::Switch*>(a->root->getChild(0)) : nullptr;
    return sw && sw->getValue(0);
}

// Every node below `root` that `take` accepts.
void collect(osg::Node* root, const std::function<bool(osg::Node*)>& take, std::vector<osg::Node*>& into)
{
    // Depth first, parents before children, and the search goes on below an accepted node. The
    // callers' found.front() is thus the first match in that order.
    if (take(root))
        into.push_back(root);
    if (osg::Group* g = root->asGroup())
        for (unsigned i = 0; i < g->getNumChildren(); ++i)
            collect(g->getChild(i), take, into);
}

// Distance of the thigh piece's centre from the middle of hip and knee (cm).
double pieceOffset(const std::string& key)
{
    const auto* a = actor(key);
    if (!a)
        return 1e9;
    std::vector<osg::Node*> found;
    collect(
        a->root.get(), [](osg::Node* n) { return n->getName() == "Joint:LeftUpLeg&LeftLeg#Inner$"; }, found);
    if (found.empty())
        return 1e9;
    osg::Node* piece = found.front();
    osg::ComputeBoundsVisitor cbv;
    piece->accept(cbv);
    // The bounds visitor starts at the piece and already applies the piece's own matrix, so the
    // centre is in the parent's coordinates. Using the piece's own path here would apply that
    // matrix twice.
    const osg::Vec3d centre =
        osg::Vec3d(cbv.getBoundingBox().center()) * osg::computeLocalToWorld(piece->getParent(0)->getParentalNodePaths()[0]);
    const osg::Vec3d hipW = worldOf(a->joints.at("LeftUpLeg"));
    const osg::Vec3d kneeW = worldOf(a->joints.at("LeftLeg"));
    // With the hip at height 90 and the knee at 50 the middle is at 70; a centre one unit beside
    // that point gives 1.
    return (centre - (hipW + kneeW) * 0.5).length();
}

// The bone sticks in window pixels, two points a stick, where their geometry has them now.
std::vector<QPointF> stickSegments(const std::string& key)
{
    const auto* a = actor(key);
    std::vector<osg::Node*> found;
    if (a)
        collect(
            a->root.get(), [&](osg::Node* n) { return n->asGeode() && n->getName() == key + "#Sticks"; }, found);
    // Any missing link, from the actor down to its vertex array, ends in an empty list, so the
    // results then show no points.
    osg::Geode* sticks = found.empty() ? nullptr : found.front()->asGeode();
    const osg::Geometry* lines = sticks && sticks->getNumDrawables() ? sticks->getDrawable(0)->asGeometry() : nullptr;
    const auto* v = lines ? dynamic_cast<const osg::Vec3Array*>(lines->getVertexArray()) : nullptr;
    std::vector<QPointF> points;
    if (!v || sticks->getParentalNodePaths().empty())
        return points;
    const osg::Matrixd toWorld = osg::computeLocalToWorld(sticks->getParentalNodePaths()[0]);
    for (const osg::Vec3f& p : *v)
        points.push_back(project(osg::Vec3d(p) * toWorld));
    return points;
}

osg::Vec3d jointWorld(const std::string& key, const std::string& joint)
{
    const auto* a = actor(key);
    // An unknown joint gives the origin, so a caller that needs to tell the two apart has to check
    // the actor first.
    if (!a || !a->joints.count(joint))
        return osg::Vec3d();
    osg::Node* bone = a->joints.at(joint);
    osg::NodePathList paths = bone->getParentalNodePaths();
    return paths.empty() ? osg::Vec3d() : osg::Vec3d() * osg::computeLocalToWorld(paths[0]);
}

// The node alone, drawn off screen by a plain viewer (default head light, black clear)
// with the main camera's view and projection.
QImage plainShot(osg::Node* node)
{
    osg::Camera* main = FrameExchange::SceneCfgShare::instance()->getMainViewPtr()->getCamera();
    const int w = int(main->getViewport()->width()), h = int(main->getViewport()->height());
    osg::ref_ptr<osg::GraphicsContext::Traits> traits = new osg::GraphicsContext::Traits;
    traits->width = w;
    traits->height = h;
    traits->readDISPLAY();
    traits->pbuffer = true;
    // With a single buffer there is no back buffer, hence the front buffer for both drawing and
    // reading below.
    traits->doubleBuffer = false;
    traits->sharedContext = nullptr;
    osg::ref_ptr<osg::GraphicsContext> gc = osg::GraphicsContext::createGraphicsContext(traits.get());
    // Without a usable off-screen context the picture is null, which the caller records as status
    // 14.
    if (!gc || !gc->valid())
        return QImage();
    QImage result;
    {
        osgViewer::Viewer viewer;
        viewer.setThreadingModel(osgViewer::Viewer::SingleThreaded);
        osg::Camera* cam = viewer.getCamera();
        cam->setGraphicsContext(gc.get());
        cam->setViewport(0, 0, w, h);
        cam->setClearColor(osg::Vec4(0, 0, 0, 1));
        cam->setDrawBuffer(GL_FRONT);
        cam->setReadBuffer(GL_FRONT);
        cam->setProjectionMatrix(main->getProjectionMatrix());
        cam->setViewMatrix(main->getViewMatrix());
        // OSG would otherwise fit the near and far planes to this one node and alter the
        // projection copied from the main camera.
        cam->setComputeNearFarMode(osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR);
        osg::ref_ptr<osg::Image> image = new osg::Image;
        image->allocateImage(w, h, 1, GL_RGBA, GL_UNSIGNED_BYTE);
        // An attached image makes OSG read the colour buffer back into it during frame().
        cam->attach(osg::Camera::COLOR_BUFFER, image.get());
        viewer.setSceneData(node);
        viewer.realize();
        viewer.frame();
        // OpenGL delivers the bottom row first, so the picture is flipped to have its origin at
        // the top left.
        result = QImage(image->data(), w, h, QImage::Format_RGBA8888).mirrored();
        // The node belongs to the live scene as well, so it is detached from this viewer before
        // the viewer goes.
        viewer.setSceneData(nullptr);
    }
    // OSG has switched contexts without Qt knowing. This clears Qt's record of its current
    // context, so that Qt binds it anew when it next draws.
    if (QGLContext* ctx = const_cast<QGLContext*>(QGLContext::currentContext()))
        ctx->doneCurrent();
    return result;
}

}  // namespace

// Returns 10 for an unreadable clip, 11 when actors.txt cannot be opened, 12 when the manager does
// not start, 13 or 14 when a picture could not be taken or saved, and 0 otherwise. A failed
// picture does not stop the run. The second actor's part runs only with actors of 2 or more.
int runActorsProbe(QWidget& host, const QString& out, int actors, const QString& bvhPath)
{
    Clip clip;
    if (!stageclip::readClipFile(bvhPath.toStdString(), clip)) {
        std::fprintf(stderr, "stageprobe: cannot read the clip %s\n", qPrintable(bvhPath));
        return 10;
    }
    QFile file(out + "/actors.txt");
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return 11;
    QTextStream res(&file);
    MotreelManager* mm = MotreelManager::Ins();
    const bool init = mm->InitalMotreelManager(&host, QCoreApplication::applicationDirPath().toStdString());
    res << "init " << int(init) << '\n';
    if (!init) {
        res.flush();
        MotreelManager::ReleaseIns();
        return 12;
    }
    StageView::QTWidgetRenderSingleThread* render = StageView::StageViewQTIns::instance()->renderWidget();
    render->repaintTimer()->stop();  // ticks drive the paints
    // The window handle can still be null at first, and grabbing from the screen needs an exposed
    // window. The wait ends after 200 rounds, about two seconds.
    for (int i = 0; i < 200 && !(render->mainGLWidget()->windowHandle() &&
                                 render->mainGLWidget()->windowHandle()->isExposed());
         ++i) {
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    QApplication::processEvents();
    int status = 0;
    // One paint, then the pending events, then a short rest. It does not wait for the feeder, so
    // steps that need new motion call waitFrames first.
    auto tick = [&](int n = 1) {
        for (int i = 0; i < n; ++i) {
            render->paintCycle();
            QApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    auto shot = [&](const QString& name) {
        // while drawing is paused no new frame comes: take what the screen shows
        const QImage img = render->renderEnabled()
                               ? render->grabFrame()
                               : QGuiApplication::primaryScreen()->grabWindow(render->mainGLWidget()->winId()).toImage();
        if (img.isNull() || !img.save(out + "/" + name))
            status = status ? status : 13;
    };
    auto box = [&](const std::string& key) {
        const auto* a = actor(key);
        const osg::Vec3d hips = jointWorld(key, "Hips");
        (void)a;
        const QPointF c = project(hips);
        // A rough frame around the figure, from 90 above the hips to 95 below along z. Measuring
        // it in projected pixels lets it follow the view's scale: a height of 200 gives a width of
        // 140, centred on the hips.
        const QPointF top = project(hips + osg::Vec3d(0, 0, 90));
        const QPointF bottom = project(hips - osg::Vec3d(0, 0, 95));
        const double h = std::fabs(bottom.y() - top.y());
        return QRectF(c.x() - h * 0.35, top.y(), h * 0.7, h).toRect();
    };
    auto writeBox = [&](const QString& name, const QRect& b) {
        // QRect's right and bottom are the last pixels inside: left 10 with width 140 gives right
        // 149.
        res << name << ' ' << b.left() << ' ' << b.top() << ' ' << b.right() << ' ' << b.bottom() << '\n';
    };

    // Taken before the feeder exists, so this picture shows the stage without an actor.
    tick(4);
    shot("empty.png");

    Feeder feeder(clip);
    // Paused from the start, so the actor can be built and measured in its rest pose before a
    // frame moves it.
    feeder.setPaused(true);
    feeder.setActors({7});
    feeder.start();
    feeder.call([&] {
        mm->RequireActorsCount(1);
        mm->BuildBvhHierarchy(clip.text.c_str(), 7, "Alice");
    });
    int ticks = 0;
    while (!actor("7") && ticks < 10) {
        tick();
        ++ticks;
    }
    res << "rest_piece_offset " << pieceOffset("7") << '\n';
    feeder.setPaused(false);
    int showTicks = 0;
    // Each round lets two new frames through before it paints, so a round in which the actor stays
    // hidden is not for want of data. The sum written below is at most 20, ten from each loop.
    while (!shown("7") && showTicks < 10) {
        feeder.waitFrames(feeder.frames() + 2);
        tick();
        ++showTicks;
    }
    res << "ticks_to_show " << ticks + showTicks << '\n';
    tick(2);
    shot("actor_a.png");
    writeBox("actor_a.png", box("7"));
    {
        // The plain viewer's frame() also runs an update pass over the actor, so the supply of new
        // poses is stopped while it draws.
        feeder.setPaused(true);
        const QImage plain = plainShot(actor("7")->root.get());
        if (plain.isNull() || !plain.save(out + "/plain_a.png"))
            status = status ? status : 14;
        feeder.setPaused(false);
    }
    for (int i = 0; i < 5; ++i) {
        feeder.waitFrames(feeder.frames() + 2);
        tick();
    }
    shot("actor_b.png");
    writeBox("actor_b.png", box("7"));
    // Up to 100 rounds for 30 applied frames. The actor is looked up anew each time and may be
    // missing, in which case 0 is written.
    for (int i = 0; i < 100 && actor("7") && actor("7")->animation->appliedFrames() < 30; ++i) {
        feeder.waitFrames(feeder.frames() + 2);
        tick();
    }
    res << "applied_frames " << (actor("7") ? actor("7")->animation->appliedFrames() : 0) << '\n';
    res << "motion_piece_offset " << pieceOffset("7") << '\n';
    {
        // the bone sticks alone, the merged pieces left out of one picture, where the joints
        // are after the motion
        feeder.setPaused(true);
        std::vector<osg::Node*> batches;
        collect(
            actor("7")->root.get(), [](osg::Node* n) { return dynamic_cast<FigureStage::PieceBatch*>(n); }, batches);
        // A node mask of 0 takes the node out of every traversal without changing the graph. The
        // same pointers serve to restore the mask and to query the batches below, which works
        // because actor 7 stays for the whole block.
        for (osg::Node* b : batches)
            b->setNodeMask(0);
        tick();
        shot("sticks.png");
        res << "stick_segments";
        // Four numbers a stick: x and y of one end, then of the other.
        for (const QPointF& p : stickSegments("7"))
            res << ' ' << p.x() << ' ' << p.y();
        res << '\n';
        for (osg::Node* b : batches)
            b->setNodeMask(~0u);
        // the pieces as the shader moves and lights them, and as the CPU moves them for the
        // fixed pipeline: the same picture
        tick();
        shot("pieces_gpu.png");
        // Written next to the total, so that all batches on the GPU show as two equal numbers.
        auto onGpu = [&] {
            int n = 0;
            for (osg::Node* b : batches)
                n += static_cast<FigureStage::PieceBatch*>(b)->movedOnGpu() ? 1 : 0;
            return n;
        };
        res << "pieces_on_gpu " << onGpu() << ' ' << batches.size() << '\n';
        // A static switch, not one for a single batch, so it has to be turned back on before later
        // steps. The feeder stays paused throughout, which keeps the pose the same for both
        // pictures.
        FigureStage::PieceBatch::allowGpu(false);
        tick();
        shot("pieces_cpu.png");
        res << "pieces_on_gpu_when_refused " << onGpu() << '\n';
        FigureStage::PieceBatch::allowGpu(true);
        tick();
        feeder.setPaused(false);
    }

    // labels
    auto headPoint = [&](const std::string& key) { return project(jointWorld(key, "Head")); };
    shot("one.png");
    QPointF h7 = headPoint("7");
    res << "head_one " << h7.x() << ' ' << h7.y() << '\n';
    if (actors >= 2) {
        // Frames for actor 8 may start before it is built, so motion is ready as soon as it
        // exists. Actor 7's head is measured again afterwards to show where it is with a second
        // actor present.
        feeder.setActors({7, 8});
        feeder.call([&] { mm->BuildBvhHierarchy(clip.text.c_str(), 8, "Bob"); });
        for (int i = 0; i < 400 && !shown("8"); ++i) {
            feeder.waitFrames(feeder.frames() + 2);
            tick();
        }
        tick(2);
        shot("two.png");
        h7 = headPoint("7");
        const QPointF h8 = headPoint("8");
        res << "head_two " << h7.x() << ' ' << h7.y() << ' ' << h8.x() << ' ' << h8.y() << '\n';
        // The order matters: the worker reads the set of actors after running the posted calls, so
        // the turn that removes actor 8 already sends frames for 7 alone.
        feeder.setActors({7});
        feeder.call([&] { mm->RemoveActorById(8); });
        for (int i = 0; i < 400 && actor("8"); ++i)
            tick();
        tick(2);
        shot("removed8.png");
        h7 = headPoint("7");
        res << "head_removed " << h7.x() << ' ' << h7.y() << '\n';
    }

    // centre of mass
    {
        const auto* a = actor("7");
        auto* gravity = dynamic_cast<osg::Switch*>(a->root->getChild(1));
        auto* ball = dynamic_cast<osg::MatrixTransform*>(gravity->getChild(0));
        auto* disc = dynamic_cast<osg::MatrixTransform*>(gravity->getChild(1));
        tick(2);
        // These are the nodes' own matrices, relative to their parents. The pixel below goes
        // through worldOf and so includes the parents.
        const osg::Vec3d b = ball->getMatrix().getTrans(), d = disc->getMatrix().getTrans();
        res << "com_ball " << b.x() << ' ' << b.y() << ' ' << b.z() << '\n';
        res << "com_disc " << d.x() << ' ' << d.y() << ' ' << d.z() << '\n';
        const QPointF p = project(worldOf(ball));
        res << "com_pixel " << p.x() << ' ' << p.y() << '\n';
        shot("com_on.png");
        feeder.call([&] { mm->ChangeCenterOfMessVisible(false, ""); });
        tick(3);
        res << "com_hidden " << int(!gravity->getValue(0)) << '\n';
        shot("com_off.png");
        feeder.call([&] { mm->ChangeCenterOfMessVisible(true, ""); });
        tick(2);
    }

    // contacts
    {
        auto* contacts = dynamic_cast<osg::Switch*>(actor("7")->root->getChild(2));
        auto colour = [&](unsigned i) {
            auto* mt = dynamic_cast<osg::MatrixTransform*>(contacts->getChild(i));
            auto* d = mt->getChild(0)->asGeode()->getDrawable(0);
            // The colour is read from the material on the first drawable below the marker's
            // transform, so a change in how markers are built has to be followed here.
            auto* m = dynamic_cast<osg::Material*>(d->getStateSet()->getAttribute(osg::StateAttribute::MATERIAL));
            const osg::Vec4 c = m->getDiffuse(osg::Material::FRONT);
            return QString("%1 %2 %3").arg(c.r()).arg(c.g()).arg(c.b());
        };
        BVH_STICKCONTACT in{0.1f, 0.2f, 0.3f, 1, {0, 0, 0}};
        BVH_STICKCONTACT other{-0.3f, 0.1f, 0.2f, 0, {0, 0, 0}};
        feeder.setContacts({in, other});
        tick(3);
        const osg::Vec3d m0 = dynamic_cast<osg::MatrixTransform*>(contacts->getChild(0))->getMatrix().getTrans();
        res << "contact_count " << contacts->getNumChildren() << '\n';
        res << "contact_pos " << m0.x() << ' ' << m0.y() << ' ' << m0.z() << '\n';
        res << "contact_in " << colour(0) << '\n';
        // Only this flag changes between the two readings, so a difference between contact_in and
        // contact_out comes from it.
        in.inContact = 0;
        feeder.setContacts({in, other});
        tick(3);
        res << "contact_out " << colour(0) << '\n';
        feeder.setContacts({in, other, in});
        tick(3);
        res << "contact_count3 " << contacts->getNumChildren() << '\n';
        // Both happen in one posted call, before that turn reads the contacts, so the worker
        // cannot send the old list again after the buffer has been deleted.
        feeder.call([&] {
            feeder.setContacts({});
            FrameExchange::ActorFrameManager::Ins()->DelActorBuffer(7);
        });
        tick(3);
        // Either outcome counts as hidden: no markers left, or the first one switched off. The
        // count is tested first so that getValue is not asked about a child that does not exist.
        res << "contact_hidden " << int(contacts->getNumChildren() == 0 || !contacts->getValue(0)) << '\n';
    }

    // pause and resume
    {
        // The feeder keeps running here on purpose, as its refused writes are what is counted. The
        // baseline is taken after the call, so earlier refusals do not enter the result.
        feeder.call([&] { mm->DisableRenderAndDataBufferFlush(); });
        const long refused = feeder.refusedWrites();
        // the last frame drawn before may still be on its way to the screen
        QImage settled;
        for (int i = 0; i < 50; ++i) {
            tick();
            const QImage now = QGuiApplication::primaryScreen()->grabWindow(render->mainGLWidget()->winId()).toImage();
            // Two equal grabs in a row mean that the screen has settled. Otherwise the first
            // picture might still show an older frame and differ from the second for that reason
            // alone.
            if (!settled.isNull() && now == settled)
                break;
            settled = now;
        }
        shot("disabled_a.png");
        // At least ten more turns are offered between the two pictures; if drawing really rests,
        // they look alike.
        feeder.waitFrames(feeder.frames() + 10);
        tick(3);
        shot("disabled_b.png");
        res << "refused_writes " << (feeder.refusedWrites() - refused) << '\n';
        feeder.call([&] { mm->EnableRenderAndDataBufferFlush(); });
        feeder.waitFrames(feeder.frames() + 10);
        tick(5);
        shot("enabled.png");
    }

    // camera trace: the root moves sideways along x
    {
        feeder.call([&] { mm->setCameraTraceState(true, "7"); });
        feeder.setSideways(2.f);
        tick(3);
        double worst = 0;
        const QPointF first = project(jointWorld("7", "Hips"));
        for (int i = 0; i < 30; ++i) {
            feeder.waitFrames(feeder.frames() + 1);
            tick();
            const QPointF p = project(jointWorld("7", "Hips"));
            // Keeps the largest distance from the first position rather than the last one, so a
            // camera that lags and then catches up still shows in the number.
            worst = std::max(worst, std::hypot(p.x() - first.x(), p.y() - first.y()));
        }
        res << "trace_on_max_px " << worst << '\n';
        feeder.call([&] { mm->setCameraTraceState(false, "7"); });
        tick(3);
        const QPointF start = project(jointWorld("7", "Hips"));
        // The same drift without tracing: 30 rounds of at least one new frame each move the root
        // 60 or more along x, on top of the clip's own motion, and this should show on screen.
        for (int i = 0; i < 30; ++i) {
            feeder.waitFrames(feeder.frames() + 1);
            tick();
        }
        const QPointF end = project(jointWorld("7", "Hips"));
        res << "trace_off_px " << std::hypot(end.x() - start.x(), end.y() - start.y()) << '\n';
        // The actor stays where the drift took it; only the drift ends. The camera's offset is
        // then reset for the pictures that follow.
        feeder.setSideways(0.f);
        feeder.call([&] { mm->ResetCameraTraceOffset(); });
        tick(2);
    }

    // everything leaves
    feeder.setActors({});
    feeder.call([&] { mm->RequireActorsCount(0); });
    // Actors leave the registry while the main thread ticks, so their number is awaited, for up to
    // 400 ticks, and then written whatever it is.
    for (int i = 0; i < 400 && !CharacterizationManager::instance()->actors().empty(); ++i)
        tick();
    res << "registry_after_clear " << CharacterizationManager::instance()->actors().size() << '\n';
    tick(3);
    shot("cleared.png");
    // The worker uses the manager on every turn, so it has to be joined before the manager is
    // released.
    feeder.stop();
    res.flush();
    MotreelManager::ReleaseIns();
    return status;
}
