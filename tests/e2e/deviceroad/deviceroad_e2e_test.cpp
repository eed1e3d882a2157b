// The whole capture program on a computer without a network address (an offline laptop, a
// container): start-up ends, a serial hub connects and streams, the program says once in
// its status bar that network hubs wait for an address, and it binds the UDP road by itself
// when an address appears. Values applied in a panel of the hub's actor are in the hub's
// parameter file after the program quits with the hub connected.
#include "app/actorsetup/ytsmoothfactorwidget.h"
#include "app/shell/application/mainwindow.h"
#include "app/shell/dialogs/settingsgeneral.h"
#include "app/shell/dialogs/ytsettingsdlg.h"
#include "app/shell/languagemanager.h"
#include "app/shell/ytsettings.h"
#include "app/shell/feedback/ytstatusbar.h"
#include "app/shell/shellcontext.h"
#include "tests/support/capturerun/capturerun.h"
#include "tests/support/prompts/promptresponder.h"
#include "ui_ytsmoothfactorwidget.h"
#include "zucore/comm/equipmentsmanager.h"
#include "zucore/solver/actorsmanager.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCheckBox>
#include <QDirIterator>
#include <QFile>
#include <QHostAddress>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QUdpSocket>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sched.h>

namespace {

using capturerun::pumpUntil;
using capturerun::timeout;

// Whether main moved the test into a namespace with only loopback.
bool g_ownNetwork = false;

constexpr const char* kAddedAddress = "10.213.77.1";

// The parameter files the program wrote under the sandbox.
QStringList parameterFiles(const QString& root)
{
    QStringList out;
    QDirIterator it(root, {QStringLiteral("*_param.xml")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    return out;
}

// The status bar tells, once, that the computer has no network address.
void expectNoAddressSaidOnce()
{
    YTStatusBar* bar = shellContext().statusBar;
    ASSERT_NE(bar, nullptr);
    const QString waiting = QStringLiteral(
        "No network address: network hubs are found once this computer has one. Serial hubs work as usual.");
    EXPECT_TRUE(pumpUntil([&] { return bar->htmlLog().contains(waiting); }, timeout(10000)))
        << bar->htmlLog().toStdString();
    EXPECT_EQ(bar->htmlLog().count(waiting), 1) << "said once";
}

QString readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Whether the program holds ip:port (a second bind without address reuse fails).
bool portHeld(const QString& ip, quint16 port)
{
    QUdpSocket probe;
    return !probe.bind(QHostAddress(ip), port);
}

// File > Settings...: on the General page, with no address of this computer to show, the
// language is changed and OK pressed. Whether OK closed the dialog, and the address shown.
bool changeLanguageInSettings(QWidget* window, const QString& language, QString* shownAddress, bool* closedByOk)
{
    bool ran = false, finished = false;
    capturerun::runSoon([&] {
        YTSettingsDlg* dialog = nullptr;
        pumpUntil(
            [&] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if ((dialog = qobject_cast<YTSettingsDlg*>(w)) && dialog->isVisible())
                        return true;
                dialog = nullptr;
                return false;
            },
            timeout(20000));
        auto* general = dialog ? qobject_cast<SettingsGeneral*>(dialog->pageAt(0)) : nullptr;
        auto* ok = dialog ? dialog->findChild<QPushButton*>(QStringLiteral("buttonOK")) : nullptr;
        auto* languages = general ? general->findChild<QComboBox*>(QStringLiteral("langList")) : nullptr;
        if (general && ok && languages) {
            *shownAddress = general->addressEdit()->text();
            languages->setCurrentIndex(languages->findText(language));
            QTest::mouseClick(ok, Qt::LeftButton);
            *closedByOk = !dialog->isVisible();
            ran = true;
        }
        if (dialog && dialog->isVisible())
            dialog->reject();
        finished = true;
    });
    bool triggered = false;
    for (QAction* a : window->findChildren<QAction*>())
        if (!triggered && QString(a->text()).remove(QLatin1Char('&')) == QLatin1String("Settings...")) {
            a->trigger();
            triggered = true;
        }
    pumpUntil([&] { return finished; }, timeout(60000));
    return triggered && ran;
}

TEST(DeviceRoad, WithoutAnAddressStartUpEndsSerialHubsWorkAndTheUdpRoadStartsWhenAnAddressAppears)
{
    if (!g_ownNetwork)
        GTEST_SKIP() << "needs a network namespace of its own (root)";
    capturerun::Sandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());
    auto hub = capturerun::Hubsim::serial(
        {"--family", "kova", "--sensors", capturerun::fullBodySensors(), "--rate", "60", "--identity", "KVHUB:123"});
    ASSERT_TRUE(hub->ready()) << "hubsim did not start";

    capturerun::Options options;
    // No stored address: the program's own choice, in this process's network of loopback only.
    options.storedHost = true;
    options.serialPorts = QStringList{hub->ptyPath()};
    capturerun::Program program(options);
    QString why;
    // A box at start would hold the start here until the test's time-out.
    ASSERT_TRUE(program.start(&why)) << why.toStdString();
    EXPECT_TRUE(sandbox.traceSteps().contains(QStringLiteral("start started")))
        << sandbox.traceSteps().join(", ").toStdString();
    zucore::comm::EquipmentsManager* devices = zucore::comm::EquipmentsManager::instance();
    ASSERT_NE(devices, nullptr);
    const quint16 port = devices->hostAddress().port();
    ASSERT_NO_FATAL_FAILURE(expectNoAddressSaidOnce());

    // The serial hub connects and streams without a network.
    MainWindow* window = program.window();
    QStringList rows;
    ASSERT_TRUE(capturerun::connectFromEquipmentList(window, QStringLiteral("KVHUB000123"), timeout(30000), &rows))
        << rows.join(", ").toStdString();
    ASSERT_TRUE(pumpUntil([] { return capturerun::actorCount() == 1; }, timeout(30000)));

    // Settings without a network address: the empty address is taken, the language changes.
    {
        PromptResponder prompts;  // no box at all
        LanguageManager* lm = shellContext().languageManager;
        ASSERT_NE(lm, nullptr);
        const QStringList names = lm->languages();
        ASSERT_EQ(names.size(), 2) << names.join(", ").toStdString();
        const QString other = names.at(0) == lm->currentLanguage() ? names.at(1) : names.at(0);
        QString shown = QStringLiteral("(not read)");
        bool closed = false;
        ASSERT_TRUE(changeLanguageInSettings(program.window(), other, &shown, &closed));
        prompts.verify();
        EXPECT_TRUE(prompts.shown().isEmpty()) << prompts.shown().at(0).text.toStdString();
        EXPECT_EQ(shown, QString());
        EXPECT_TRUE(closed);
        EXPECT_EQ(lm->currentLanguage(), other);
        ASSERT_NE(shellContext().settings, nullptr);
        EXPECT_EQ(shellContext().settings->value(QLatin1String(SettingsKey::SorbelHostAddress)).toString(), QString());
        EXPECT_TRUE(devices->hostAddress().ip.empty());
    }

    // An address appears: the UDP road binds to it by itself.
    ASSERT_EQ(std::system("ip link add vxsdr0 type veth peer name vxsdr1 && ip addr add 10.213.77.1/24 dev vxsdr0 && "
                          "ip link set vxsdr0 up && ip link set vxsdr1 up"),
        0);
    EXPECT_TRUE(pumpUntil(
        [&] {
            return devices->hostAddress().ip == kAddedAddress && portHeld(QString::fromLatin1(kAddedAddress), port);
        },
        timeout(15000)))
        << devices->hostAddress().toString();

    // Smooth Factor of the hub's actor: enabled, hips 8, applied.
    auto& actors = zucore::solver::ActorsManager::instance();
    actors.setCurrentActor(actors.actorAt(0), true);
    YTSmoothFactorWidget* smooth = window->findChild<YTSmoothFactorWidget*>();
    ASSERT_NE(smooth, nullptr);
    auto* enable = smooth->findChild<QCheckBox*>(QStringLiteral("checkBox_Enable"));
    auto* hipDisp = smooth->findChild<QLineEdit*>(QStringLiteral("lineEdit_HD"));
    auto* hipRot = smooth->findChild<QLineEdit*>(QStringLiteral("lineEdit_HR"));
    auto* apply = smooth->findChild<QPushButton*>(QStringLiteral("pushButton_Apply"));
    ASSERT_TRUE(enable && hipDisp && hipRot && apply);
    enable->setChecked(true);
    hipDisp->setText(QStringLiteral("8"));
    hipRot->setText(QStringLiteral("8"));
    apply->click();

    // Quit with the hub connected.
    program.shutDown();
    const QStringList files = parameterFiles(sandbox.root());
    ASSERT_EQ(files.size(), 1) << files.join(", ").toStdString();
    EXPECT_TRUE(files[0].endsWith(QStringLiteral("_fullbody_param.xml"))) << files[0].toStdString();
    const QString text = readAll(files[0]);
    EXPECT_TRUE(text.contains(QStringLiteral("key=\"HipDisp\">8<"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("key=\"HipRot\">8<"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("key=\"SmoothEnable\">1<"))) << text.toStdString();
}

// A first start on such a computer opens the welcome dialog; the line about the missing
// address is in the status bar and its log all the same.
TEST(DeviceRoad, WithoutAnAddressTheWelcomeDialogOpensAndTheBarStillSaysSo)
{
    if (!g_ownNetwork)
        GTEST_SKIP() << "needs a network namespace of its own (root)";
    capturerun::Sandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());
    capturerun::Options options;
    options.storedHost = true;
    options.welcome = true;
    capturerun::Program program(options);
    QString why;
    ASSERT_TRUE(program.start(&why)) << why.toStdString();
    QWidget* welcome = nullptr;
    EXPECT_TRUE(pumpUntil(
        [&] {
            welcome = program.window()->findChild<QWidget*>(QStringLiteral("WelcomeDialog"));
            return welcome && welcome->isVisible();
        },
        timeout(10000)));
    ASSERT_NO_FATAL_FAILURE(expectNoAddressSaidOnce());
    if (welcome)
        welcome->close();
    program.shutDown();
}

}  // namespace

int main(int argc, char** argv)
{
    // Before any thread: a network namespace of this process alone, with only loopback.
    g_ownNetwork = ::unshare(CLONE_NEWNET) == 0 && std::system("ip link set lo up") == 0;
    if (!g_ownNetwork)
        std::printf("no network namespace of its own: the test is skipped\n");
    qputenv("QT_NO_GLIB", "1");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
