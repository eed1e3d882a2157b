#pragma once
// The whole capture program in the test's own process: folders and settings redirected into
// a temporary root, the application object and the main window made and started as main
// does, simulated hubs (the hubsim program) over UDP in the hubs' network namespace or on a
// pseudo-terminal, waits that run the event loop, and finders for the window's parts.
//
// One application object per process: a test program runs one Program at a time, and the
// application object itself lives until the process ends.
#include "app/shell/feedback/prompts.h"
#include "tests/support/wait/waitfor.h"
#include "zucore/equipmentext/equipmentsmanagerext.h"

#include <QDialog>
#include <QMessageBox>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class MainWindow;
class QWidget;
class VexoApplication;
class YTMotionCaptureForm;
class YTSettings;

namespace capturerun {

// Runs the event loop until done() holds or timeoutMs passed; done()'s last value.
using vstest::waitFor;
inline bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 60000)
{
    return vstest::waitFor(done, timeoutMs);
}
// Runs the event loop for ms.
void pumpFor(int ms);
// A time-out for one wait of the program: ms, stretched under the sanitizers.
int timeout(int ms);

// The folder under the build's test-output/ where a whole-program test keeps its pictures,
// made if missing.
QString outputFolder(const QString& name);

// Answers every box with Yes and keeps its text.
struct YesToAll : PromptHandler {
    PromptAnswer answer(const PromptRequest& r) override
    {
        texts << r.text;
        PromptAnswer a;
        a.button = QMessageBox::Yes;
        return a;
    }
    QStringList texts;
};

// Moves the test into its own network namespace, joined to the hubs' one (root only).
// Call first in main, before any thread; false with the reason printed when unavailable
// (tests then skip with NETNS_REQUIRE()).
bool enterNetwork();

// The host address a program started with an empty Options::hostAddress takes: the test
// network's after enterNetwork(), else the test interface of the test's own network namespace
// (tests/support/isolate). Empty with the reason when the test runs on the machine's network,
// where the program's UDP road would reach the LAN: the test then skips
// (CAPTURERUN_REQUIRE_NETWORK()).
QString hostAddress(QString* why = nullptr);

// HOME, the XDG folders, TMPDIR, the start-up trace and the user settings redirected into a
// fresh temporary root. Make it before the application object.
class Sandbox
{
public:
    Sandbox();
    bool isValid() const { return dir_.isValid(); }
    QString root() const { return dir_.path(); }
    // root/relative, made when missing.
    QString folder(const QString& relative) const;
    // The start-up and shut-down steps that the program writes ("start init", ...).
    QString traceFile() const;
    QStringList traceSteps() const;

private:
    QTemporaryDir dir_;
};

// The hubsim program. Network hubs run in the hubs' namespace ("--udp ADDR" per hub); a
// serial hub runs in the test's namespace on a pseudo-terminal ("--pty").
class Hubsim
{
public:
    static std::unique_ptr<Hubsim> network(const QStringList& args);
    static std::unique_ptr<Hubsim> serial(const QStringList& args);
    // A serial hub run in the hubs' namespace (its pseudo-terminal serves this one as well),
    // so that it can join over UDP from there once unplugged.
    static std::unique_ptr<Hubsim> serialInHubs(const QStringList& args);
    ~Hubsim();

    // Waits for the program to report itself ready ("UDP ready" or "PTY <path>").
    bool ready(int timeoutMs = 20000);
    // The pseudo-terminal's path (serial), for VEXO_EXTRA_SERIAL_PORTS.
    QString ptyPath();
    int count(const std::string& needle);
    std::vector<std::string> lines();
    // A line on the program's standard input ("silent 0", "return 0" ...).
    void command(const std::string& line);
    bool running() const { return process_.state() != QProcess::NotRunning; }

private:
    explicit Hubsim(const QStringList& command);
    void pull();
    // Dies with the test that started it, also when the test crashes or is killed.
    class ChildProcess : public QProcess
    {
    protected:
        void setupChildProcess() override;
    };
    ChildProcess process_;
    std::string partial_;
    std::vector<std::string> lines_;
};

// A full body on the Kova map's ids: the hub's start needs no mode or sensor-map question.
QString fullBodySensors();

struct Options
{
    // The command line after the program's name.
    QStringList arguments;
    // Where the program takes the hubs' traffic ("Settings/General/SorbelHostAddress" and
    // port). Empty: hostAddress() below with a free port, so runs never share a port.
    QString hostAddress;
    quint16 hostPort = 0;
    // Keeps the stored address and port (a later start on the same root).
    bool storedHost = false;
    // The welcome at start as the stored settings say (else switched off).
    bool welcome = false;
    // Pseudo-terminals the port scan lists beside the real ports.
    QStringList serialPorts;
    // More settings before the start.
    std::function<void(YTSettings&)> settings;
    // Runs with the main window shown, just before the devices start (a port source ...).
    std::function<void()> beforeDevices;
};

// Skips the case with the reason when the program would start on the machine's network.
#define CAPTURERUN_REQUIRE_NETWORK()                                                                                   \
    do {                                                                                                               \
        QString capturerunWhy_;                                                                                        \
        if (::capturerun::hostAddress(&capturerunWhy_).isEmpty())                                                      \
            GTEST_SKIP() << "the program's UDP road needs a network of its own: " << capturerunWhy_.toStdString();     \
    } while (0)

// The program as main runs it: application object, init, main window shown, devices
// started; shutDown() in main's order.
class Program
{
public:
    explicit Program(Options options = {});
    ~Program();

    // False with the reason when a start step fails.
    bool start(QString* why = nullptr);
    void shutDown();

    VexoApplication* app() const { return app_; }
    MainWindow* window() const { return window_; }

private:
    Options options_;
    VexoApplication* app_ = nullptr;
    MainWindow* window_ = nullptr;
    bool started_ = false;
};

// Finders on the running program (null when absent).
MainWindow* mainWindow();
YTMotionCaptureForm* captureForm();
// The central 3D view (the stage's render widget inside the scene widget).
QWidget* sceneView();
// The open top-level dialog with this title ("Equipment list", "Record Settings" ...).
QDialog* dialogTitled(const QString& title);
inline QDialog* equipmentList() { return dialogTitled(QStringLiteral("Equipment list")); }
// The actor list's size.
int actorCount();

// Runs `act` once on the GUI thread at the next turn of whichever event loop runs, a
// dialog's modal loop included: queue the steps inside a dialog, then press the key that
// opens it.
void runSoon(std::function<void()> act);

// Presses Ctrl+1 in `window`, waits in "Equipment list" for a row whose identity contains
// `identity` and shows a Connect button, and presses it. False when that did not happen
// within timeoutMs (each wait); *rows gets the rows last seen, as "port|identity".
bool connectFromEquipmentList(QWidget* window, const QString& identity, int timeoutMs, QStringList* rows = nullptr);

// The device manager's observer as it stands (read by setting it back at once).
zucore::EquipmentsManagerExt::IEquipmentsDelegate* managerObserver();

}  // namespace capturerun
