/*
 * Builds the surroundings the firmware tests run in. runMain prepares the process once: a
 * temporary home, the application object and the solver services. Env then sets up one test:
 * settings, shell context, prompt handler, bundle file and finally the SDK, which reaches the test
 * through Host. During a test the code under test asks Host for a device and Answers for a button,
 * and both record that they were asked. Env takes its parts down with the SDK first, while the
 * handler and the context are still in place.
 */
#pragma once
// Around the firmware update window in a test: a host with a main window (with a "Help"
// menu), a common application-data folder holding a fwbundle bundle as "Firmware.fb", the
// picker answered from a list the test sets, the prompts answered by a responder, the solver
// services, and one scripted device.
#include "tests/support/home/redirecthome.h"
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "app/shell/feedback/prompts.h"
#include "app/shell/feedback/ytguimanager.h"
#include "app/shell/shellcontext.h"
#include "app/shell/ytsettings.h"
#include "app/tools/firmware/firmwaretimings.h"
#include "tests/support/devices/scripteddevice.h"
#include "tests/support/sdkhost/testhost.h"
#include "tests/support/wait/waitfor.h"
#include "tests/zucore/solver/solver_services.h"
#include "tools/fwbundle/fwbundle.h"
#include "zucore/comm/equipmentsmanager.h"
#include "zucore/equipmentext/equipmentext.h"
#include "zucore/equipmentext/equipmentsmanagerext.h"
#include "zusdk/zuapplication.h"
#include "zusdk/zuuimanager.h"

namespace fwtest {

using vstest::drain;
using vstest::waitFor;

class Host : public testsupport::TestHost
{
public:
    Host()
    {
        auto* help = window.menuBar()->addMenu(QStringLiteral("Help"));
        help->setObjectName(QStringLiteral("Help"));
    }
    QWidget* mainWindow() override { return &window; }
    QString commonAppDataPath() override { return dataDir; }
    int gyroType() override { return 1; }
    // With no pick set, the list stays empty, as when the user chooses nothing; the run is counted
    // either way.
    void chooseCandidateActors(std::vector<zucore::EquipmentExt*>& out, QWidget*) override
    {
        ++pickerRuns;
        if (pick)
            out.push_back(pick);
    }

    QMainWindow window;
    QString dataDir;
    // Not owned: the test keeps the device alive while it may be picked.
    zucore::EquipmentExt* pick = nullptr;
    int pickerRuns = 0;
};

// Records every prompt and answers from a queue of buttons (Yes when it runs dry).
class Answers : public PromptHandler
{
public:
    QStringList texts;
    QList<int> buttons;
    bool checkRemember = false;
    PromptAnswer answer(const PromptRequest& r) override
    {
        texts << r.text;
        PromptAnswer a;
        // With {No} queued, the first prompt gets No and the next one Yes.
        a.button = buttons.isEmpty() ? int(QMessageBox::Yes) : buttons.takeFirst();
        a.checked = checkRemember;
        return a;
    }
    int count(const QString& text) const { return texts.count(text); }
};

class Env
{
public:
    // The context must exist before the SDK starts, and so must the bundle's folder, which Host
    // reports to the SDK.
    Env()
    {
        settings.reset(new YTSettings);
        ShellContext ctx;
        ctx.settings = settings.get();
        ctx.guiManager = &gui;
        ctx.mainWindow = &host.window;
        scope.reset(new ShellContextScope(ctx));
        previous = Prompts::setHandler(&answers);
        host.dataDir = data.path();
        writeBundle(fwbundle::fixtureContents());
        sdk.reset(new ZUApplication(&host, {}));
        sdk->initialize();
        // Milliseconds; short, so that a test can wait for the tip to go.
        firmwaretool::timings().toolTipMs = 40;
    }
    // Clearing and syncing the settings keeps values stored by one test out of the next.
    ~Env()
    {
        sdk->release();
        sdk.reset();
        Prompts::setHandler(previous);
        scope.reset();
        settings->clear();
        settings->sync();
    }
    // Writes to the same path as the constructor, so a test replaces the good bundle by calling
    // this again.
    void writeBundle(const fwbundle::Contents& c, fwbundle::Breakage b = fwbundle::Breakage::None)
    {
        fwbundle::writeFile(
            QDir(data.path()).filePath(QStringLiteral("Firmware.fb")).toStdString(), fwbundle::write(c, b));
    }

    // Declared first and so destroyed last: the folder outlasts the members that may use it.
    QTemporaryDir data;
    Host host;
    YTGuiManager gui;
    Answers answers;
    std::unique_ptr<YTSettings> settings;
    std::unique_ptr<ShellContextScope> scope;
    std::unique_ptr<ZUApplication> sdk;
    PromptHandler* previous = nullptr;
};

inline zucore::comm::kova::HWCP_VERSION v(const fwbundle::Version& f)
{
    return zucore::comm::kova::HWCP_VERSION{{f.f[0], f.f[1], f.f[2], f.f[3]}};
}

inline int runMain(int argc, char** argv)
{
    // Read before InitGoogleTest, which removes the arguments it recognises from argv.
    const bool listing = vstest::listingOnly(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // Listing needs no home, application or services, so it returns before they are made.
    if (listing)
        return RUN_ALL_TESTS();
    QTemporaryDir root;
    if (!root.isValid())
        return 2;
    // Must come before the application and the services start, so that their files go under the
    // temporary root.
    vstest::redirectHome(root.path());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Left undeleted, so it outlives the objects torn down when this function returns.
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    solvertest::SolverServices::startUp((root.path() + "/data").toStdString());
    // The device manager's facade, over a manager that never looks for devices.
    zucore::EquipmentsManagerExt::instance()->initialize(zucore::comm::EquipmentsManager::instance());
    // The result is kept so that the services stop before the temporary root is removed.
    const int rc = RUN_ALL_TESTS();
    solvertest::SolverServices::shutDown();
    return rc;
}

}  // namespace fwtest
