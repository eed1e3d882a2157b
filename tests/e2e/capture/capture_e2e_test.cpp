// The capture program in-process under the test display, a simulated Kova hub streaming
// over UDP from the hubs' network namespace: the equipment list connects it, its actor
// moves in the central 3D view, a recording is made through the real dialogs, and full
// screen is entered and left with the keyboard.
#include "tests/support/home/redirecthome.h"
#include "app/shell/application/mainwindow.h"
#include "app/shell/debuglog.h"
#include "app/shell/feedback/logdlg.h"
#include "app/shell/feedback/ytstatusbar.h"
#include "app/shell/feedback/ytrecentrecorder.h"
#include "external/kvlib/include/kvlib.h"
#include "app/shell/shellcontext.h"
#include "app/workspace/hubwatch.h"
#include "app/workspace/ytmotioncaptureform.h"
#include "tests/support/capturerun/capturerun.h"
#include "tests/support/netns/testnetwork.h"
#include "tests/support/shown/showncontrast.h"
#include "stage/stageview/render_widget.h"

#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

using capturerun::pumpUntil;
using capturerun::timeout;

constexpr int kPixelTolerance = 3;

// Counts the 3D view's drawn frames (the stage draws on its own timer, straight into its GL
// widget, while anything changes).
class TickCounter
{
public:
    explicit TickCounter(StageView::QTWidgetRenderSingleThread* render)
        : render_(render)
    {}
    std::uint64_t ticks() const { return render_->paintedFrames(); }

private:
    StageView::QTWidgetRenderSingleThread* render_;
};

StageView::QTWidgetRenderSingleThread* renderWidget()
{
    QWidget* view = capturerun::sceneView();
    std::printf("3D view %dx%d\n", view->width(), view->height());
    for (QWidget* w = view; w; w = w->parentWidget())
        if (auto* render = qobject_cast<StageView::QTWidgetRenderSingleThread*>(w))
            return render;
    return nullptr;
}

// What the display shows of the view.
QImage grabView(QWidget* view)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen->grabWindow(view->winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

bool waitTicks(TickCounter& counter, int n)
{
    const std::uint64_t until = counter.ticks() + static_cast<std::uint64_t>(n);
    return pumpUntil([&] { return counter.ticks() >= until; }, timeout(10000));
}

bool near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) <= kPixelTolerance && std::abs(qGreen(a) - qGreen(b)) <= kPixelTolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= kPixelTolerance;
}

// The bounding box of the pixels that differ between two grabs.
QRect changedBox(const QImage& a, const QImage& b)
{
    QRect box;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (!near(a.pixel(x, y), b.pixel(x, y))) box |= QRect(x, y, 1, 1);
    return box;
}

int changedInside(const QImage& a, const QImage& b, const QRect& box)
{
    int n = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (!near(a.pixel(x, y), b.pixel(x, y))) ++n;
    return n;
}

// Keys reach the window's shortcuts only while it is the active window; without a window
// manager a closed dialog leaves no window active.
bool activate(QWidget* window)
{
    // without a window manager a focus request can be lost: ask again
    for (int i = 0; i < 4; ++i) {
        window->raise();
        window->activateWindow();
        if (QTest::qWaitForWindowActive(window, timeout(2000)))
            return true;
    }
    // what holds the focus instead
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            std::printf("visible: %s \"%s\"%s\n", w->metaObject()->className(), qPrintable(w->windowTitle()),
                        w == QApplication::activeModalWidget() ? " (modal)" : "");
    return false;
}

// Drives a chain of the program's modal dialogs from a timer, which runs in whichever
// event loop is current: each step acts once on its dialog as soon as that dialog shows.
// Steps never wait inside a dialog, so each dialog's loop can end before the next opens.
// When time runs out, the open modal dialogs are rejected so no loop is left blocking.
class DialogChain : public QObject
{
public:
    using Step = std::function<bool()>;  // true: acted
    DialogChain(std::vector<Step> steps, int timeoutMs) : steps_(std::move(steps)), timeoutMs_(timeoutMs)
    {
        clock_.start();
        connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
        timer_.start(50);
    }
    bool done() const { return next_ == steps_.size(); }
    size_t stepsDone() const { return next_; }

private:
    void poll()
    {
        if (done()) {
            timer_.stop();
            return;
        }
        if (steps_[next_]()) {
            ++next_;
            return;
        }
        if (clock_.elapsed() > timeoutMs_) {
            timer_.stop();
            if (QWidget* modal = QApplication::activeModalWidget())
                if (auto* d = qobject_cast<QDialog*>(modal)) d->reject();
        }
    }
    std::vector<Step> steps_;
    size_t next_ = 0;
    int timeoutMs_;
    QTimer timer_;
    QElapsedTimer clock_;
};

QString outputFolder()
{
    return capturerun::outputFolder(QStringLiteral("capture_e2e"));
}

TEST(CaptureEndToEnd, ConnectsAHubWatchesItsActorRecordsAndTogglesFullScreen)
{
    NETNS_REQUIRE();
    capturerun::Sandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());

    // One Kova hub in the hubs' namespace, its full body on an unambiguous map.
    auto hub = capturerun::Hubsim::network({"--family", "kova", "--sensors", capturerun::fullBodySensors(), "--rate",
                                            "60", "--identity", "VXE2E:424242", "--host",
                                            QStringLiteral("%1:7009").arg(netns::kHostAddress), "--udp", "10.213.0.2"});
    ASSERT_TRUE(hub->ready()) << "hubsim did not start";

    capturerun::Options options;
    options.hostAddress = QString::fromLatin1(netns::kHostAddress);
    options.hostPort = 7009;
    capturerun::Program program(options);
    QString why;
    ASSERT_TRUE(program.start(&why)) << why.toStdString();
    MainWindow* window = program.window();
    // The whole test display, so that the 3D view is large enough to find ground beside the actor.
    window->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    // The panels stay out of the way: the test needs ground around the actor, and a view
    // whose size does not change when the actor's panels fill.
    for (QDockWidget* dock : window->findChildren<QDockWidget*>())
        dock->hide();
    ASSERT_TRUE(activate(window));
    ASSERT_TRUE(pumpUntil([] { return renderWidget() != nullptr; }, timeout(5000))) << "no 3D view";
    QWidget* view = capturerun::sceneView();
    std::printf("3D view %dx%d\n", view->width(), view->height());
    TickCounter ticks(renderWidget());
    // An idle view draws only when asked: one frame of the empty stage.
    renderWidget()->requestPaint();
    ASSERT_TRUE(waitTicks(ticks, 1));
    const QImage empty = grabView(view);
    ASSERT_FALSE(empty.isNull());
    empty.save(outputFolder() + "/empty.png");

    // With no hub connected the hub watch sleeps; the hub's actor wakes it, and it watches
    // the hub streaming.
    HubWatch* watch = capturerun::captureForm() ? capturerun::captureForm()->hubWatch() : nullptr;
    ASSERT_NE(watch, nullptr);
    EXPECT_TRUE(pumpUntil([&] { return !watch->isWatching(); }, timeout(3000))) << "the hub watch never slept";

    // Ctrl+1: the equipment list shows the hub with its identity and a Connect button.
    QStringList rows;
    ASSERT_TRUE(capturerun::connectFromEquipmentList(window, QStringLiteral("VXE2E"), timeout(5000), &rows))
        << "no Connect for the hub; rows: " << rows.join(", ").toStdString();
    EXPECT_TRUE(rows.join(",").contains("424242")) << rows.join(",").toStdString();
    ASSERT_TRUE(pumpUntil([] { return capturerun::actorCount() == 1; }, timeout(5000))) << "no actor";
    EXPECT_EQ(capturerun::equipmentList(), nullptr);
    EXPECT_TRUE(
        pumpUntil([&] { return watch->hubs().size() == 1 && watch->hubs()[0].state == HubWatch::State::Streaming; },
            timeout(5000)))
        << "the hub watch does not list the hub";
    EXPECT_TRUE(watch->isWatching());

    // The actor moves in the view while the ground around it stays still.
    ASSERT_TRUE(pumpUntil([&] { return changedBox(empty, grabView(view)).isValid(); }, timeout(10000)))
        << "the actor never appeared in the view";
    // Grabs 5 ticks apart until 10 pairs running differ inside the actor's box (a loaded
    // machine may deliver no new frame between two grabs now and then).
    std::vector<QImage> grabs;
    grabs.push_back(grabView(view));
    QRect actorBox = changedBox(empty, grabs.back());
    int running = 0;
    int best = 0;
    while (running < 10 && grabs.size() < 60) {
        ASSERT_TRUE(waitTicks(ticks, 5));
        grabs.push_back(grabView(view));
        actorBox |= changedBox(empty, grabs.back());
        const QImage& a = grabs[grabs.size() - 2];
        running = changedInside(a, grabs.back(), actorBox) > 0 ? running + 1 : 0;
        best = std::max(best, running);
    }
    for (size_t i = 0; i < grabs.size(); ++i)
        grabs[i].save(QStringLiteral("%1/actor_%2.png").arg(outputFolder()).arg(int(i), 2, 10, QLatin1Char('0')));
    EXPECT_GE(best, 10) << "moving pairs running, at most " << best << " of " << grabs.size() - 1;
    ASSERT_TRUE(actorBox.isValid());
    std::vector<QPoint> ground;
    const QPoint c = actorBox.center();
    for (const QPoint& p : {QPoint(actorBox.left() - 150, c.y()), QPoint(actorBox.right() + 150, c.y()),
                            QPoint(c.x(), actorBox.bottom() + 150), QPoint(actorBox.left() - 150, actorBox.bottom()),
                            QPoint(actorBox.right() + 150, actorBox.bottom())})
        if (empty.rect().contains(p)) ground.push_back(p);
    ASSERT_FALSE(ground.empty()) << "the view is too small for ground 150 px from the actor "
                                 << actorBox.x() << "," << actorBox.y() << " " << actorBox.width() << "x"
                                 << actorBox.height();
    for (size_t i = 0; i + 1 < grabs.size(); ++i)
        for (const QPoint& p : ground)
            EXPECT_TRUE(near(grabs[i].pixel(p), grabs[i + 1].pixel(p))) << "ground moved at " << p.x() << "," << p.y();

    // Ctrl+R, Yes, OK in "Record Settings", two seconds, Ctrl+R.
    QString folder;
    DialogChain recordDialogs(
        {[] {
             auto* question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
             QAbstractButton* yes = question ? question->button(QMessageBox::Yes) : nullptr;
             if (!yes || !yes->isVisible()) return false;
             yes->click();
             return true;
         },
         [&] {
             QDialog* settings = capturerun::dialogTitled("Record Settings");
             auto* ok = settings ? settings->findChild<QPushButton*>("pushButton_OK") : nullptr;
             if (!ok || !ok->isVisible()) return false;
             folder = settings->findChild<QLineEdit*>("lineEdit_Folder")->text();
             ok->click();
             return true;
         }},
        timeout(10000));
    ASSERT_TRUE(activate(window));
    QTest::keyClick(window, Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(pumpUntil([&] { return recordDialogs.done(); }, timeout(10000)))
        << "record dialogs driven: " << recordDialogs.stepsDone();
    capturerun::pumpFor(2000);
    ASSERT_TRUE(activate(window));
    QTest::keyClick(window, Qt::Key_R, Qt::ControlModifier);
    const QString raw = QDir(folder).filePath("Scene.raw");
    ASSERT_TRUE(pumpUntil([&] { return QFileInfo(raw).size() > 0; }, timeout(5000))) << raw.toStdString();
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath("Scene.xml")));
    // The recording holds the actor's frames of those seconds: its totals are written when
    // it stops.
    const QByteArray rawPath = QFile::encodeName(raw);
    int32_t recorded = 0;
    EXPECT_TRUE(pumpUntil(
        [&] {
            const KVRawFileInfo* info = KVGetRawFileInfo(rawPath.constData());
            recorded = info ? int32_t{info->totalFrames} : 0;
            return recorded >= 60;
        },
        timeout(5000)))
        << "frames in the recording: " << recorded;
    // The work directory the recent list names is the recording's folder.
    ASSERT_NE(shellContext().recentRecorder, nullptr);
    EXPECT_EQ(shellContext().recentRecorder->currentWorkDirectory(), QDir(folder))
        << shellContext().recentRecorder->currentWorkDirectory().path().toStdString() << " vs " << folder.toStdString();

    // Ctrl+F gives full screen; Escape in the 3D view leaves it.
    ASSERT_TRUE(activate(window));
    QTest::keyClick(window, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(pumpUntil([&] { return window->isFullScreen() && window->windowState().testFlag(Qt::WindowFullScreen); },
                          timeout(5000)));
    view->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(pumpUntil([&] { return QApplication::focusWidget() == view; }, timeout(5000)));
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_TRUE(pumpUntil([&] { return !window->isFullScreen() && !window->windowState().testFlag(Qt::WindowFullScreen); },
                          timeout(5000)));

    // A hub that falls silent is told lost by the watch, which kept looking while it streamed.
    hub->command("silent 0");
    EXPECT_TRUE(pumpUntil(
        [&] { return watch->hubs().size() == 1 && watch->hubs()[0].state == HubWatch::State::Lost; }, timeout(10000)))
        << "the silent hub was not told lost";

    // Leaving: the hub's actor goes with the devices.
    program.shutDown();
}

// Ctrl+R, Yes, OK in "Record Settings": the take's folder.
QString startRecording(MainWindow* window)
{
    QString folder;
    const DialogChain::Step yes = [] {
        auto* question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QAbstractButton* button = question ? question->button(QMessageBox::Yes) : nullptr;
        if (!button || !button->isVisible())
            return false;
        button->click();
        return true;
    };
    const DialogChain::Step ok = [&] {
        QDialog* settings = capturerun::dialogTitled("Record Settings");
        auto* button = settings ? settings->findChild<QPushButton*>("pushButton_OK") : nullptr;
        if (!button || !button->isVisible())
            return false;
        folder = settings->findChild<QLineEdit*>("lineEdit_Folder")->text();
        button->click();
        return true;
    };
    DialogChain recordDialogs({yes, ok}, timeout(10000));
    if (!activate(window))
        return QString();
    QTest::keyClick(window, Qt::Key_R, Qt::ControlModifier);
    if (!pumpUntil([&] { return recordDialogs.done(); }, timeout(10000)))
        return QString();
    return folder;
}

// One of two hubs dies during a take: the take stops and is kept; long after the bar is
// back at "Ready", "Details" still tells it legibly in the dark and the light style, and the
// debug log names the take, where it is kept and why it stopped.
TEST(CaptureEndToEnd, AHubLostDuringATakeIsToldInDetailsInBothStylesAndInTheDebugLog)
{
    NETNS_REQUIRE();
    capturerun::Sandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());
    const QString logPath = sandbox.root() + QStringLiteral("/Logs/debug.log");
    ASSERT_TRUE(DebugLog::install(logPath));
    const QString host = QStringLiteral("%1:7009").arg(netns::kHostAddress);
    auto stays = capturerun::Hubsim::network({"--family", "kova", "--sensors", capturerun::fullBodySensors(), "--rate",
        "60", "--identity", "VXE2E:515151", "--host", host, "--udp", "10.213.0.2"});
    auto dies = capturerun::Hubsim::network({"--family", "kova", "--sensors", capturerun::fullBodySensors(), "--rate",
        "60", "--identity", "VXE2E:525252", "--host", host, "--udp", "10.213.0.3"});
    ASSERT_TRUE(stays->ready() && dies->ready()) << "hubsim did not start";

    capturerun::Options options;
    options.hostAddress = QString::fromLatin1(netns::kHostAddress);
    options.hostPort = 7009;
    capturerun::Program program(options);
    QString why;
    ASSERT_TRUE(program.start(&why)) << why.toStdString();
    MainWindow* window = program.window();
    window->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    ASSERT_TRUE(activate(window));
    int actors = 0;
    for (const char* identity : {"515151", "525252"}) {
        QStringList rows;
        ASSERT_TRUE(capturerun::connectFromEquipmentList(window, QString::fromLatin1(identity), timeout(10000), &rows))
            << "no Connect for " << identity << "; rows: " << rows.join(", ").toStdString();
        ++actors;
        ASSERT_TRUE(pumpUntil([&] { return capturerun::actorCount() == actors; }, timeout(10000)))
            << "no actor for " << identity;
        ASSERT_TRUE(activate(window));
    }
    YTMotionCaptureForm* form = capturerun::captureForm();
    ASSERT_NE(form, nullptr);

    const QString folder = startRecording(window);
    ASSERT_FALSE(folder.isEmpty()) << "the take did not start";
    ASSERT_TRUE(form->isRecording());
    capturerun::pumpFor(1000);
    dies.reset();
    ASSERT_TRUE(pumpUntil([&] { return !form->isRecording(); }, timeout(20000))) << "the take went on";
    const QString raw = QDir(folder).filePath(QStringLiteral("Scene.raw"));
    EXPECT_TRUE(pumpUntil([&] { return QFileInfo(raw).size() > 0; }, timeout(5000))) << raw.toStdString();
    auto* bar = window->findChild<YTStatusBar*>();
    ASSERT_NE(bar, nullptr);
    const QString stopped = QStringLiteral("Recording stopped due to device disconnection.");
    EXPECT_TRUE(pumpUntil([&] { return bar->htmlLog().contains(stopped); }, timeout(10000)))
        << bar->currentText().toStdString();

    QTest::mouseDClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(40, bar->height() / 2));
    ASSERT_TRUE(pumpUntil([&] { return bar->logDialog() && bar->logDialog()->isVisible(); }, timeout(5000)));
    LogDlg* details = bar->logDialog();
    // Window > Style: light, then dark again.
    for (int style : {1, 0}) {
        SCOPED_TRACE(style == 0 ? "dark" : "light");
        window->OnStyle(style);
        ASSERT_TRUE(details->logView()->toPlainText().contains(stopped));
        // Every line of the session, the stop's among them.
        for (const QString& line : details->logView()->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            QString seen;
            EXPECT_TRUE(
                pumpUntil([&] { return shown::lineContrast(details->logView(), line, &seen) >= 4.5; }, timeout(5000)))
                << line.toStdString() << ": " << seen.toStdString();
        }
        details->grab().save(QStringLiteral("%1/details_%2.png").arg(outputFolder(), style == 0 ? "dark" : "light"));
    }

    DebugLog::uninstall();
    QFile log(logPath);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(log.readAll());
    QString stopLine;
    for (const QString& line : written.split(QLatin1Char('\n')))
        if (line.contains(QStringLiteral("Recording")) && line.contains(QStringLiteral("stopped")))
            stopLine = line;
    EXPECT_TRUE(stopLine.contains(QStringLiteral("\"Scene\"")) && stopLine.contains(raw) &&
        stopLine.contains(QStringLiteral("525252")) && stopLine.contains(QStringLiteral("lost")))
        << "stop line: " << stopLine.toStdString();
    program.shutDown();
}

}  // namespace

int main(int argc, char** argv)
{
    const bool listing = vstest::listingOnly(argc, argv);
    if (!listing) capturerun::enterNetwork();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
