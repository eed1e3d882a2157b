// Calibration of a live actor in the whole capture program, in process under the test
// display: a simulated Kova hub ("KVHUB", 123; 17 full-body sensors at 120 Hz) worn by a
// scripted performer (every sensor 20 deg off, heading 37 deg) on a pseudo-terminal and,
// as a second case, over UDP from the hubs' network namespace. The hub is connected through
// "Equipment list"; Calibrate runs Steady (failed once, then retried), A, T and S while the
// test sets the performer's pose during each count-down; the actor then follows the
// performer and its calibration file is written.
#include "app/actorsetup/sensormap/mapnodes.h"
#include "app/shell/application/mainwindow.h"
#include "app/shell/application/vexoapplication.h"
#include "app/shell/calibrationrunner.h"
#include "app/shell/shellcontext.h"
#include "app/workspace/calibration/calibratingdlg.h"
#include "app/workspace/calibration/calibrationdlg.h"
#include "app/workspace/calibration/gposemodelview.h"
#include "app/workspace/calibration/systemcalibrationservices.h"
#include "app/workspace/cues/cueplayer.h"
#include "app/workspace/ytmotioncaptureform.h"
#include "common/bonenames/bonenames.h"
#include "external/kvlib/include/kvlib_test.h"
#include "tests/support/bvhpose/bvhpose.h"
#include "tests/support/capturerun/capturerun.h"
#include "tests/support/netns/testnetwork.h"
#include "tests/support/prompts/promptresponder.h"
#include "zucore/solver/actorsmanager.h"
#include "zucore/solver/actorsolver.h"
#include "zucore/solver/outputframe.h"
#include "zucore/solver/outputpipe.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <cstdio>
#include <cmath>
#include <map>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

// The widest the watched window got after it was made.
class WidthWatch : public QObject
{
public:
    explicit WidthWatch(QWidget* window)
        : QObject(window)
    {
        window->installEventFilter(this);
    }
    int widest = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            widest = std::max(widest, static_cast<QWidget*>(watched)->width());
        return false;
    }
};

using capturerun::pumpUntil;
using capturerun::timeout;
using zucore::solver::Actor;
using zucore::solver::ActorSolver;

QString outputFolder()
{
    return capturerun::outputFolder(QStringLiteral("calibration_e2e"));
}

// ---- the run dialog as the test sees it -----------------------------------------------------

CalibratingDlg* runDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<CalibratingDlg*>(w))
            if (d->isVisible()) return d;
    return nullptr;
}

CalibrationDlg* selectionDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<CalibrationDlg*>(w))
            if (d->isVisible()) return d;
    return nullptr;
}

// Cues with what the run dialog showed when each was played: a "start" is the di2 that
// ends a count-down (the dialog still counting down), the others are repeats of it.
struct CueLog : ICuePlayer {
    struct Cue {
        QString sound, title;
        bool start = false;
    };
    void play(const QString& resource) override
    {
        CalibratingDlg* d = runDialog();
        Cue c;
        c.sound = resource.section(QLatin1Char('/'), -1);
        c.title = d ? d->windowTitle() : QString();
        c.start = d && c.sound == QLatin1String("di2.wav") && d->phase() == CalibratingDlg::Phase::Countdown;
        if (!d) ++afterClose;
        cues.push_back(c);
    }
    // Count-down ticks before each calibration start.
    std::vector<int> countdowns() const
    {
        std::vector<int> out;
        int ticks = 0;
        for (const Cue& c : cues) {
            if (c.sound == QLatin1String("di1.wav")) ++ticks;
            if (c.start) {
                out.push_back(ticks);
                ticks = 0;
            }
        }
        return out;
    }
    int count(const char* sound) const
    {
        return int(std::count_if(cues.begin(), cues.end(), [&](const Cue& c) { return c.sound == sound; }));
    }
    std::vector<Cue> cues;
    int afterClose = 0;
};

// Polls on the GUI thread whichever event loop runs (the dialogs are modal). A hang guard:
// past limitMs every visible dialog is closed.
class Watcher : public QObject
{
public:
    explicit Watcher(std::function<void()> tick, qint64 limitMs) : tick_(std::move(tick)), limitMs_(limitMs)
    {
        clock_.start();
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            if (clock_.elapsed() > limitMs_) {
                timedOut = true;
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->isVisible() && w->inherits("QDialog")) w->close();
                return;
            }
            tick_();
        });
        timer_.start();
    }
    bool timedOut = false;

private:
    std::function<void()> tick_;
    qint64 limitMs_;
    QElapsedTimer clock_;
    QTimer timer_;
};

void step(const char* what)
{
    std::fprintf(stderr, "-- %s\n", what);
}

// ---- BVH frames of the live output pipe -------------------------------------------------------

using namespace bvhpose;

// Direction of a bone's rest axis (+X for arms, as the BVH skeleton lays them) after g.
double downwardAngleOfArm(const Q& g, bool left)
{
    // Rotate the rest direction of the arm (left +X, right -X) and measure its drop below
    // the horizontal plane, in degrees.
    const double vx = left ? 1.0 : -1.0;
    const Q v{0, vx, 0, 0};
    const Q c{g.w, -g.x, -g.y, -g.z};
    const Q r = qmul(qmul(g, v), c);
    return -std::asin(std::max(-1.0, std::min(1.0, r.y))) * 180.0 / M_PI;
}

// A subscriber of the output pipe that keeps avatar 0's frames while it is collecting.
struct BvhSubscriber {
    zucore::solver::OutputPipe::Handle handle = nullptr;
    std::mutex m;
    bool collecting = false;
    std::vector<std::vector<float>> frames;
    BvhSubscriber()
    {
        auto& pipe = zucore::solver::OutputPipe::instance();
        handle = pipe.createSubscriber(zucore::solver::OutputPipe::LiveSubscriber);
        pipe.setBvhCallback(handle, [this](const zucore::solver::_tagBVH_PIPE_DATA_FRAME* f, int) {
            zucore::solver::OutputFrameHeader h;
            if (!zucore::solver::readOutputFrameHeader(f, 64 + 4 * 4096, h) || h.avatarIndex != 0) return;
            const float* v = zucore::solver::frameValues(f);
            std::lock_guard<std::mutex> lk(m);
            if (collecting) frames.emplace_back(v, v + h.count);
        });
        pipe.setSubscriberEnabled(handle, true);
    }
    ~BvhSubscriber() { zucore::solver::OutputPipe::instance().destroySubscriber(handle); }
    // About a second of frames.
    std::vector<std::vector<float>> take(int count = 120)
    {
        {
            std::lock_guard<std::mutex> lk(m);
            frames.clear();
            collecting = true;
        }
        pumpUntil(
            [&] {
                std::lock_guard<std::mutex> lk(m);
                return int(frames.size()) >= count;
            },
            timeout(10000));
        std::lock_guard<std::mutex> lk(m);
        collecting = false;
        return frames;
    }
};

// Mean angle from rest of every joint that carries a sensor, over the frames.
std::map<int, double> meanFromRest(const std::vector<JointChannels>& joints, const std::vector<std::vector<float>>& frames,
                                   const std::vector<size_t>& sensedJoints)
{
    std::map<int, double> mean;
    if (frames.empty()) return mean;
    for (const auto& f : frames) {
        const std::vector<Q> g = globals(joints, f);
        for (size_t j : sensedJoints) mean[int(j)] += angleDeg(g[j], Q{}) / double(frames.size());
    }
    return mean;
}

// ---- the saved calibration file --------------------------------------------------------------

QString findFile(const QString& root, const QString& relative)
{
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        if (p.endsWith(QLatin1Char('/') + relative)) return p;
    }
    return QString();
}

// "data" elements under each list element of a calibration file.
std::map<QString, int> dataCounts(const QByteArray& xml)
{
    std::map<QString, int> out;
    QXmlStreamReader r(xml);
    QString list;
    int depth = 0;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            ++depth;
            if (depth == 2) list = r.name().toString();
            if (depth == 3 && r.name() == QLatin1String("data")) ++out[list];
        } else if (r.isEndElement()) {
            --depth;
        }
    }
    return out;
}

QStringList traceLines(const char* text)
{
    QStringList out;
    for (const QString& l : QString::fromUtf8(text ? text : "").split(QLatin1Char('\n')))
        if (l == QLatin1String("KVResetCalibrationSteps") || l == QLatin1String("KVCalibrateAvatar")) out << l;
    return out;
}

// Progress the solver reports, in order.
struct ProgressLog : ActorSolver::ICalibrationDelegate {
    std::mutex m;
    std::vector<double> values;
    void progress(Actor*, double p) override
    {
        std::lock_guard<std::mutex> lk(m);
        values.push_back(p);
    }
    // How many runs of reports reached 1.0.
    int completions()
    {
        std::lock_guard<std::mutex> lk(m);
        int n = 0;
        bool open = false;
        for (double v : values) {
            if (v < 1.0) open = true;
            if (v >= 1.0 && open) {
                ++n;
                open = false;
            }
        }
        return n;
    }
};

QToolButton* toolButtonOf(QAction* action)
{
    for (QWidget* w : action->associatedWidgets())
        if (auto* b = qobject_cast<QToolButton*>(w))
            if (b->isVisible()) return b;
    return nullptr;
}

enum class Link { Serial, Network };

void PrintTo(Link link, std::ostream* os)
{
    *os << (link == Link::Serial ? "pseudo-terminal" : "UDP");
}

class CalibrationEndToEnd : public ::testing::TestWithParam<Link>
{
};

TEST_P(CalibrationEndToEnd, CalibratesAKovaActorThroughEveryPose)
{
    NETNS_REQUIRE();
    const Link link = GetParam();
    capturerun::Sandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());
    const QString tag = link == Link::Serial ? QStringLiteral("serial") : QStringLiteral("network");

    const QStringList hubArgs = {"--family", "kova", "--sensors", capturerun::fullBodySensors(), "--rate", "120",
                                 "--identity", "KVHUB:123", "--performer", "--heading", "37", "--mount-deg", "20",
                                 "--pose", "T"};
    capturerun::Options options;
    if (link == Link::Network) {
        options.hostAddress = QString::fromLatin1(netns::kHostAddress);
        options.hostPort = 7009;
    }
    capturerun::Program program(options);
    QString why;
    ASSERT_TRUE(program.start(&why)) << why.toStdString();
    // The hub after the application object, so that its output is read as it comes; the
    // port scan (every 2 s) then finds its pseudo-terminal.
    std::unique_ptr<capturerun::Hubsim> hub;
    if (link == Link::Serial) {
        hub = capturerun::Hubsim::serial(hubArgs);
        ASSERT_TRUE(hub->ready()) << "hubsim did not start";
        qputenv("VEXO_EXTRA_SERIAL_PORTS", hub->ptyPath().toLocal8Bit());
    } else {
        hub = capturerun::Hubsim::network(hubArgs + QStringList{"--host", QStringLiteral("%1:7009").arg(netns::kHostAddress),
                                                                "--udp", "10.213.0.2"});
        ASSERT_TRUE(hub->ready()) << "hubsim did not start";
    }
    MainWindow* window = program.window();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, timeout(5000)));
    CueLog cues;
    setCuePlayer(&cues);
    struct ResetCues {
        ~ResetCues() { setCuePlayer(nullptr); }
    } resetCues;

    // "Equipment list" (Ctrl+1) shows the hub; Connect starts it and actor "Char00" appears.
    // The actor's panels fill without widening the window.
    const int widthBefore = window->width();
    auto* widths = new WidthWatch(window);
    QStringList rowTexts;
    ASSERT_TRUE(capturerun::connectFromEquipmentList(window, QStringLiteral("KVHUB"), timeout(20000), &rowTexts))
        << "no Connect for the hub; rows: " << rowTexts.join(", ").toStdString() << "; hub: "
        << QString::fromStdString([&] {
               std::string all;
               for (const std::string& l : hub->lines()) all += l + "\n";
               return all;
           }()).toStdString();
    ASSERT_TRUE(pumpUntil([] { return capturerun::actorCount() == 1; }, timeout(20000))) << "no actor";
    auto& actors = zucore::solver::ActorsManager::instance();
    Actor* actor = actors.actorAt(0);
    ASSERT_NE(actor, nullptr);
    EXPECT_EQ(actor->name(), "Char00");
    ActorSolver& solver = ActorSolver::instance();
    EXPECT_FALSE(solver.isCalibrated(actor));

    // The sensed joints of the BVH skeleton.
    std::unique_ptr<zucore::solver::ActorSkeletonInfo> skeleton(solver.createSkeletonInfo(actor));
    ASSERT_TRUE(skeleton && skeleton->root);
    std::vector<JointChannels> joints;
    flatten(skeleton->root.get(), -1, joints);
    const int* order = bonenames::bvhJointOrder();
    std::map<int, size_t> jointOfBone;  // bone -> joint index
    std::vector<size_t> sensedJoints;
    for (int bone : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 18}) {
        const size_t j = size_t(std::find(order, order + joints.size(), bone) - order);
        ASSERT_LT(j, joints.size()) << bone;
        jointOfBone[bone] = j;
        sensedJoints.push_back(j);
    }

    step("connected");
    // Before calibration the mounting errors and the heading show on every sensed joint.
    BvhSubscriber bvh;
    {
        const auto frames = bvh.take();
        ASSERT_GE(frames.size(), 100u);
        double average = 0;
        const auto mean = meanFromRest(joints, frames, sensedJoints);
        for (const auto& [joint, angle] : mean) average += angle / double(mean.size());
        EXPECT_GT(average, 10.0) << "before calibration";
    }

    // The first check fails the sensors on RightForeArm (bone 9) and LeftHand (bone 14).
    const int failA = solver.getSensorId(9, actor), failB = solver.getSensorId(14, actor);
    hub->command(QStringLiteral("correct-fail %1,%2").arg(failA).arg(failB).toStdString());

    struct Selection {
        bool seen = false;
        bool checked[4] = {}, enabled[4] = {};
    };
    Selection first, second;
    QStringList titles;
    std::vector<int> resultNodes;
    bool resultPage = false, hintShown = false, tabBarShown = true, wasCounting = false, wasOnResultPage = false;
    QString countingTitle;
    int startTransmissionBeforeA = -1, startTransmissionBeforeT = -1, resultPages = 0;
    ProgressLog progress;
    solver.addCalibrationDelegate(&progress);
    KVTestEnableTrace(1);
    KVTestTakeTrace();
    const int gyroBefore = hub->count("recv gyro-correct");
    const int statesBefore = hub->count("recv states");
    const int beginBefore = hub->count("recv start-transmission");

    Selection* selection = &first;
    Watcher watcher([&] {
        if (CalibrationDlg* s = selectionDialog(); s && !selection->seen) {
            selection->seen = true;
            const char* names[4] = {"GPose", "APose", "TPose", "SPose"};
            for (int i = 0; i < 4; ++i)
                if (auto* box = s->findChild<QCheckBox*>(names[i])) {
                    selection->checked[i] = box->isChecked();
                    selection->enabled[i] = box->isEnabled();
                }
            // Next runs the run dialog's own loop: not from inside this poll, which would stop it.
            QPointer<CalibrationDlg> dlg(s);
            const bool next = selection == &first;
            capturerun::runSoon([dlg, next] {
                if (!dlg) return;
                if (next)
                    dlg->findChild<QPushButton*>("next")->click();
                else
                    dlg->reject();
            });
            return;
        }
        CalibratingDlg* d = runDialog();
        if (!d) return;
        const QString title = d->windowTitle();
        const bool counting = d->phase() == CalibratingDlg::Phase::Countdown;
        if (counting && (!wasCounting || title != countingTitle)) {
            // A new count-down: the performer takes the pose now.
            titles << title;
            step(title.toLatin1().constData());
            if (title == "A-Pose") startTransmissionBeforeA = hub->count("recv start-transmission") - beginBefore;
            if (title == "T-Pose") startTransmissionBeforeT = hub->count("recv start-transmission") - beginBefore;
            hub->command(title == "A-Pose"   ? "pose A"
                         : title == "S-Pose" ? "pose S"
                         : title == "T-Pose" ? "pose T"
                                             : "pose steady");
        }
        wasCounting = counting;
        countingTitle = title;
        const bool onResultPage = d->phase() == CalibratingDlg::Phase::ResultPage;
        if (onResultPage && !wasOnResultPage) ++resultPages;
        wasOnResultPage = onResultPage;
        if (onResultPage && !resultPage) {
            step("result page");
            resultPage = true;
            if (GPoseModelView* v = d->resultView(actor))
                for (BoneNode* n : v->boneNodes())
                    if (n->isVisible()) resultNodes.push_back(n->boneId());
            auto* hint = d->findChild<QLabel*>("GPosFailedHint");
            hintShown = hint && hint->isVisible() &&
                        hint->text().startsWith("The following sensors failed this calibration. Please keep steady.");
            auto* tabs = d->findChild<QTabWidget*>("GPoseResult");
            tabBarShown = tabs && tabs->findChild<QTabBar*>() && tabs->findChild<QTabBar*>()->isVisible();
            EXPECT_TRUE(d->findChild<QPushButton*>("retryBtn")->isVisible());
            EXPECT_TRUE(d->findChild<QPushButton*>("skipBtn")->isVisible());
            d->grab().save(QStringLiteral("%1/result_page_%2.png").arg(outputFolder(), tag));
            d->findChild<QPushButton*>("retryBtn")->click();
        }
    },
                    timeout(120000));

    // Calibrate on the tool bar: the whole run happens inside this click.
    step("calibrate");
    QAction* calibrate = window->findChild<QAction*>("calibrateAction");
    ASSERT_NE(calibrate, nullptr);
    {
        // the run ends with its result for the actor
        PromptResponder prompts;
        prompts.expectMessage("Char00: calibrated and saved.", QMessageBox::Ok);
        if (QToolButton* button = toolButtonOf(calibrate))
            QTest::mouseClick(button, Qt::LeftButton);
        else
            calibrate->trigger();
        ASSERT_TRUE(pumpUntil([] { return !runDialog() && !selectionDialog(); }, timeout(120000)));
        prompts.verify();
    }
    step("calibrated");
    EXPECT_FALSE(watcher.timedOut) << "the run did not end by itself";
    const int cuesAtClose = int(cues.cues.size());
    solver.removeCalibrationDelegate(&progress);
    const QStringList trace = traceLines(KVTestTakeTrace());
    KVTestEnableTrace(0);

    // The selection: all four ticked, Steady enabled, A disabled.
    ASSERT_TRUE(first.seen);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(first.checked[i]) << i;
    EXPECT_TRUE(first.enabled[0]);
    EXPECT_FALSE(first.enabled[1]);

    // Titles, count-downs and cues.
    EXPECT_EQ(titles, (QStringList{"Steady-Pose", "Steady-Pose", "A-Pose", "T-Pose", "S-Pose"}));
    EXPECT_EQ(cues.countdowns(), (std::vector<int>{3, 3, 5, 3, 3}));
    EXPECT_EQ(cues.count("di1.wav"), 17);

    // The first check's result page: one view, the two failed nodes, then Retry; the second
    // check passes without one.
    EXPECT_TRUE(resultPage);
    EXPECT_EQ(resultPages, 1);
    EXPECT_TRUE(hintShown);
    EXPECT_FALSE(tabBarShown);
    std::sort(resultNodes.begin(), resultNodes.end());
    EXPECT_EQ(resultNodes, (std::vector<int>{10, 15}));

    // What the hub and the solver were asked.
    EXPECT_EQ(hub->count("recv gyro-correct") - gyroBefore, 6);
    EXPECT_EQ(hub->count("recv states") - statesBefore, 2);
    EXPECT_EQ(hub->count("recv start-transmission") - beginBefore, 1);
    // Sent when A's calibration starts: none during its count-down, one by T's.
    EXPECT_EQ(startTransmissionBeforeA, 0);
    EXPECT_EQ(startTransmissionBeforeT, 1);
    // The solver also watches the stance of each Steady check (failed by the hub, then held).
    EXPECT_EQ(trace, (QStringList{"KVCalibrateAvatar", "KVCalibrateAvatar", "KVResetCalibrationSteps",
                                  "KVCalibrateAvatar", "KVCalibrateAvatar", "KVCalibrateAvatar"}));
    EXPECT_EQ(progress.completions(), 5);

    // The saved file, beside the program's other application data.
    const QString saved = findFile(sandbox.root(), "Calibration/sorbel_KVHUB000123_fullbody.xml");
    ASSERT_FALSE(saved.isEmpty()) << "no calibration file under " << sandbox.root().toStdString() << "; found: "
                                  << [&] {
                                         QStringList all;
                                         QDirIterator it(sandbox.root(), QDir::Files, QDirIterator::Subdirectories);
                                         while (it.hasNext()) all << it.next();
                                         return all.join(", ").toStdString();
                                     }();
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    const auto counts = dataCounts(written);
    for (const char* list : {"BoneDirections", "BoneLeft", "AccData"}) EXPECT_EQ(counts.count(list) ? counts.at(list) : 0, 167) << list;
    QFile fallback(":/calibrationdata/resources/calibrationdata/31-N full.xml");
    ASSERT_TRUE(fallback.open(QIODevice::ReadOnly));
    EXPECT_NE(written, fallback.readAll());
    EXPECT_TRUE(solver.isCalibrated(actor));

    step("checks after the run");
    // The actor now follows the performer: in T every sensed joint is at rest, in A the
    // upper arms hang 80 deg.
    hub->command("pose T");
    capturerun::pumpFor(500);
    for (const auto& [joint, angle] : meanFromRest(joints, bvh.take(), sensedJoints))
        EXPECT_LT(angle, 2.0) << "joint " << joint << " in T";
    hub->command("pose A");
    capturerun::pumpFor(500);
    {
        const auto frames = bvh.take();
        ASSERT_FALSE(frames.empty());
        double right = 0, left = 0;
        for (const auto& f : frames) {
            const std::vector<Q> g = globals(joints, f);
            right += downwardAngleOfArm(g[jointOfBone[8]], false) / double(frames.size());
            left += downwardAngleOfArm(g[jointOfBone[12]], true) / double(frames.size());
        }
        EXPECT_NEAR(right, 80.0, 2.0);
        EXPECT_NEAR(left, 80.0, 2.0);
    }

    EXPECT_LE(widths->widest, widthBefore) << "the window grew wider after the actor connected";
    step("calibrate again");
    // Calibrate again: Steady now opens unticked.
    selection = &second;
    calibrate->trigger();
    EXPECT_TRUE(second.seen);
    EXPECT_FALSE(second.checked[0]);
    EXPECT_EQ(int(cues.cues.size()), cuesAtClose) << "cues after the dialog closed";
    EXPECT_EQ(cues.afterClose, 0);
}

std::string linkName(const ::testing::TestParamInfo<Link>& info)
{
    return info.param == Link::Serial ? "PseudoTerminal" : "Udp";
}

INSTANTIATE_TEST_SUITE_P(BothLinks, CalibrationEndToEnd, ::testing::Values(Link::Serial, Link::Network), linkName);

// The program's calibration dialogs over its own services, but for the time a pose may take:
// it is the test's own budget in place of the run dialog's limit, for as long as the runner
// lives. A pose then ends by what the performer did, however slowly a slowed build takes in
// the frames.
class PatientCalibrationRunner : public CalibrationRunner
{
public:
    PatientCalibrationRunner(zucore::solver::YTParametersManager* params, int poseLimitMs)
        : params_(params)
        , poseLimitMs_(poseLimitMs)
        , previous_(shellContext().calibration)
    {
        shellContext().calibration = this;
    }
    ~PatientCalibrationRunner() override { shellContext().calibration = previous_; }

    void calibrateActor(Actor* actor, QWidget* parent) override
    {
        SystemCalibrationServices services(params_);
        services.timings.timeoutMs = poseLimitMs_;
        CalibrationDlg dlg(services, parent);
        dlg.execForActor(actor);
    }
    void calibrateActors(const std::vector<Actor*>& actors, QWidget* parent) override
    {
        SystemCalibrationServices services(params_);
        services.timings.timeoutMs = poseLimitMs_;
        CalibrationDlg dlg(services, parent);
        dlg.execForActors(QList<Actor*>(actors.begin(), actors.end()));
    }

private:
    zucore::solver::YTParametersManager* params_;
    int poseLimitMs_;
    CalibrationRunner* previous_;
};

}  // namespace

// A performer who walks through the A pose: the pose is rejected with the sensors that
// turned on the result page; Retry with the pose held completes the run.
TEST(CalibrationWalking, AWalkingPerformersPoseIsRejectedAndRetryHeldStillCompletes)
{
    capturerun::Sandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());
    capturerun::Program program;
    QString why;
    ASSERT_TRUE(program.start(&why)) << why.toStdString();
    auto hub = capturerun::Hubsim::serial({"--family", "kova", "--sensors", capturerun::fullBodySensors(), "--rate",
        "120", "--identity", "KVHUB:123", "--performer", "--pose", "T"});
    ASSERT_TRUE(hub->ready()) << "hubsim did not start";
    qputenv("VEXO_EXTRA_SERIAL_PORTS", hub->ptyPath().toLocal8Bit());
    MainWindow* window = program.window();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, timeout(5000)));
    CueLog cues;
    setCuePlayer(&cues);
    struct ResetCues {
        ~ResetCues() { setCuePlayer(nullptr); }
    } resetCues;
    QStringList rows;
    ASSERT_TRUE(capturerun::connectFromEquipmentList(window, QStringLiteral("KVHUB"), timeout(20000), &rows))
        << rows.join(", ").toStdString();
    ASSERT_TRUE(pumpUntil([] { return capturerun::actorCount() == 1; }, timeout(20000))) << "no actor";
    Actor* actor = zucore::solver::ActorsManager::instance().actorAt(0);

    QStringList titles;
    QString countingTitle;
    bool wasCounting = false;
    int aPoses = 0, resultPages = 0;
    std::vector<int> movedNodes;
    QString hintText;
    bool selected = false;
    Watcher watcher(
        [&] {
            if (CalibrationDlg* s = selectionDialog(); s && !selected) {
                selected = true;
                QPointer<CalibrationDlg> dlg(s);
                capturerun::runSoon([dlg] {
                    if (!dlg)
                        return;
                    // The solver's poses only: the sensor check is the device's own.
                    if (auto* steady = dlg->findChild<QCheckBox*>("GPose"))
                        steady->setChecked(false);
                    dlg->findChild<QPushButton*>("next")->click();
                });
                return;
            }
            CalibratingDlg* d = runDialog();
            if (!d)
                return;
            const QString title = d->windowTitle();
            const bool counting = d->phase() == CalibratingDlg::Phase::Countdown;
            if (counting && (!wasCounting || title != countingTitle)) {
                titles << title;
                if (title == "A-Pose")
                    ++aPoses;
                // The first A pose is walked through; every other pose is held.
                hub->command(title == "A-Pose" ? (aPoses == 1 ? "pose walk" : "pose A")
                        : title == "S-Pose"    ? "pose S"
                        : title == "T-Pose"    ? "pose T"
                                               : "pose steady");
            }
            wasCounting = counting;
            countingTitle = title;
            if (d->phase() == CalibratingDlg::Phase::ResultPage && resultPages == 0) {
                ++resultPages;
                if (GPoseModelView* v = d->resultView(actor))
                    for (BoneNode* n : v->boneNodes())
                        if (n->isVisible())
                            movedNodes.push_back(n->boneId());
                if (auto* hint = d->findChild<QLabel*>("GPosFailedHint"))
                    hintText = hint->text();
                d->grab().save(QStringLiteral("%1/walking_rejected.png").arg(outputFolder()));
                QPointer<CalibratingDlg> dlg(d);
                capturerun::runSoon([dlg] {
                    if (dlg)
                        dlg->findChild<QPushButton*>("retryBtn")->click();
                });
            }
        },
        timeout(120000));

    QAction* calibrate = window->findChild<QAction*>("calibrateAction");
    ASSERT_NE(calibrate, nullptr);
    PromptResponder prompts;
    prompts.expectMessage("Char00: calibrated and saved.", QMessageBox::Ok);
    // The poses end by what the performer did: walked (rejected) or held (taken).
    const PatientCalibrationRunner patient(program.app()->parametersManager(), timeout(120000));
    calibrate->trigger();
    ASSERT_TRUE(pumpUntil([] { return !runDialog() && !selectionDialog(); }, timeout(120000)));
    prompts.verify();
    EXPECT_FALSE(watcher.timedOut);
    EXPECT_EQ(resultPages, 1) << titles.join(", ").toStdString();
    EXPECT_EQ(aPoses, 2) << "the A pose was held again after Retry";
    EXPECT_TRUE(hintText.startsWith("The following sensors failed this calibration. Please keep steady."));
    // The legs swing while walking: each leg has sensors among those shown. Which of a leg's
    // bones turned far enough inside the pose's window depends on where the walk was when the
    // window began (late frames on a slowed build move it), so any bone of the leg will do.
    auto shown = [&](std::initializer_list<int> leg) {
        for (int node : leg)
            if (std::find(movedNodes.begin(), movedNodes.end(), node) != movedNodes.end())
                return true;
        return false;
    };
    std::string moved;
    for (int node : movedNodes)
        moved += std::to_string(node) + ' ';
    EXPECT_TRUE(shown({2, 3, 4})) << "no right leg bone among " << moved;  // RightUpLeg, RightLeg, RightFoot (bone + 1)
    EXPECT_TRUE(shown({5, 6, 7})) << "no left leg bone among " << moved;  // LeftUpLeg, LeftLeg, LeftFoot
    program.shutDown();
}
