// The firmware update tool end to end: a simulated Kova hub ("KVHUB", 123) with sensors 1-3,
// older than the build's good bundle, on a pseudo-terminal, its firmware sink checking every
// image against that bundle; the bundle as "Firmware.fb" in the program's common
// application-data folder; Tools > "Upgrade" picks the hub in "Equipment list" and updates
// the hub and every sensor.
#include "app/actorsetup/sensormap/mapnodes.h"
#include "app/shell/application/mainwindow.h"
#include "app/shell/application/vexoapplication.h"
#include "app/shell/feedback/prompts.h"
#include "app/shell/feedback/ytstatusbar.h"
#include "app/tools/firmware/devicemodel.h"
#include "app/tools/firmware/tablewidget.h"
#include "app/tools/firmware/updateoper.h"
#include "app/tools/firmware/updatewidget.h"
#include "app/tools/firmware/ytsensormap.h"
#include "app/workspace/cues/cueplayer.h"
#include "app/workspace/ytcandidateactorlist.h"
#include "tests/support/capturerun/capturerun.h"
#include "zucore/equipmentext/equipmentext.h"
#include "zucore/equipmentext/equipmentsmanagerext.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace fwe2e {

using capturerun::pumpUntil;
using capturerun::timeout;

const QString kBundle = QStringLiteral(VS_BINARY_DIR "/fixtures/firmware/good.fb");

QString outputFolder()
{
    const QString dir = QStringLiteral(VS_BINARY_DIR "/test-output/firmware_update_e2e");
    QDir().mkpath(dir);
    return dir;
}

struct CueLog : ICuePlayer {
    void play(const QString& resource) override { cues << resource.section(QLatin1Char('/'), -1); }
    QStringList cues;
};

// Answers every box with Yes and keeps its text.
struct Answers : PromptHandler {
    PromptAnswer answer(const PromptRequest& r) override
    {
        texts << r.text;
        PromptAnswer a;
        a.button = QMessageBox::Yes;
        return a;
    }
    QStringList texts;
};

UpdateWidget* updateWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* u = qobject_cast<UpdateWidget*>(w))
            return u;
    return nullptr;
}

QAction* upgradeAction(MainWindow* window)
{
    for (QAction* top : window->menuBar()->actions())
        if (QMenu* m = top->menu(); m && m->objectName() == QLatin1String("Tools"))
            for (QAction* a : m->actions())
                if (a->text() == QLatin1String("Upgrade"))
                    return a;
    return nullptr;
}

// Queues the press of Connect on the row of `identity` in "Equipment list".
void pickInEquipmentList(const QString& identity, bool* pressed)
{
    capturerun::runSoon([identity, pressed] {
        QDialog* list = nullptr;
        if (!pumpUntil([&] { return (list = capturerun::equipmentList()) != nullptr; }, timeout(20000)))
            return;
        auto* tree = list->findChild<ytCandidateActorList*>();
        PushButtonItem* connect = nullptr;
        const bool shown = tree &&
            pumpUntil(
                [&] {
                    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
                        QTreeWidgetItem* row = tree->topLevelItem(i);
                        PushButtonItem* b = tree->connectButton(row);
                        if (b && b->isVisible() && row->text(1).contains(identity))
                            connect = b;
                    }
                    return connect != nullptr;
                },
                timeout(30000));
        if (!shown) {
            list->reject();
            return;
        }
        QTest::mouseClick(connect, Qt::LeftButton);
        *pressed = true;
    });
}

int level(YTsensorMap* map, int joint)
{
    BoneNode* n = map->view()->boneNode(joint + 1);
    return n ? BoneNode::levelOf(n->ratio()) : -1;
}

zucore::EquipmentsManagerExt::IEquipmentsDelegate* managerObserver()
{
    auto* m = zucore::EquipmentsManagerExt::instance();
    auto* current = m->setDelegate(nullptr);
    m->setDelegate(current);
    return current;
}

TEST(FirmwareUpdateEndToEnd, UpgradeFromToolsUpdatesTheHubAndEverySensor)
{
    capturerun::Sandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());
    capturerun::Program program;
    QString why;
    ASSERT_TRUE(program.start(&why)) << why.toStdString();
    auto hub = capturerun::Hubsim::serial({"--family", "kova", "--sensors", "1-3", "--rate", "60", "--identity",
        "KVHUB:123", "--sensor-boot-version", "3=1.1.0.3", "--bundle", kBundle});
    ASSERT_TRUE(hub->ready()) << "hubsim did not start";
    qputenv("VEXO_EXTRA_SERIAL_PORTS", hub->ptyPath().toLocal8Bit());
    const QString data = program.app()->commonAppDataPath();
    ASSERT_FALSE(data.isEmpty());
    QFile::remove(QDir(data).filePath("Firmware.fb"));
    ASSERT_TRUE(QFile::copy(kBundle, QDir(data).filePath("Firmware.fb")));

    CueLog cues;
    setCuePlayer(&cues);
    Answers answers;
    PromptHandler* previousPrompts = Prompts::setHandler(&answers);
    struct Restore {
        PromptHandler* prompts;
        ~Restore()
        {
            setCuePlayer(nullptr);
            Prompts::setHandler(prompts);
        }
    } restore{previousPrompts};

    MainWindow* window = program.window();
    QAction* upgrade = upgradeAction(window);
    ASSERT_NE(upgrade, nullptr) << "Tools > Upgrade";
    auto* observerBefore = managerObserver();

    // No actor: "Equipment list" opens in pick mode; Connect on the hub's row gives the window.
    bool pressed = false;
    pickInEquipmentList(QStringLiteral("KVHUB000123"), &pressed);
    upgrade->trigger();
    ASSERT_TRUE(pressed) << "no Connect for the hub";
    UpdateWidget* w = updateWindow();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(pumpUntil(
        [&] { return w->isVisible() && w->sensorTable()->devices().size() == 3 && !w->isSearching(); }, timeout(30000)))
        << "the device's versions did not show";
    zucore::EquipmentExt* facade = w->controller()->currentEquipment();
    ASSERT_NE(facade, nullptr);
    auto* facadeObserverBefore = w->controller()->savedDeviceDelegate();

    EXPECT_EQ(w->hubLabel()->text(), QStringLiteral("The latest firmware version of Hub: 1.0.1.2---1.0.3.5"));
    const auto hubRows = w->hubTable()->devices();
    ASSERT_EQ(hubRows.size(), 1);
    EXPECT_EQ(hubRows[0]->name, QStringLiteral("KVHUB000123"));
    EXPECT_TRUE(hubRows[0]->bootNeedsUpdate && hubRows[0]->appNeedsUpdate);
    const auto rows = w->sensorTable()->devices();
    EXPECT_TRUE(rows[0]->bootNeedsUpdate && rows[0]->appNeedsUpdate);
    EXPECT_TRUE(rows[1]->bootNeedsUpdate && rows[1]->appNeedsUpdate);
    EXPECT_FALSE(rows[2]->bootNeedsUpdate) << "sensor 3 holds the bundle's bootloader";
    EXPECT_TRUE(rows[2]->appNeedsUpdate);
    for (int joint : {0, 1, 2})
        EXPECT_EQ(level(w->sensorMap(), joint), 1) << "red before, joint " << joint;

    // Upgrade, the warning answered Yes.
    QStringList states;
    QObject::connect(w->controller(), &UpdateOper::sig_stateMsg, w, [&](QString t, bool, bool) { states << t; });
    ASSERT_TRUE(w->upgradeButton()->isEnabled());
    QTest::mouseClick(w->upgradeButton(), Qt::LeftButton);
    int highest = 0;
    ASSERT_TRUE(pumpUntil(
        [&] {
            highest = std::max(highest, w->statusBar()->progressBar()->value());
            return states.contains(QStringLiteral("All device upgraded success..."));
        },
        timeout(120000)))
        << "states: " << states.join(" | ").toStdString() << "\nprompts: " << answers.texts.join(" | ").toStdString()
        << "\nhub: " << [&] {
               std::string all;
               for (const std::string& l : hub->lines())
                   all += l + "\n";
               return all;
           }();
    EXPECT_GT(highest, 50) << "the progress bar rose";
    // The versions are read again: nothing needs an update, the map is green, Finish shows.
    ASSERT_TRUE(pumpUntil(
        [&] {
            const auto s = w->sensorTable()->devices();
            const auto h = w->hubTable()->devices();
            return !w->isSearching() && s.size() == 3 && h.size() == 1 && !h[0]->bootNeedsUpdate &&
                !h[0]->appNeedsUpdate && !s[0]->appNeedsUpdate && !s[1]->appNeedsUpdate && !s[2]->appNeedsUpdate;
        },
        timeout(60000)));
    for (const Device* d : w->sensorTable()->devices())
        EXPECT_FALSE(d->bootNeedsUpdate || d->appNeedsUpdate) << d->name.toStdString();
    for (int joint : {0, 1, 2})
        EXPECT_EQ(level(w->sensorMap(), joint), 3) << "green after, joint " << joint;
    EXPECT_TRUE(w->finishButton()->isVisible());

    // The sink took the four images, each equal to the bundle's.
    EXPECT_EQ(hub->count("firmware installed target=192 kind=boot"), 1);
    EXPECT_EQ(hub->count("firmware installed target=192 kind=app"), 1);
    EXPECT_EQ(
        hub->count("firmware installed target=1 kind=boot") + hub->count("firmware installed target=2 kind=boot"), 2);
    EXPECT_EQ(hub->count("firmware installed target=3 kind=boot"), 0);
    for (int id : {1, 2, 3})
        EXPECT_EQ(hub->count("firmware installed target=" + std::to_string(id) + " kind=app"), 1) << id;
    EXPECT_EQ(hub->count("firmware refused"), 0);
    EXPECT_EQ(cues.cues.count(QStringLiteral("Windows Information Bar.wav")), 4);

    w->grab().save(outputFolder() + "/update_finished.png");

    // Finish: no question; the observers from before; capture not restarted.
    const int asked = answers.texts.size();
    const int startsBefore = hub->count("recv start ");
    QTest::mouseClick(w->finishButton(), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return !w->isVisible(); }, timeout(5000)));
    EXPECT_EQ(answers.texts.size(), asked);
    EXPECT_EQ(managerObserver(), observerBefore);
    EXPECT_EQ(facade->delegate(), facadeObserverBefore);
    capturerun::pumpFor(500);
    EXPECT_EQ(hub->count("recv start "), startsBefore);
    program.shutDown();
}

}  // namespace fwe2e
