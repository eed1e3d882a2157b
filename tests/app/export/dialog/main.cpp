/*
 * Starts the real application once, with a recording of its own, so that the tests can drive the
 * export dialog end to end. main builds the surroundings in order: temporary folder, sample
 * recording, redirected home, settings, application, window, devices. It fills the globals on the
 * way, and module() and dialog() go through g_app, so they work only once that is set. The tests
 * share one application and one player, which ensureRecordingOpen brings back to a known state. A
 * Tap collects what the solver sends during a run, for comparison with the exported files.
 */
#include "tests/support/home/redirecthome.h"
#include "tests/support/isolate/ownnetwork.h"
#include "tests/app/export/dialog/export_env.h"

#include "app/export/fileexportdlg.h"
#include "app/export/fileexportmodule.h"
#include "app/shell/application/mainwindow.h"
#include "app/shell/application/vexoapplication.h"
#include "app/shell/ytsettings.h"
#include "zucore/solver/playcontroller.h"
#include "zusdk/zuapplication.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>

using zucore::solver::OutputPipe;
using zucore::solver::PlayController;

namespace exportenv {
namespace {
VexoApplication* g_app = nullptr;
MainWindow* g_window = nullptr;
QString g_root;
QString g_recording;
}  // namespace

VexoApplication* app()
{
    return g_app;
}
MainWindow* window()
{
    return g_window;
}
QString root()
{
    return g_root;
}
QString recording()
{
    return g_recording;
}
QString folder()
{
    return QFileInfo(g_recording).absolutePath();
}

FileExportModule* module()
{
    for (IModule* m : g_app->sdk()->modules())
        if (auto* e = dynamic_cast<FileExportModule*>(m))
            return e;
    return nullptr;
}

FileExportDlg* dialog()
{
    FileExportModule* m = module();
    return m ? m->dialog() : nullptr;
}

// Tests the condition before the clock, so one that already holds succeeds even with ms 0. A
// condition that is never true makes this a plain pause during which events are still handled.
bool waitFor(const std::function<bool()>& cond, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

// Reopens the file only if the player has none or another one, but pauses and seeks to 250 in
// either case; tests check that an export returns the player there.
void ensureRecordingOpen()
{
    PlayController& pc = PlayController::instance();
    if (pc.state() == PlayController::NoFile ||
        QFile::decodeName(QByteArray::fromStdString(pc.filePath())) != g_recording)
        pc.openFile(QFile::encodeName(g_recording).toStdString(), true);
    pc.pause(true);
    pc.setPlayingPosition(250);
    waitFor([&] { return pc.playingPosition() == 250; }, 5000);
}

Tap::Tap()
{
    OutputPipe& pipe = OutputPipe::instance();
    handle_ = pipe.createSubscriber(OutputPipe::LiveSubscriber);
    pipe.setBvhCallback(handle_, [this](const zucore::solver::_tagBVH_PIPE_DATA_FRAME* f, int length) {
        // The header read here is the test's own: avatar at byte 18 (current layout).
        const auto* bytes = reinterpret_cast<const uint8_t*>(f);
        // Copied out with memcpy because offsets 6 and 18 are not aligned for reading an int32_t
        // in place.
        int32_t avatar = 0, count = 0;
        std::memcpy(&count, bytes + 6, 4);
        std::memcpy(&avatar, bytes + 18, 4);
        // A count of 180 needs 64 + 720 = 784 bytes; a shorter frame is ignored. The 64-bit
        // product cannot overflow on a huge count.
        if (count < 0 || 64 + 4 * static_cast<int64_t>(count) > length)
            return;
        std::vector<float> v(static_cast<size_t>(count));
        std::memcpy(v.data(), bytes + 64, v.size() * 4);
        {
            // The lock ends before onFrame runs, so a hook that sleeps does not block frames() or
            // clear().
            std::lock_guard<std::mutex> lk(m_);
            frames_.emplace_back(avatar, std::move(v));
        }
        if (onFrame)
            onFrame(avatar);
    });
    pipe.setCenterOfMassCallback(handle_, [this](int avatar, float* xyz) {
        std::lock_guard<std::mutex> lk(m_);
        centres_.emplace_back(avatar, std::vector<float>(xyz, xyz + 3));
    });
}

// The callbacks hold this, so the subscription has to end with the object.
Tap::~Tap()
{
    OutputPipe::instance().destroySubscriber(handle_);
}

std::vector<std::vector<float>> Tap::frames(int avatar)
{
    std::lock_guard<std::mutex> lk(m_);
    std::vector<std::vector<float>> out;
    for (const auto& f : frames_)
        if (f.first == avatar)
            out.push_back(f.second);
    return out;
}

std::vector<std::vector<float>> Tap::centres(int avatar)
{
    std::lock_guard<std::mutex> lk(m_);
    std::vector<std::vector<float>> out;
    for (const auto& f : centres_)
        if (f.first == avatar)
            out.push_back(f.second);
    return out;
}

void Tap::clear()
{
    std::lock_guard<std::mutex> lk(m_);
    frames_.clear();
    centres_.clear();
}

}  // namespace exportenv

// Setup failures have their own exit codes: 2 temporary folder, 3 init, 4 devices, 5 sample
// recording, 6 wrong length.
int main(int argc, char** argv)
{
    // A help or a listing runs no test: it gets no home, and makes nothing.
    if (vstest::listingOnly(argc, argv)) {
        ::testing::InitGoogleMock(&argc, argv);
        return RUN_ALL_TESTS();
    }
    QTemporaryDir root;
    if (!root.isValid())
        return 2;
    const QString r = root.path();
    exportenv::g_root = r;

    ::testing::InitGoogleMock(&argc, argv);
    const std::string host = ownnet::hostAddressOrSkipAll();
    if (host.empty())
        return RUN_ALL_TESTS();

    // The recording, made by the sample tool before the home is redirected.
    exportenv::g_recording = QDir(r).filePath(QStringLiteral("takes/Take_001.raw"));
    QDir(r).mkpath(QStringLiteral("takes"));
    {
        QProcess p;
        p.start(QStringLiteral(VS_SAMPLEREC),
            {QStringLiteral("--output"), exportenv::g_recording, QStringLiteral("--actors"), QStringLiteral("2"),
                QStringLiteral("--names"), QStringLiteral("Char00,Char01"), QStringLiteral("--seconds"),
                QStringLiteral("2.5")});
        // Also false when the tool could not be started, so the exit code is read only from a
        // process that finished.
        if (!p.waitForFinished(120000) || p.exitCode() != 0)
            return 5;
    }
    vstest::redirectHome(r);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    static VexoApplication* app = new VexoApplication(argc, argv);
    exportenv::g_app = app;
    app->setModuleTable({{"FileExportModule", &createFileExportModule}});
    {
        YTSettings s;
        s.setValue(SettingsKey::EnableWelcomeShow, false);
        s.setValue(SettingsKey::EnableWizardShow, false);
        QUdpSocket probe;
        // Port 0 lets the system pick a free port; its number goes into the settings, and the
        // socket closes with this block, before init.
        probe.bind(QHostAddress(QHostAddress::LocalHost), 0);
        s.setValue(SettingsKey::SorbelHostAddress, QString::fromStdString(host));
        s.setValue(SettingsKey::SorbelHostPort, probe.localPort());
        s.sync();
    }
    if (!app->init())
        return 3;
    auto* window = new MainWindow;
    exportenv::g_window = window;
    app->initMainWindow(window);
    window->show();
    if (!app->startDevices())
        return 4;
    exportenv::ensureRecordingOpen();
    // 2.5 seconds at 120 Hz are 300 frames; tests use ranges up to 299.
    if (PlayController::instance().totalFrames() != 300)
        return 6;
    const int rc = RUN_ALL_TESTS();
    // The window is deleted only after shutdown, and releaseMembers comes last.
    app->shutdown();
    delete window;
    app->releaseMembers();
    return rc;
}
