// The welcome, settings, about and full-screen windows in the whole capture program, in
// process under the test display. A Kova hub ("KVHUB", 123) waits on a pseudo-terminal;
// two sample recordings and a missing path are the recent files. The first start shows the
// welcome with the hub and the two recordings; "Don't show this again" is ticked. Settings
// refuses an address that is not the machine's and keeps the dialog open, then moves the
// device layer to port 7123, where a network hub started only now finds it. About shows the
// versions and the licence; Ctrl+F shows the full-screen hint, which hides by itself. A
// second start (a second process on the same folders) shows no welcome and the new port.
#include "app/shell/application/mainwindow.h"
#include "app/shell/application/vexoapplication.h"
#include "app/shell/application/welcomedialog.h"
#include "app/shell/dialogs/floatlabel.h"
#include "app/shell/dialogs/settingsadvanced.h"
#include "app/shell/dialogs/settingsgeneral.h"
#include "app/shell/dialogs/ytaboutdialog.h"
#include "app/shell/dialogs/ytsettingsdlg.h"
#include "app/shell/feedback/recentlist.h"
#include "app/shell/feedback/ytstatusbar.h"
#include "app/shell/shellcontext.h"
#include "app/shell/ytsettings.h"
#include "app/workspace/ytcandidateactorlist.h"
#include "tests/support/capturerun/capturerun.h"
#include "tests/support/home/redirecthome.h"
#include "tests/support/netns/testnetwork.h"
#include "tests/support/prompts/promptresponder.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidgetItem>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using capturerun::pumpUntil;
using capturerun::timeout;

constexpr const char* kSecondStartRoot = "VEXO_SECOND_START_ROOT";

template <typename T> T* visibleTopLevel()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w))
            if (t->isVisible())
                return t;
    return nullptr;
}

// The titles of the visible top-level windows.
QString shownWindows()
{
    QStringList titles;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            titles << QStringLiteral("%1 \"%2\"").arg(w->metaObject()->className(), w->windowTitle());
    return titles.join(QStringLiteral(", "));
}

// Every row of a device list as its columns joined by "|".
QStringList rowsOf(const QTreeWidget* tree)
{
    QStringList rows;
    for (int i = 0; tree && i < tree->topLevelItemCount(); ++i) {
        QStringList cells;
        for (int c = 0; c < tree->columnCount(); ++c)
            cells << tree->topLevelItem(i)->text(c);
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

bool anyRowContains(const QStringList& rows, const QString& text)
{
    for (const QString& r : rows)
        if (r.contains(text))
            return true;
    return false;
}

// The menu command whose text, without its "&" marks, is `text`; triggered.
bool trigger(QWidget* window, const QString& text)
{
    for (QAction* a : window->findChildren<QAction*>())
        if (QString(a->text()).remove(QLatin1Char('&')) == text) {
            a->trigger();
            return true;
        }
    return false;
}

QString stored(const char* key)
{
    QSettings* s = shellContext().settings;
    return s ? s->value(QLatin1String(key)).toString() : QStringLiteral("(no store)");
}

// What the General page showed and how the dialog ended, read inside its modal run.
struct SettingsRun {
    QStringList sections;
    QString address, port;
    bool openAfterRefusal = false;
    QString addressKeyAfterRefusal, portKeyAfterRefusal;
    bool closedByOk = false;
    bool done = false;
};

// Opens File > Settings... and runs `act` on the dialog inside its modal loop.
bool runSettings(QWidget* window, const std::function<void(YTSettingsDlg*, SettingsGeneral*)>& act)
{
    bool ran = false, finished = false;
    capturerun::runSoon([&] {
        YTSettingsDlg* dialog = nullptr;
        if (pumpUntil([&] { return (dialog = visibleTopLevel<YTSettingsDlg>()) != nullptr; }, timeout(20000))) {
            QPointer<YTSettingsDlg> guard(dialog);
            auto* general = qobject_cast<SettingsGeneral*>(dialog->pageAt(0));
            if (general) {
                act(dialog, general);
                ran = true;
            }
            if (guard && guard->isVisible())
                guard->reject();
        }
        finished = true;
    });
    if (!trigger(window, QStringLiteral("Settings...")))
        return false;
    pumpUntil([&] { return finished; }, timeout(60000));
    return ran;
}

void type(QLineEdit* edit, const QString& text)
{
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

QString record(const QString& path)
{
    QProcess rec;
    rec.start(QStringLiteral(VS_SAMPLEREC), {"--output", path, "--seconds", "1"});
    if (!rec.waitForFinished(timeout(60000)) || rec.exitCode() != 0 || !QFile::exists(path))
        return QString::fromUtf8(rec.readAllStandardError());
    return QString();
}

TEST(SettingsEndToEnd, WelcomeSettingsAboutAndHintAcrossTwoStarts)
{
    if (!qEnvironmentVariableIsEmpty(kSecondStartRoot))
        GTEST_SKIP() << "the second start runs alone";
    NETNS_REQUIRE();
    capturerun::Sandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());

    const QString takes = sandbox.folder(QStringLiteral("takes"));
    const QString first = takes + QStringLiteral("/first_take.raw");
    const QString second = takes + QStringLiteral("/second_take.raw");
    ASSERT_EQ(record(first), QString());
    ASSERT_EQ(record(second), QString());

    auto serialHub = capturerun::Hubsim::serial(
        {"--family", "kova", "--sensors", capturerun::fullBodySensors(), "--rate", "60", "--identity", "KVHUB:123"});
    ASSERT_TRUE(serialHub->ready()) << "hubsim did not start";

    capturerun::Options options;
    options.hostAddress = QString::fromLatin1(netns::kHostAddress);
    options.hostPort = 7009;
    options.serialPorts = QStringList{serialHub->ptyPath()};
    options.welcome = true;
    options.settings = [&](YTSettings& s) {
        s.setValue(QStringLiteral("UserTrack/RecentFile"),
            RecentList::serialise({first, takes + QStringLiteral("/missing.raw"), second}));
    };
    capturerun::Program program(options);
    QString why;
    ASSERT_TRUE(program.start(&why)) << why.toStdString();
    MainWindow* window = program.window();

    // First start: the welcome lists the hub and the two recordings that exist.
    QPointer<WelcomeDialog> welcome;
    ASSERT_TRUE(pumpUntil([&] { return (welcome = visibleTopLevel<WelcomeDialog>()) != nullptr; }, timeout(20000)))
        << "no welcome";
    QStringList rows;
    EXPECT_TRUE(pumpUntil(
        [&] {
            rows = rowsOf(welcome->candidateList());
            return anyRowContains(rows, QStringLiteral("KVHUB000123"));
        },
        timeout(30000)))
        << "welcome rows: " << rows.join(", ").toStdString();
    ASSERT_EQ(welcome->recentLabels().size(), 2);
    EXPECT_EQ(welcome->recentLabels()[0]->y(), 80);
    EXPECT_EQ(welcome->recentLabels()[1]->y(), 115);
    EXPECT_TRUE(welcome->recentLabels()[0]->text().contains(QStringLiteral("first_take.raw")));
    EXPECT_TRUE(welcome->recentLabels()[1]->text().contains(QStringLiteral("second_take.raw")));
    QTest::mouseClick(welcome->dontShowBox(), Qt::LeftButton);
    QTest::mouseClick(welcome->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil(
        [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return welcome.isNull();
        },
        timeout(10000)))
        << "the welcome stayed";
    EXPECT_EQ(stored(SettingsKey::EnableWelcomeShow), QStringLiteral("false"));

    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, timeout(10000)));

    // Settings: an address that is not the machine's is refused and stores nothing; the
    // machine's own with port 7123 is taken and the device layer moves there.
    {
        PromptResponder prompts;
        prompts.expectMessage(
            QStringLiteral("IP address is not valid! Please find a valid IP address and try again!"), QMessageBox::Ok);
        SettingsRun run;
        ASSERT_TRUE(runSettings(window, [&](YTSettingsDlg* dialog, SettingsGeneral* general) {
            for (int i = 0; i < dialog->sectionList()->count(); ++i)
                run.sections << dialog->sectionList()->item(i)->text();
            run.address = general->addressEdit()->text();
            run.port = general->portEdit()->text();
            auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("buttonOK"));
            if (!ok)
                return;
            type(general->addressEdit(), QStringLiteral("10.99.0.1"));
            QTest::mouseClick(ok, Qt::LeftButton);
            run.openAfterRefusal = dialog->isVisible();
            run.addressKeyAfterRefusal = stored(SettingsKey::SorbelHostAddress);
            run.portKeyAfterRefusal = stored(SettingsKey::SorbelHostPort);
            type(general->addressEdit(), QString::fromLatin1(netns::kHostAddress));
            type(general->portEdit(), QStringLiteral("7123"));
            QTest::mouseClick(ok, Qt::LeftButton);
            run.closedByOk = !dialog->isVisible();
        }));
        prompts.verify();
        EXPECT_EQ(run.sections.join(QLatin1Char(',')),
            QStringLiteral("General,Output Format,Shortcuts,Advanced,Broadcasting,Data Server"));
        EXPECT_EQ(run.address, QString::fromLatin1(netns::kHostAddress));
        EXPECT_EQ(run.port, QStringLiteral("7009"));
        EXPECT_TRUE(run.openAfterRefusal);
        EXPECT_EQ(run.addressKeyAfterRefusal, QString::fromLatin1(netns::kHostAddress));
        EXPECT_EQ(run.portKeyAfterRefusal, QStringLiteral("7009"));
        EXPECT_TRUE(run.closedByOk);
    }
    auto* bar = window->findChild<YTStatusBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->currentText(), QStringLiteral("Net address changed!"));
    EXPECT_EQ(stored(SettingsKey::SorbelHostAddress), QString::fromLatin1(netns::kHostAddress));
    EXPECT_EQ(stored(SettingsKey::SorbelHostPort), QStringLiteral("7123"));

    // A network hub set up for port 7123, started only now, hears the host's announcement
    // and is listed by the equipment list (Ctrl+1): the device layer takes hubs only from
    // its own port, so the listing shows that it listens there. The row reads "ip(port)"
    // until the hub's identity comes back, then its name: a list opened after that shows
    // only the name.
    auto networkHub = capturerun::Hubsim::network({"--family", "kova", "--sensors", "1-3", "--rate", "60",
        "--host-port", "7123", "--udp", "10.213.0.3", "--identity", "KVNET:7"});
    ASSERT_TRUE(networkHub->ready()) << "hubsim did not start";
    auto networkHubListed = [](const QStringList& rows) {
        return anyRowContains(rows, QStringLiteral("10.213.0.3(7123)")) ||
            anyRowContains(rows, QStringLiteral("KVNET000007"));
    };
    auto hubLines = [&] {
        std::string all;
        for (const std::string& l : networkHub->lines())
            all += l + "\n";
        return all;
    };
    {
        QStringList listed;
        bool finished = false;
        capturerun::runSoon([&] {
            QDialog* list = nullptr;
            if (pumpUntil([&] { return (list = capturerun::equipmentList()) != nullptr; }, timeout(20000))) {
                auto* tree = list->findChild<ytCandidateActorList*>();
                pumpUntil(
                    [&] {
                        listed = rowsOf(tree);
                        return networkHubListed(listed);
                    },
                    timeout(30000));
                list->reject();
            }
            finished = true;
        });
        QTest::keyClick(window, Qt::Key_1, Qt::ControlModifier);
        ASSERT_TRUE(pumpUntil([&] { return finished; }, timeout(90000)));
        EXPECT_TRUE(networkHubListed(listed)) << "equipment rows: " << listed.join(", ").toStdString() << "\nhub:\n"
                                              << hubLines();
    }
    EXPECT_GT(networkHub->count("* announce len=19 host=10.213.0.1:7123"), 0) << hubLines();

    // Help > About: the program's and the engine's versions and the licence.
    {
        YTAboutDialog::setLicenceFolder(QStringLiteral(VS_BINARY_DIR "/bin"));
        QString versions, licence;
        bool finished = false;
        capturerun::runSoon([&] {
            YTAboutDialog* about = nullptr;
            if (pumpUntil([&] { return (about = visibleTopLevel<YTAboutDialog>()) != nullptr; }, timeout(20000))) {
                versions = about->versionLabel()->text();
                licence = about->licenceBrowser()->toPlainText();
                QTest::mouseClick(about->okButton(), Qt::LeftButton);
            }
            finished = true;
        });
        ASSERT_TRUE(trigger(window, QStringLiteral("About...")));
        ASSERT_TRUE(pumpUntil([&] { return finished; }, timeout(30000)));
        YTAboutDialog::setLicenceFolder(QString());
        EXPECT_TRUE(versions.contains(QRegularExpression(QStringLiteral("Vexo Sorbel Version: \\d+\\.\\d+\\.\\d+"))))
            << versions.toStdString();
        EXPECT_TRUE(versions.contains(
            QRegularExpression(QStringLiteral("Calculation Engine Version: \\d+\\.\\d+\\.\\d+\\.\\d+"))))
            << versions.toStdString();
        QFile page(QStringLiteral(VS_BINARY_DIR "/bin/license.html"));
        ASSERT_TRUE(page.open(QIODevice::ReadOnly));
        const QRegularExpressionMatch heading =
            QRegularExpression(QStringLiteral("<h1[^>]*>([^<]+)</h1>")).match(QString::fromUtf8(page.readAll()));
        ASSERT_TRUE(heading.hasMatch());
        EXPECT_TRUE(licence.contains(heading.captured(1).trimmed())) << licence.left(200).toStdString();
    }

    // Ctrl+F: the hint near the top, centred, gone by itself; Escape leaves full screen.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, timeout(10000)));
    QTest::keyClick(window, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(pumpUntil([&] { return window->floatLabel() && window->floatLabel()->isVisible(); }, timeout(10000)))
        << "no hint";
    QPointer<FloatLabel> hint = window->floatLabel();
    EXPECT_TRUE(window->isFullScreen());
    // Centred near the top of the window, once the window has its full-screen geometry.
    QString placed;
    EXPECT_TRUE(pumpUntil(
        [&] {
            const QPoint origin = window->mapToGlobal(QPoint(0, 0));
            placed = QStringLiteral("hint %1,%2 %3 wide; window %4,%5 %6 wide")
                         .arg(hint->x())
                         .arg(hint->y())
                         .arg(hint->width())
                         .arg(origin.x())
                         .arg(origin.y())
                         .arg(window->width());
            return hint->y() - origin.y() == 150 &&
                std::abs(hint->x() + hint->width() / 2 - (origin.x() + window->width() / 2)) <= 1;
        },
        timeout(10000)))
        << placed.toStdString();
    EXPECT_TRUE(pumpUntil([&] { return !hint || !hint->isVisible(); }, timeout(20000))) << "the hint stayed";
    window->activateWindow();
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_TRUE(pumpUntil([&] { return !window->isFullScreen(); }, timeout(10000)));

    // Advanced: with a Kova and a legacy hub streaming, "6 axis" restarts the Kova hub in
    // that gyroscope mode and leaves the legacy hub alone.
    auto legacyHub = capturerun::Hubsim::serial({"--family", "legacy", "--sensors", "1-19", "--rate", "60"});
    ASSERT_TRUE(legacyHub->ready()) << "hubsim did not start";
    qputenv("VEXO_EXTRA_SERIAL_PORTS", (serialHub->ptyPath() + ":" + legacyHub->ptyPath()).toLocal8Bit());
    QStringList rowTexts;
    ASSERT_TRUE(capturerun::connectFromEquipmentList(window, QStringLiteral("KVHUB"), timeout(20000), &rowTexts))
        << "no Connect for the Kova hub; rows: " << rowTexts.join(", ").toStdString();
    ASSERT_TRUE(pumpUntil([] { return capturerun::actorCount() == 1; }, timeout(20000))) << "no Kova actor";
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, timeout(10000))) << "windows: " << shownWindows().toStdString();
    {
        // The legacy hub has fewer sensors than its wearing needs: the user goes on.
        PromptResponder prompts;
        prompts.expectMessage(QStringLiteral("There are some sensors not found.Continue?"), QMessageBox::Yes);
        ASSERT_TRUE(capturerun::connectFromEquipmentList(window, QStringLiteral("Legacy:"), timeout(20000), &rowTexts))
            << "no Connect for the legacy hub; rows: " << rowTexts.join(", ").toStdString()
            << "; windows: " << shownWindows().toStdString();
        EXPECT_TRUE(pumpUntil([&] { return prompts.pending() == 0; }, timeout(20000)));
        prompts.verify();
    }
    ASSERT_TRUE(pumpUntil([] { return capturerun::actorCount() == 2; }, timeout(20000))) << "no legacy actor";
    const int kovaStarts = serialHub->count("recv start ");
    const int legacyStarts = legacyHub->count("recv start ");
    const int legacyStops = legacyHub->count("recv stop");
    auto startLines = [](capturerun::Hubsim& hub) {
        std::string all;
        for (const std::string& l : hub.lines())
            if (l.find("recv start") != std::string::npos || l.find("recv stop") != std::string::npos)
                all += l + "\n";
        return all;
    };
    EXPECT_EQ(serialHub->count("gyro=2"), kovaStarts) << "Auto detect at the first start:\n" << startLines(*serialHub);
    bool picked = false;
    ASSERT_TRUE(runSettings(window, [&](YTSettingsDlg* dialog, SettingsGeneral*) {
        dialog->sectionList()->setCurrentRow(3);
        auto* advanced = qobject_cast<SettingsAdvanced*>(dialog->pageAt(3));
        auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("buttonOK"));
        if (!advanced || !ok)
            return;
        advanced->gyroList()->setCurrentIndex(advanced->gyroList()->findData(1));
        picked = advanced->gyroList()->currentText() == QStringLiteral("6 axis");
        QTest::mouseClick(ok, Qt::LeftButton);
    }));
    EXPECT_TRUE(picked);
    EXPECT_EQ(stored(SettingsKey::GyroType), QStringLiteral("1"));
    EXPECT_TRUE(pumpUntil([&] { return serialHub->count("recv start ") > kovaStarts; }, timeout(30000)))
        << "the Kova hub was not started again";
    EXPECT_EQ(serialHub->count("gyro=1"), 1) << startLines(*serialHub);
    EXPECT_EQ(legacyHub->count("recv start "), legacyStarts);
    EXPECT_EQ(legacyHub->count("recv stop"), legacyStops) << startLines(*legacyHub);

    program.shutDown();

    // The second start: a second process on the same folders.
    QProcess next;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kSecondStartRoot), sandbox.root());
    next.setProcessEnvironment(env);
    next.setProcessChannelMode(QProcess::MergedChannels);
    next.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=SettingsSecondStart.*"});
    ASSERT_TRUE(next.waitForFinished(timeout(120000))) << "the second start hung";
    const QString out = QString::fromLocal8Bit(next.readAll());
    EXPECT_EQ(next.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
}

// Runs only as the second start of the test above (in its namespace, on its folders).
TEST(SettingsSecondStart, NoWelcomeAndTheStoredAddress)
{
    const QString root = qEnvironmentVariable(kSecondStartRoot);
    if (root.isEmpty())
        GTEST_SKIP() << "runs as the second start of SettingsEndToEnd";
    vstest::redirectHome(root);
    qputenv("VEXO_TRACE_FILE", (root + QStringLiteral("/trace-second.txt")).toUtf8());

    // The first start's choices stand.
    capturerun::Options options;
    options.welcome = true;
    options.storedHost = true;
    capturerun::Program program(options);
    QString why;
    ASSERT_TRUE(program.start(&why)) << why.toStdString();
    // The welcome would be up by now: the start shows it before it returns.
    EXPECT_EQ(visibleTopLevel<WelcomeDialog>(), nullptr);

    QString address, port;
    ASSERT_TRUE(runSettings(program.window(), [&](YTSettingsDlg*, SettingsGeneral* general) {
        address = general->addressEdit()->text();
        port = general->portEdit()->text();
    }));
    EXPECT_EQ(address, QString::fromLatin1(netns::kHostAddress));
    EXPECT_EQ(port, QStringLiteral("7123"));

    // Window > Welcome..., then the termination signal (a session ending): the window
    // closes with the welcome, and the program ends.
    MainWindow* window = program.window();
    program.app()->installSignalHandlers();
    ASSERT_TRUE(trigger(window, QStringLiteral("Welcome...")));
    QPointer<WelcomeDialog> welcome = visibleTopLevel<WelcomeDialog>();
    ASSERT_FALSE(welcome.isNull());
    ASSERT_EQ(::raise(SIGTERM), 0);
    EXPECT_TRUE(pumpUntil([&] { return window->isClosed(); }, timeout(20000))) << "the window stayed";
    EXPECT_TRUE(welcome.isNull() || !welcome->isVisible());
    program.shutDown();
}

}  // namespace
