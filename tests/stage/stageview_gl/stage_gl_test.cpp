#include "host_widget.h"

#include "external/glstatekit/glstatekit.h"
#include "external/glstatekit/internal/state_writer.h"
#include "stage/frameexchange/actor_frame_manager.h"
#include "stage/frameexchange/scene_cfg_share.h"
#include "stage/stageview/graphics_window_qt.h"
#include "stage/stageview/render_widget.h"
#include "stage/stageview/stage_scene.h"
#include "stage/stageview/stage_view.h"

#include <osg/Geometry>
#include <osgDB/ReadFile>
#include <osgGA/EventQueue>
#include <osgGA/OrbitManipulator>
#include <osgViewer/View>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace StageView;
using BVHTaskCommand::TaskCommand;
using FrameExchange::SceneCfgShare;

QApplication* ensureApp()
{
    static int argc = 1;
    static char name[] = "stageview_gl_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return app;
}

using Log = std::vector<std::string>;

class LogHandler : public BVHTaskCommand::ICmdExcDelegate {
public:
    LogHandler(Log& log, std::string name) : ICmdExcDelegate(1, 100), m_log(log), m_name(std::move(name)) {}
    bool Prepare() override { return true; }
    bool Execute() override { m_log.push_back(m_name); return true; }
    bool Finish() override { return true; }

private:
    Log& m_log;
    std::string m_name;
};

struct DrawMark : public osg::Camera::DrawCallback {
    explicit DrawMark(Log& log) : log(log) {}
    void operator()(osg::RenderInfo&) const override { log.push_back("draw"); }
    Log& log;
};

// Sees user events after the command route and notes whether they were handled.
struct UserEventSpy : public osgGA::GUIEventHandler {
    using osgGA::GUIEventHandler::handle;
    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter&) override
    {
        if (ea.getEventType() == osgGA::GUIEventAdapter::USER)
            handled.push_back(ea.getHandled());
        return false;
    }
    std::vector<bool> handled;
};

struct Rgb {
    int r, g, b;
};

bool near(const QImage& img, int x, int y, Rgb c, int tol = 3)
{
    const QColor p = img.pixelColor(x, y);
    return std::abs(p.red() - c.r) <= tol && std::abs(p.green() - c.g) <= tol && std::abs(p.blue() - c.b) <= tol;
}

bool rowsHold(const QImage& img, int y0, int y1, Rgb c)
{
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < img.width(); ++x)
            if (near(img, x, y, c))
                return true;
    return false;
}

bool rowsAll(const QImage& img, int y0, int y1, Rgb c)
{
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < img.width(); ++x)
            if (!near(img, x, y, c))
                return false;
    return true;
}

// Screenshots for people to look at.
QString outDir()
{
    const QString dir = QString(VS_BINARY_DIR) + "/test-output/stageview_gl";
    QDir().mkpath(dir);
    return dir;
}

const Rgb kRed{255, 0, 0};
const Rgb kLight{128, 128, 128};
const Rgb kDark{102, 102, 102};
const Rgb kSky{26, 26, 26};
const Rgb kBar{32, 35, 41};
const Rgb kHotBar{64, 70, 82};
// Found with the filtered checker (about 2; a checker drawn without filtering gives 150 or more)
const double kGrazingBandVariance = 12.0;

class StageGl : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureApp();
        host = std::make_unique<HostWidget>();
        host->resize(640, 480);
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get(), 10000));
        stage = StageViewQTIns::instance();
    }
    void TearDown() override
    {
        StageViewQTIns::releaseIns();
        host.reset();
        SceneCfgShare::releaseIns();
        // the toggles outlive the stage, and the next stage is built as they stand
        GlStateKit::StateWriter::setGroundVisible(true);
        GlStateKit::StateWriter::setShadowVisible(false);
        GlStateKit::StateWriter::setOriginMarkerVisible(true);
    }
    void start()
    {
        ASSERT_TRUE(stage->initalRenderIns(host.get()));
        render()->repaintTimer()->stop();  // paints come from the test's ticks only
        ASSERT_TRUE(QTest::qWaitForWindowExposed(render()->mainGLWidget(), 10000));
        QApplication::processEvents();
    }
    QTWidgetRenderSingleThread* render() const { return stage->renderWidget(); }
    osgViewer::View* mainView() const { return SceneCfgShare::instance()->getMainViewPtr(); }
    void tick() { render()->paintCycle(); }
    QImage shot() { return render()->grabFrame().convertToFormat(QImage::Format_RGB32); }
    TaskCommand* command(Log& log, const std::string& name)
    {
        commands.push_back(std::make_unique<TaskCommand>());
        commands.back()->setCmdExcImp(new LogHandler(log, name));
        return commands.back().get();
    }
    void runCommand(bool (StageViewQTIns::*attach)(bool, TaskCommand*), bool value)
    {
        TaskCommand cmd;
        (stage->*attach)(value, &cmd);
        stage->pushPreFrameUpdateCmd(&cmd);
        tick();
        ASSERT_TRUE(cmd.getExecEndState());
    }

    std::unique_ptr<HostWidget> host;
    StageViewQTIns* stage = nullptr;
    std::vector<std::unique_ptr<TaskCommand>> commands;
};

TEST_F(StageGl, CommandsRunOnePerPaintBeforeTheFrame)
{
    Log log;
    TaskCommand* early = command(log, "early");
    EXPECT_FALSE(stage->pushPreFrameUpdateCmd(early));
    start();
    QTWidgetRenderSingleThread* widget = render();
    EXPECT_TRUE(stage->initalRenderIns(host.get()));
    EXPECT_EQ(render(), widget);
    mainView()->getCamera()->setFinalDrawCallback(new DrawMark(log));
    tick();
    log.clear();

    for (const char* n : {"c1", "c2", "c3"})
        ASSERT_TRUE(stage->pushPreFrameUpdateCmd(command(log, n)));
    for (int i = 0; i < 4; ++i)
        tick();
    EXPECT_EQ(log, (Log{"c1", "draw", "c2", "draw", "c3", "draw", "draw"}));
    EXPECT_TRUE(commands[1]->getExecEndState());
    EXPECT_FALSE(early->getExecEndState());

    // paused: pushes pile up, nothing runs or draws
    log.clear();
    EXPECT_TRUE(stage->DisableRenderUpdate());
    ASSERT_TRUE(stage->pushPreFrameUpdateCmd(command(log, "paused")));
    tick();
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(stage->EnableRenderUpdate());
    tick();
    EXPECT_EQ(log, (Log{"paused", "draw"}));

    // a push from another thread while the paint waits on the empty queue
    log.clear();
    render()->setCommandWaitMs(60000);
    TaskCommand* late = command(log, "late");
    std::thread pusher([&] {
        for (int i = 0; i < 100000 && !render()->commandQueue().waiting(); ++i)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        stage->pushPreFrameUpdateCmd(late);
    });
    tick();
    pusher.join();
    render()->setCommandWaitMs(1);
    EXPECT_EQ(log, (Log{"late", "draw"}));

    // user events: one carrying a command runs it in the event traversal
    log.clear();
    osg::ref_ptr<UserEventSpy> spy = new UserEventSpy;
    mainView()->addEventHandler(spy);
    TaskCommand* viaEvent = command(log, "event");
    mainView()->getEventQueue()->userEvent(new BVHTaskCommand::RenderMsg(viaEvent));
    mainView()->getEventQueue()->userEvent(new osg::Referenced);
    tick();
    EXPECT_EQ(log, (Log{"event", "draw"}));
    EXPECT_TRUE(viaEvent->getExecEndState());
    EXPECT_EQ(spy->handled, (std::vector<bool>{true, false}));

    // release drops what is queued: unrun, and the stage's own command freed
    log.clear();
    TaskCommand* dropped = command(log, "dropped");
    stage->pushPreFrameUpdateCmd(dropped);
    EXPECT_TRUE(stage->ViewResize());
    StageViewQTIns::releaseIns();
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(dropped->getExecEndState());
    stage = StageViewQTIns::instance();
    EXPECT_FALSE(stage->pushPreFrameUpdateCmd(dropped));
}

TEST_F(StageGl, SceneTogglesShowOnScreen)
{
    start();
    QImage img = shot();
    ASSERT_FALSE(img.isNull());
    const int cx = img.width() / 2, cy = img.height() / 2;
    const int h = img.height();
    EXPECT_TRUE(near(img, cx, cy, kRed)) << img.pixelColor(cx, cy).name().toStdString();
    EXPECT_TRUE(rowsHold(img, h - 100, h, kLight));
    EXPECT_TRUE(rowsHold(img, h - 100, h, kDark));
    EXPECT_TRUE(rowsAll(img, 0, 15, kSky));
    img.save(outDir() + "/home.png");

    auto* state = GlStateKit::GlStateKitManager::instance();
    runCommand(&StageViewQTIns::ChangeGroundVisible, false);
    img = shot();
    EXPECT_FALSE(state->getGroundVisible());
    EXPECT_FALSE(rowsHold(img, h - 100, h, kLight));
    EXPECT_FALSE(rowsHold(img, h - 100, h, kDark));
    EXPECT_TRUE(near(img, cx, cy, kRed));

    runCommand(&StageViewQTIns::ChangeOriginMarkerVisible, false);
    img = shot();
    EXPECT_FALSE(state->getOriginMarkerVisible());
    EXPECT_FALSE(near(img, cx, cy, kRed));

    runCommand(&StageViewQTIns::ChangeGroundVisible, true);
    runCommand(&StageViewQTIns::ChangeOriginMarkerVisible, true);
    img = shot();
    EXPECT_TRUE(state->getGroundVisible());
    EXPECT_TRUE(state->getOriginMarkerVisible());
    EXPECT_TRUE(near(img, cx, cy, kRed));
    EXPECT_TRUE(rowsHold(img, h - 100, h, kLight));

    // shadows on and off again draw without trouble; with shadows the flat marker, which
    // casts too, darkens itself somewhat but stays plainly red
    runCommand(&StageViewQTIns::ChangeShadowVisible, true);
    img = shot();
    const QColor marker = img.pixelColor(cx, cy);
    EXPECT_GE(marker.red(), 120) << marker.name().toStdString();
    EXPECT_LE(marker.green(), 3);
    EXPECT_LE(marker.blue(), 3);
    img.save(outDir() + "/shadows.png");
    EXPECT_TRUE(rowsHold(img, h - 100, h, kLight));
    // with nothing left to cast a shadow the ground still shows, not a black stage
    runCommand(&StageViewQTIns::ChangeOriginMarkerVisible, false);
    img = shot();
    img.save(outDir() + "/shadows_no_caster.png");
    EXPECT_TRUE(rowsHold(img, h - 100, h, kLight));
    EXPECT_TRUE(rowsHold(img, h - 100, h, kDark));
    runCommand(&StageViewQTIns::ChangeOriginMarkerVisible, true);
    runCommand(&StageViewQTIns::ChangeShadowVisible, false);
    img = shot();
    EXPECT_TRUE(near(img, cx, cy, kRed));
}

// Where a point of the scene lands in a shot of the main view (pixel column, row).
QPoint onScreen(osgViewer::View* view, const osg::Vec3d& world)
{
    const osg::Camera* camera = view->getCamera();
    const osg::Matrixd toWindow =
        camera->getViewMatrix() * camera->getProjectionMatrix() * camera->getViewport()->computeWindowMatrix();
    const osg::Vec3d w = world * toWindow;
    return QPoint(int(std::lround(w.x())), int(std::lround(camera->getViewport()->height() - w.y())));
}

// Grey level statistics of a band of rows.
double bandVariance(const QImage& img, int y0, int y1)
{
    double sum = 0, sum2 = 0;
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < img.width(); ++x) {
            const double g = qGray(img.pixel(x, y));
            sum += g;
            sum2 += g * g;
            ++n;
        }
    const double mean = sum / n;
    return sum2 / n - mean * mean;
}

// From above the ground is a checkerboard of 100-unit cells: the two greys alternate from
// cell to cell in both directions (cell [100a, 100a + 100) x [100b, 100b + 100) is light
// when a + b is even).
TEST_F(StageGl, GroundFromAboveIsACheckerboardOfHundredUnitCells)
{
    start();
    runCommand(&StageViewQTIns::ChangeOriginMarkerVisible, false);
    auto* manipulator = dynamic_cast<osgGA::OrbitManipulator*>(mainView()->getCameraManipulator());
    ASSERT_NE(manipulator, nullptr);
    manipulator->setTransformation(osg::Vec3d(30, 20, 3000), osg::Vec3d(30, 20, 0), osg::Vec3d(0, 1, 0));
    tick();
    const QImage img = shot();
    img.save(outDir() + "/ground_from_above.png");
    int checked = 0;
    for (int a = -6; a <= 5; ++a)
        for (int b = -4; b <= 4; ++b) {
            const QPoint p = onScreen(mainView(), osg::Vec3d(100.0 * a + 50.0, 100.0 * b + 50.0, 0.0));
            if (!img.rect().adjusted(4, 4, -4, -4).contains(p))
                continue;
            const bool light = ((a + b) % 2 + 2) % 2 == 0;
            EXPECT_TRUE(near(img, p.x(), p.y(), light ? kLight : kDark))
                << "cell " << a << ", " << b << " at " << p.x() << ", " << p.y() << ": "
                << img.pixelColor(p).name().toStdString();
            ++checked;
        }
    EXPECT_GE(checked, 60);
    // neighbouring points inside one cell have one colour: no diagonal split of a cell
    const QPoint c0 = onScreen(mainView(), osg::Vec3d(110, 110, 0)), c1 = onScreen(mainView(), osg::Vec3d(190, 190, 0));
    const QPoint c2 = onScreen(mainView(), osg::Vec3d(110, 190, 0)), c3 = onScreen(mainView(), osg::Vec3d(190, 110, 0));
    for (const QPoint& p : {c0, c1, c2, c3})
        EXPECT_TRUE(near(img, p.x(), p.y(), kLight)) << p.x() << ", " << p.y();
}

// Seen at a grazing angle the far cells, smaller than a pixel, fade into one grey: the
// band of ground just below its far edge holds no stripes or beats.
TEST_F(StageGl, GroundAtAGrazingAngleShowsNoStripes)
{
    start();
    runCommand(&StageViewQTIns::ChangeOriginMarkerVisible, false);
    auto* manipulator = dynamic_cast<osgGA::OrbitManipulator*>(mainView()->getCameraManipulator());
    ASSERT_NE(manipulator, nullptr);
    manipulator->setTransformation(osg::Vec3d(0, -4000, 120), osg::Vec3d(0, 5000, 0), osg::Vec3d(0, 0, 1));
    tick();
    const QImage img = shot();
    img.save(outDir() + "/ground_grazing.png");
    // the far edge of the ground, then 12 rows below it, where cells are less than a pixel deep
    const int edge = onScreen(mainView(), osg::Vec3d(0, 5000, 0)).y();
    ASSERT_GT(edge, 5);
    ASSERT_LT(edge + 30, img.height());
    const double variance = bandVariance(img, edge + 2, edge + 14);
    std::printf("grazing band variance %.2f\n", variance);
    EXPECT_LT(variance, kGrazingBandVariance);
}

// Paints until nothing is due any more (the first frames take the start-up events). Each
// round first takes in what the window server and the event queue still have on their way
// (a late expose or resize, the deferred first paint): settled is a round in which nothing
// was painted and nothing is due.
bool settle(QTWidgetRenderSingleThread* r)
{
    for (int i = 0; i < 10; ++i) {
        const std::uint64_t painted = r->paintedFrames();
        QGuiApplication::sync();
        QApplication::processEvents();
        QApplication::sendPostedEvents();
        const bool due = r->frameDue();
        if (!due && r->paintedFrames() == painted)
            return true;
        if (due)
            r->paintCycle();
    }
    return false;
}

// With nothing changing no frame is due; each kind of change makes one due, and the frame
// drawn for it settles the stage again.
TEST_F(StageGl, AnIdleStageDrawsOnlyWhenSomethingChanged)
{
    start();
    ASSERT_TRUE(settle(render()));

    Log log;
    stage->pushPreFrameUpdateCmd(command(log, "cmd"));
    EXPECT_TRUE(render()->frameDue()) << "a queued command";
    ASSERT_TRUE(settle(render()));

    const float values[6] = {0, 0, 0, 0, 0, 0};
    BVH_FRAME f{6, const_cast<float*>(values)};
    const FrameExchange::FrameRecord rec{1, 0, {0, 0, 0}};
    ASSERT_TRUE(FrameExchange::ActorFrameManager::Ins()->FlushFrameData(3, f, &rec));
    EXPECT_TRUE(render()->frameDue()) << "a new actor frame";
    ASSERT_TRUE(settle(render()));

    QMouseEvent move(QEvent::MouseMove, QPointF(200, 150), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(render()->mainGLWidget(), &move);
    EXPECT_TRUE(render()->frameDue()) << "a mouse move";
    ASSERT_TRUE(settle(render()));

    render()->requestPaint();
    EXPECT_TRUE(render()->frameDue()) << "a paint asked for";
    ASSERT_TRUE(settle(render()));

    host->resize(600, 450);
    QApplication::processEvents();
    EXPECT_TRUE(render()->frameDue()) << "a new size";
    ASSERT_TRUE(settle(render()));
    FrameExchange::ActorFrameManager::ReleasIns();
}

// The repaint timer still drives every change: idle ticks draw nothing, a change is drawn
// at the next tick.
TEST_F(StageGl, TheTimerDrawsChangesAndSkipsIdleTicks)
{
    start();
    ASSERT_TRUE(settle(render()));
    render()->repaintTimer()->start(30);
    const std::uint64_t before = render()->paintedFrames();
    QTest::qWait(400);  // a dozen ticks
    // one late paint event of the window system may still come in; drawing ticks would be a dozen
    EXPECT_LE(render()->paintedFrames(), before + 1);
    render()->requestPaint();
    EXPECT_TRUE(QTest::qWaitFor([&] { return render()->paintedFrames() > before; }, 10000));
    render()->repaintTimer()->stop();
}

// With nothing changing the repaint timer stops; each kind of change (from the GUI thread or
// from another one, as the solver's threads push frames and commands) starts it again at its
// 30 ms pace and is drawn, and the timer goes back to sleep afterwards.
TEST_F(StageGl, AnIdleTimerSleepsAndEveryChangeWakesIt)
{
    ASSERT_TRUE(stage->initalRenderIns(host.get()));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(render()->mainGLWidget(), 10000));
    QTimer* timer = render()->repaintTimer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return render()->timerAsleep(); }, 10000));
    EXPECT_FALSE(timer->isActive());

    Log log;
    const float values[6] = {0, 0, 0, 0, 0, 0};
    const FrameExchange::FrameRecord rec{1, 0, {0, 0, 0}};
    auto frameFromSolver = [&] {
        std::thread writer([&] {
            BVH_FRAME f{6, const_cast<float*>(values)};
            FrameExchange::ActorFrameManager::Ins()->FlushFrameData(3, f, &rec);
        });
        writer.join();
    };
    struct Change {
        const char* what;
        std::function<void()> make;
        bool runsCommand = false;
    };
    const std::vector<Change> changes{
        {"a command pushed on the GUI thread", [&] { stage->pushPreFrameUpdateCmd(command(log, "gui")); }, true},
        {"a command pushed from another thread",
            [&] {
                TaskCommand* cmd = command(log, "thread");
                std::thread pusher([&] { stage->pushPreFrameUpdateCmd(cmd); });
                pusher.join();
            },
            true},
        {"a new actor frame from another thread", frameFromSolver},
        {"a second frame once asleep again", frameFromSolver},
        {"a mouse move over the view",
            [&] {
                QMouseEvent move(QEvent::MouseMove, QPointF(200, 150), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(render()->mainGLWidget(), &move);
            }},
        {"a wheel turn (the camera zooms)",
            [&] {
                QWheelEvent wheel(QPointF(200, 150), QPointF(200, 150), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
                QApplication::sendEvent(render()->mainGLWidget(), &wheel);
            }},
        {"a paint asked for", [&] { render()->requestPaint(); }},
        {"a new size", [&] { host->resize(host->width() - 20, host->height() - 10); }},
        {"rendering enabled again",
            [&] {
                stage->DisableRenderUpdate();
                stage->EnableRenderUpdate();
            }},
    };
    for (const Change& c : changes) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return render()->timerAsleep(); }, 10000)) << "before " << c.what;
        const std::uint64_t painted = render()->paintedFrames();
        const std::size_t ran = log.size();
        c.make();
        EXPECT_TRUE(QTest::qWaitFor([&] { return render()->paintedFrames() > painted; }, 10000)) << c.what;
        EXPECT_TRUE(timer->isActive() || render()->timerAsleep()) << c.what;
        EXPECT_EQ(timer->interval(), 30) << c.what;
        if (c.runsCommand) {
            EXPECT_EQ(log.size(), ran + 1) << c.what;
        }
    }
    // everything drawn: nothing left due once the timer sleeps again
    ASSERT_TRUE(QTest::qWaitFor([&] { return render()->timerAsleep(); }, 10000));
    EXPECT_FALSE(render()->frameDue());
    EXPECT_EQ(log, (Log{"gui", "thread"}));
    FrameExchange::ActorFrameManager::ReleasIns();
}

// Frames written from another thread at random moments, some while the timer ticks, some
// just as it goes to sleep, some while it sleeps: each one is drawn.
TEST_F(StageGl, NoFrameWrittenAroundTheTimersSleepIsLeftUndrawn)
{
    ASSERT_TRUE(stage->initalRenderIns(host.get()));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(render()->mainGLWidget(), 10000));
    const float values[6] = {0, 0, 0, 0, 0, 0};
    const FrameExchange::FrameRecord rec{1, 0, {0, 0, 0}};
    unsigned seed = 7;
    for (int round = 0; round < 30; ++round) {
        seed = seed * 1103515245u + 12345u;
        const int delayMs = int((seed >> 16) % 151);  // the sleep comes three ticks (90 ms) after a frame
        std::atomic<bool> written{false};
        std::thread writer([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            BVH_FRAME f{6, const_cast<float*>(values)};
            FrameExchange::ActorFrameManager::Ins()->FlushFrameData(3, f, &rec);
            written = true;
        });
        const bool drawn = QTest::qWaitFor([&] { return written.load() && !render()->frameDue(); }, 10000);
        writer.join();
        ASSERT_TRUE(drawn) << "frame " << round << ", written after " << delayMs << " ms";
    }
    FrameExchange::ActorFrameManager::ReleasIns();
}

// Notes the paints of the window it watches.
struct PaintLog : QObject {
    explicit PaintLog(Log& log)
        : log(log)
    {}
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            log.push_back("window paint");
        return false;
    }
    Log& log;
};

// The first frame (long: it compiles the scene's programs) waits until the window around the
// stage has painted, even when the stage's own window is shown and painted first, as it is
// under a window manager; a window that never paints holds it for a while only.
TEST_F(StageGl, TheFirstFrameWaitsForTheWindowAroundTheStage)
{
    // set up, as the program does, while its window is being shown
    auto window = std::make_unique<HostWidget>();
    window->resize(640, 480);
    ASSERT_TRUE(stage->initalRenderIns(window.get()));
    EXPECT_FALSE(render()->firstFrameAllowed());
    Log log;
    mainView()->getCamera()->setFinalDrawCallback(new DrawMark(log));
    PaintLog windowPaints(log);
    window->installEventFilter(&windowPaints);
    // the stage's own window painted before the window around it, twice, and timer ticks
    for (int i = 0; i < 2; ++i) {
        QPaintEvent paint(QRect(0, 0, 10, 10));
        QApplication::sendEvent(render(), &paint);
    }
    QTest::qWait(150);
    EXPECT_TRUE(log.empty());
    window->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::count(log.begin(), log.end(), "draw") > 0; }, 10000));
    EXPECT_EQ(log.front(), "window paint");
    window->removeEventFilter(&windowPaints);
    StageViewQTIns::releaseIns();

    // a window that is never shown holds it for a while only
    window = std::make_unique<HostWidget>();
    stage = StageViewQTIns::instance();
    ASSERT_TRUE(stage->initalRenderIns(window.get()));
    EXPECT_FALSE(render()->firstFrameAllowed());
    EXPECT_TRUE(QTest::qWaitFor([&] { return render()->firstFrameAllowed(); }, 10000));
    StageViewQTIns::releaseIns();
}

struct Content : osg::NodeVisitor {
    Content()
        : osg::NodeVisitor(TRAVERSE_ACTIVE_CHILDREN)
    {}
    void apply(osg::Drawable& d) override
    {
        if (const osg::Geometry* g = d.asGeometry()) {
            draws += g->getNumPrimitiveSets();
            if (g->getVertexArray())
                vertices += g->getVertexArray()->getNumElements();
        }
    }
    std::size_t draws = 0, vertices = 0;
};

// The main view written as a scene file: a camera with the view's matrices and clear colour
// over the whole scene, which reads back with the same content.
TEST_F(StageGl, TheMainViewExportsWithItsCamera)
{
    start();
    auto* manipulator = dynamic_cast<osgGA::OrbitManipulator*>(mainView()->getCameraManipulator());
    ASSERT_NE(manipulator, nullptr);
    manipulator->setTransformation(osg::Vec3d(100, -900, 400), osg::Vec3d(0, 0, 0), osg::Vec3d(0, 0, 1));
    tick();
    const QString path = outDir() + "/main_view.osgb";
    QFile::remove(path);
    ASSERT_TRUE(render()->exportMainView(path.toStdString()));
    osg::ref_ptr<osg::Node> read = osgDB::readNodeFile(path.toStdString());
    ASSERT_TRUE(read.valid());
    auto* camera = dynamic_cast<osg::Camera*>(read.get());
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->getReferenceFrame(), osg::Transform::ABSOLUTE_RF);
    const osg::Camera* live = mainView()->getCamera();
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(camera->getViewMatrix().ptr()[i], live->getViewMatrix().ptr()[i], 1e-9) << i;
        EXPECT_NEAR(camera->getProjectionMatrix().ptr()[i], live->getProjectionMatrix().ptr()[i], 1e-9) << i;
    }
    EXPECT_EQ(camera->getClearColor(), live->getClearColor());
    ASSERT_EQ(camera->getNumChildren(), 1u);
    Content written, shown;
    camera->getChild(0)->accept(written);
    const_cast<osg::Node*>(mainView()->getSceneData())->accept(shown);
    EXPECT_EQ(written.vertices, shown.vertices);
    EXPECT_EQ(written.draws, shown.draws);
    EXPECT_GT(shown.draws, 0u);
    EXPECT_FALSE(render()->exportMainView("/nonexistent-folder/x.osgb"));
}

TEST_F(StageGl, BarsAndViews)
{
    start();
    GLWidget* gl = render()->mainGLWidget();
    // the host's frame is laid out at the latest a few events after the first exposure
    EXPECT_TRUE(QTest::qWaitFor([&] { return gl->width() == 638 && gl->height() == 478; }, 5000));
    ASSERT_EQ(gl->width(), 638);
    ASSERT_EQ(gl->height(), 478);
    TaskCommand layout;
    stage->ChangeViewLayout(ViewLayout_Four, &layout);
    stage->pushPreFrameUpdateCmd(&layout);
    tick();
    EXPECT_EQ(render()->getNumViews(), 4u);

    // 638 x 478: root bar at x 423..426 (line at 425); right column from x 427,
    // its first bar at y 157..160 (line at 159)
    QImage img = shot();
    img.save(outDir() + "/four_views.png");
    EXPECT_TRUE(near(img, 424, 240, kBar)) << img.pixelColor(424, 240).name().toStdString();
    EXPECT_TRUE(near(img, 530, 158, kBar)) << img.pixelColor(530, 158).name().toStdString();
    // the top-right view shows the scene at the top of its cell, not the clear colour only
    EXPECT_TRUE(near(img, 530, 2, kSky)) << img.pixelColor(530, 2).name().toStdString();

    QTest::mouseMove(gl, QPoint(424, 240));
    QMouseEvent move(QEvent::MouseMove, QPointF(424, 240), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(gl, &move);
    img = shot();
    EXPECT_TRUE(near(img, 424, 240, kHotBar)) << img.pixelColor(424, 240).name().toStdString();

    // a right press on a bar goes to the viewer and starts no drag
    osgGA::EventQueue* q = gl->getGraphicsWindow()->getEventQueue();
    q->clear();
    QMouseEvent right(QEvent::MouseButtonPress, QPointF(424, 240), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(gl, &right);
    osgGA::EventQueue::Events events;
    q->copyEvents(events);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back()->asGUIEventAdapter()->getEventType(), osgGA::GUIEventAdapter::PUSH);
    EXPECT_FALSE(gl->splitterDragging);
    QMouseEvent rightUp(QEvent::MouseButtonRelease, QPointF(424, 240), Qt::RightButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(gl, &rightUp);

    // a left drag moves the bar and keeps the camera out of it
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(424, 240), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(gl, &press);
    EXPECT_TRUE(gl->splitterDragging);
    q->clear();
    QMouseEvent drag(QEvent::MouseMove, QPointF(400, 240), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(gl, &drag);
    events.clear();
    q->copyEvents(events);
    EXPECT_TRUE(events.empty());
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(400, 240), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(gl, &release);
    EXPECT_FALSE(gl->splitterDragging);
    events.clear();
    q->copyEvents(events);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events.back()->asGUIEventAdapter()->getEventType(), osgGA::GUIEventAdapter::RELEASE);
    img = shot();
    EXPECT_TRUE(near(img, 401, 240, kHotBar)) << img.pixelColor(401, 240).name().toStdString();

    // resizing the host lays the cells out again and the next paint applies them
    host->resize(800, 600);
    for (int i = 0; i < 100 && gl->width() != 798; ++i)
        QApplication::processEvents();
    ASSERT_EQ(gl->width(), 798);
    ASSERT_EQ(gl->height(), 598);
    tick();
    const SplitRect cell0 = SceneCfgShare::instance()->getSpliterHelper()->cells()[0]->rect();
    EXPECT_EQ(cell0.height, 598);
    EXPECT_EQ(int(mainView()->getCamera()->getViewport()->width()), cell0.width);
    EXPECT_EQ(int(mainView()->getCamera()->getViewport()->height()), 598);

    // a layout value outside 0..3: no cells, the views stay
    TaskCommand bad;
    stage->ChangeViewLayout(static_cast<ViewLayout>(7), &bad);
    stage->pushPreFrameUpdateCmd(&bad);
    tick();
    EXPECT_EQ(render()->getNumViews(), 4u);
    EXPECT_TRUE(SceneCfgShare::instance()->getSpliterHelper()->cells().empty());

    TaskCommand one;
    stage->ChangeViewLayout(ViewLayout_One, &one);
    stage->pushPreFrameUpdateCmd(&one);
    tick();
    EXPECT_EQ(render()->getNumViews(), 1u);
}

TEST_F(StageGl, EscapeLeavesFullScreenOncePerPress)
{
    start();
    QSignalSpy spy(render(), SIGNAL(ExitFullScreenState()));
    GLWidget* gl = render()->mainGLWidget();
    for (int press = 1; press <= 2; ++press) {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(gl, &esc);
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(gl, &up);
        tick();
        QCoreApplication::sendPostedEvents(render(), QEvent::KeyPress);
        EXPECT_EQ(spy.count(), press);
        EXPECT_EQ(host->exits, press);
        EXPECT_EQ(host->escapeKeys, press);  // the key still went on to QWidget::event
    }
}

// OSG's single-threaded viewer would pin the calling thread, Qt's GUI thread, to CPU 0.
TEST_F(StageGl, TheGuiThreadKeepsItsCpus)
{
    cpu_set_t before;
    CPU_ZERO(&before);
    ASSERT_EQ(sched_getaffinity(0, sizeof(before), &before), 0);
    int last = -1;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &before))
            last = c;
    ASSERT_GE(last, 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(last, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
    start();
    tick();
    tick();
    cpu_set_t after;
    CPU_ZERO(&after);
    ASSERT_EQ(sched_getaffinity(0, sizeof(after), &after), 0);
    sched_setaffinity(0, sizeof(before), &before);
    EXPECT_TRUE(CPU_EQUAL(&after, &one)) << "on " << CPU_COUNT(&after) << " CPU(s), CPU " << last << " wanted";
}

TEST_F(StageGl, FailedInitialisationIsRetried)
{
    StageSceneBuilder::failNextBuilds(1);
    EXPECT_FALSE(stage->initalRenderIns(host.get()));
    EXPECT_FALSE(render()->renderEnabled());
    EXPECT_TRUE(stage->initalRenderIns(host.get()));
    EXPECT_TRUE(render()->renderEnabled());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(render()->mainGLWidget(), 10000));
    // the 30 ms timer alone drives the paints (it may sleep already: the command wakes it)
    EXPECT_TRUE(render()->repaintTimer()->isActive() || render()->timerAsleep());
    EXPECT_EQ(render()->repaintTimer()->interval(), 30);
    Log log;
    ASSERT_TRUE(stage->pushPreFrameUpdateCmd(command(log, "timed")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !log.empty(); }, 20000));
    render()->repaintTimer()->stop();
    tick();
    // torn down while paused, with a command still queued
    TaskCommand queued;
    stage->DisableRenderUpdate();
    stage->pushPreFrameUpdateCmd(&queued);
    StageViewQTIns::releaseIns();
    EXPECT_FALSE(queued.getExecEndState());
}

}  // namespace
