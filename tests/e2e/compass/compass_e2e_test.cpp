// The compass calibration tool end to end: a simulated Kova hub with only sensor 161 on the
// tool cable, tumbling in a field with a known offset and soft-iron matrix, on a
// pseudo-terminal; Tools > "Calibrate Sensor" picks the hub in "Equipment list", runs the
// gyroscope step, plays an instruction clip, collects the samples and writes the fit.
#include "app/shell/application/mainwindow.h"
#include "app/shell/feedback/hintsearchingsensors.h"
#include "app/shell/feedback/prompts.h"
#include "app/shell/feedback/ytstatusbar.h"
#include "app/tools/compass/calibrate_ui.h"
#include "app/tools/compass/calibrateoper.h"
#include "app/tools/compass/clipplayer.h"
#include "app/tools/compass/compasstimings.h"
#include "app/tools/compass/cubeview.h"
#include "app/tools/compass/globle.h"
#include "app/tools/compass/myglwidget.h"
#include "app/tools/compass/videowidget.h"
#include "app/workspace/ytcandidateactorlist.h"
#include "tests/support/capturerun/capturerun.h"
#include "tools/hubsim/hub.h"
#include "zucore/equipmentext/equipmentext.h"
#include "zucore/equipmentext/equipmentsmanagerext.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QGLWidget>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace compasse2e {

using capturerun::pumpUntil;
using capturerun::timeout;

QString outputFolder()
{
    return capturerun::outputFolder(QStringLiteral("compass_e2e"));
}

using Answers = capturerun::YesToAll;

QAction* calibrateAction(MainWindow* window)
{
    for (QAction* top : window->menuBar()->actions())
        if (QMenu* m = top->menu(); m && m->objectName() == QLatin1String("Tools"))
            for (QAction* a : m->actions())
                if (a->text() == QLatin1String("Calibrate Sensor"))
                    return a;
    return nullptr;
}

Calibrate_UI* wizard()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* c = qobject_cast<Calibrate_UI*>(w); c && c->isVisible())
            return c;
    return nullptr;
}

// Queues the press of Connect on the hub's row in "Equipment list".
void pickInEquipmentList(bool* pressed)
{
    capturerun::runSoon([pressed] {
        QDialog* list = nullptr;
        if (!pumpUntil([&] { return (list = capturerun::equipmentList()) != nullptr; }, timeout(20000)))
            return;
        auto* tree = list->findChild<ytCandidateActorList*>();
        PushButtonItem* connect = nullptr;
        const bool shown = tree &&
            pumpUntil(
                [&] {
                    for (int i = 0; i < tree->topLevelItemCount(); ++i)
                        if (PushButtonItem* b = tree->connectButton(tree->topLevelItem(i)); b && b->isVisible())
                            connect = b;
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

// The busy hints shown, with the wizard's page at the time.
class HintRecorder : public QObject
{
public:
    HintRecorder() { qApp->installEventFilter(this); }
    ~HintRecorder() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            if (auto* hint = qobject_cast<HintSearchingSensors*>(watched)) {
                Calibrate_UI* ui = wizard();
                shown.push_back({hint->text(), ui ? ui->pageIndex() : -1});
            }
        return false;
    }
    struct Shown {
        QString text;
        int page;
    };
    std::vector<Shown> shown;
};

// The names of the commands hubsim took from its log line `from` on ("recv NAME seq=...").
std::vector<std::string> commandsReceived(capturerun::Hubsim& hub, size_t from)
{
    std::vector<std::string> names;
    const std::vector<std::string> lines = hub.lines();
    for (size_t i = from; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.rfind("recv ", 0) != 0)
            continue;
        const size_t begin = line.find_first_not_of(' ', 5);
        const size_t end = line.find(' ', begin);
        names.push_back(line.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
    }
    return names;
}

// hubsim's "compass-params" lines for sensor 161, in the order received.
std::vector<std::string> compassWrites(capturerun::Hubsim& hub)
{
    std::vector<std::string> writes;
    for (const std::string& line : hub.lines())
        if (line.find("recv compass-params") != std::string::npos && line.find("dst=0xA1") != std::string::npos)
            writes.push_back(line);
    return writes;
}

// The twelve floats of hubsim's last "compass-params" line for sensor 161.
std::vector<double> writtenValues(capturerun::Hubsim& hub)
{
    std::vector<double> values;
    for (const std::string& line : compassWrites(hub)) {
        const size_t at = line.find("values=");
        if (at == std::string::npos)
            continue;
        values.clear();
        for (const QString& v : QString::fromStdString(line.substr(at + 7)).split(','))
            values.push_back(v.toDouble());
    }
    return values;
}

TEST(CompassEndToEnd, CalibrateSensorFromToolsWritesTheFittedCorrectionIntoSensor161)
{
    capturerun::Sandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());
    capturerun::Program program;
    QString why;
    CAPTURERUN_REQUIRE_NETWORK();
    ASSERT_TRUE(program.start(&why)) << why.toStdString();
    const QStringList model{"--compass-offset", "120,-80,40", "--compass-soft", "0.85,1,1.15@1,1,0,30",
        "--compass-field", "600", "--compass-noise", "1", "--compass-rate", "400"};
    auto hub =
        capturerun::Hubsim::serial(QStringList{"--family", "kova", "--sensors", "161", "--pose", "tumble"} + model);
    ASSERT_TRUE(hub->ready()) << "hubsim did not start";
    qputenv("VEXO_EXTRA_SERIAL_PORTS", hub->ptyPath().toLocal8Bit());

    Answers answers;
    PromptHandler* previousPrompts = Prompts::setHandler(&answers);
    const compasstool::Timings previousTimings = compasstool::timings();
    compasstool::timings().countDownMs = 100;
    struct Restore {
        PromptHandler* prompts;
        compasstool::Timings timings;
        ~Restore()
        {
            Prompts::setHandler(prompts);
            compasstool::timings() = timings;
        }
    } restore{previousPrompts, previousTimings};

    QAction* calibrate = calibrateAction(program.window());
    ASSERT_NE(calibrate, nullptr) << "Tools > Calibrate Sensor";
    auto* observerBefore = capturerun::managerObserver();

    // The wizard is modal: its steps run inside its own loop, and the last one closes it.
    bool ran = false;
    size_t beforeClose = 0;
    zucore::EquipmentExt* hubFacade = nullptr;
    zucore::EquipmentExt::IDelegate* facadeObserverBefore = nullptr;
    capturerun::runSoon([&] {
        Calibrate_UI* ui = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (ui = wizard()) != nullptr; }, timeout(10000)));
        struct Close {
            Calibrate_UI* ui;
            ~Close() { ui->close(); }
        } closeAtEnd{ui};
        EXPECT_EQ(ui->size(), QSize(690, 400));
        EXPECT_EQ(ui->pageIndex(), 0);

        // Find the hub: no actor, so the picker; Connect on the hub's row gives the
        // "Searching" hint, then page 2.
        bool pressed = false;
        HintRecorder hints;
        pickInEquipmentList(&pressed);
        QTest::mouseClick(ui->nextButton(), Qt::LeftButton);
        ASSERT_TRUE(pumpUntil([&] { return ui->pageIndex() == 2 && !ui->busyHint(); }, timeout(60000)))
            << "page " << ui->pageIndex() << " prompts: " << answers.texts.join(" | ").toStdString();
        EXPECT_TRUE(pressed);
        ASSERT_FALSE(hints.shown.empty()) << "no busy hint after Connect";
        EXPECT_EQ(hints.shown.front().text, QStringLiteral("Searching"));
        EXPECT_LT(hints.shown.front().page, 2) << "the hint comes before page 2";
        // The hub's facade and the observer it had before the wizard took it.
        zucore::EquipmentExt* facade = ui->operation()->currentEquipment();
        ASSERT_NE(facade, nullptr);
        facadeObserverBefore = ui->operation()->savedDeviceDelegate();
        EXPECT_NE(facadeObserverBefore, static_cast<zucore::EquipmentExt::IDelegate*>(ui->operation()));
        hubFacade = facade;

        // Gyroscope step under "Steady Pose" while the cube turns with the sensor: the
        // correction command three times, then the state query (command 51).
        const size_t beforeCorrection = hub->lines().size();
        QTest::mouseClick(ui->nextButton(), Qt::LeftButton);
        EXPECT_EQ(ui->pageIndex(), 3);
        ASSERT_TRUE(pumpUntil([&] { return !ui->busyHint(); }, timeout(60000))) << "the correction did not end";
        std::vector<std::string> correction;
        pumpUntil(
            [&] {
                correction.clear();
                for (const std::string& name : commandsReceived(*hub, beforeCorrection))
                    if (name == "gyro-correct" || name == "states")
                        correction.push_back(name);
                return correction.size() >= 4;
            },
            timeout(20000));
        const std::vector<std::string> wantCorrection{"gyro-correct", "gyro-correct", "gyro-correct", "states"};
        EXPECT_EQ(correction, wantCorrection);
        auto* cubeGl = static_cast<QGLWidget*>(ui->cubeView()->viewport());
        QImage before = cubeGl->grabFrameBuffer();
        int turning = 0;
        for (int i = 0; i < 40 && turning < 10; ++i) {
            capturerun::pumpFor(100);
            const QImage now = cubeGl->grabFrameBuffer();
            turning = now == before ? 0 : turning + 1;
            before = now;
        }
        EXPECT_GE(turning, 10) << "the cube turns with the sensor";
        before.save(outputFolder() + "/cube.png");

        // The magnet warning, then the videos after both boxes.
        QTest::mouseClick(ui->nextButton(), Qt::LeftButton);
        EXPECT_EQ(ui->pageIndex(), 4);
        const int boxes = answers.texts.size();
        QTest::mouseClick(ui->nextButton(), Qt::LeftButton);
        EXPECT_EQ(ui->pageIndex(), 5);
        EXPECT_EQ(answers.texts.size(), boxes + 2);
        VideoWidget* videos = ui->videoPanel();
        ASSERT_TRUE(videos->isVisible());
        QTest::mouseClick(videos->optionLabel(0), Qt::LeftButton);
        EXPECT_TRUE(pumpUntil([&] { return videos->clipView(0)->frameCount() > 0; }, timeout(20000)))
            << "the clip showed no frame";
        ASSERT_TRUE(pumpUntil([&] { return videos->playingOption() < 0; }, timeout(60000)));
        EXPECT_FALSE(videos->clipView(0)->isVisible()) << "the plain picture returns";

        // Count-down, then the collection to 100 and the fit written to sensor 161.
        QTest::mouseClick(ui->nextButton(), Qt::LeftButton);
        EXPECT_EQ(ui->pageIndex(), 6);
        EXPECT_FALSE(ui->nextButton()->isEnabled());
        ASSERT_TRUE(pumpUntil(
            [&] { return ui->statusBar()->currentText() == QLatin1String("Rotate your sensor..."); }, timeout(30000)));
        ASSERT_TRUE(pumpUntil([&] { return ui->nextButton()->isEnabled(); }, timeout(120000)))
            << "the collection did not end; prompts: " << answers.texts.join(" | ").toStdString();
        EXPECT_TRUE(ui->backButton()->isEnabled());
        ASSERT_TRUE(pumpUntil([&] { return hub->count("recv compass-params") > 0; }, timeout(30000)));
        ASSERT_TRUE(
            pumpUntil([&] { return ui->statusBar()->currentText() == QLatin1String("Calibration data written."); },
                timeout(30000)));
        // One write: an acknowledgement that comes after the wait for it brings the same frame
        // again (same sequence number, same values), at most three times; a second write would
        // come with a sequence number of its own.
        const std::vector<std::string> writes = compassWrites(*hub);
        EXPECT_EQ(hub->count("recv compass-params"), int(writes.size())) << "only sensor 161 is written";
        ASSERT_FALSE(writes.empty());
        EXPECT_LE(writes.size(), 4u);
        for (const std::string& line : writes)
            EXPECT_EQ(line, writes.front()) << "a write other than the resend of the first";
        const std::vector<double> written = writtenValues(*hub);
        ASSERT_EQ(written.size(), 12u);
        hubsim::CompassModel want;
        want.offset = {120, -80, 40};
        want.setSoftIron({0.85, 1, 1.15}, 1, 1, 0, 30);
        want.field = 600;
        const auto u = want.correctionFactor();
        const double largest = *std::max_element(u.begin(), u.end());
        for (size_t i = 0; i < 9; ++i)
            EXPECT_NEAR(written[i], u[i], 0.01 * largest) << "U[" << i << "]";
        for (size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(written[9 + i], want.offset[i], 2.0) << "offset " << i;
        MyGLWidget* cloud = ui->pointCloudHost()->view();
        ASSERT_NE(cloud, nullptr);
        cloud->updateGL();
        cloud->grabFrameBuffer().save(outputFolder() + "/cloud.png");

        // The next sensor starts again at the gyroscope step, without a search.
        QTest::mouseClick(ui->nextButton(), Qt::LeftButton);
        EXPECT_EQ(ui->pageIndex(), 7);
        EXPECT_EQ(ui->nextButton()->text(), QStringLiteral("Next Sensor >"));
        QTest::mouseClick(ui->nextButton(), Qt::LeftButton);
        EXPECT_EQ(ui->pageIndex(), 2);
        EXPECT_EQ(capturerun::equipmentList(), nullptr);
        beforeClose = hub->lines().size();
        ran = true;
    });
    calibrate->trigger();
    EXPECT_TRUE(ran);
    EXPECT_EQ(wizard(), nullptr);
    EXPECT_EQ(capturerun::managerObserver(), observerBefore) << "the manager's observer is back";
    // Close stops the hub's transmission (command 47) and hands the facade its observer back.
    EXPECT_TRUE(pumpUntil(
        [&] {
            const std::vector<std::string> names = commandsReceived(*hub, beforeClose);
            return std::find(names.begin(), names.end(), "stop-transmission") != names.end();
        },
        timeout(20000)))
        << "no command 47 after Close";
    ASSERT_NE(hubFacade, nullptr);
    EXPECT_EQ(hubFacade->delegate(), facadeObserverBefore) << "the facade's observer is back";
    program.shutDown();
}

}  // namespace compasse2e
