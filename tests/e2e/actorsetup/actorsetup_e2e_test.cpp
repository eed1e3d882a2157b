// The "Sensor Map" dock in the capture program started in process on a copy of the sample
// recording: the file actor's view and row, the reception levels while it plays, and the
// empty dock once the recording is closed.
#include "app/actorsetup/actoritem.h"
#include "app/actorsetup/actorlistwidget.h"
#include "app/actorsetup/sensormap/mapnodes.h"
#include "app/actorsetup/ytmodelview.h"
#include "app/actorsetup/ytsensorsmanagerpanel.h"
#include "app/shell/application/mainwindow.h"
#include "tests/support/capturerun/capturerun.h"
#include "zucore/solver/actorsmanager.h"
#include "zucore/solver/actorsolver.h"
#include "zucore/solver/playcontroller.h"

#include <QComboBox>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

using capturerun::pumpUntil;
using capturerun::timeout;
using zucore::solver::Actor;
using zucore::solver::ActorsManager;
using zucore::solver::PlayController;

const char* kSample = VS_BINARY_DIR "/share/Tavrel/Vexo Sorbel/motionfiles/Sample_202601010000.raw";

TEST(SensorMapEndToEnd, TheSampleRecordingsActorOnTheSensorMap)
{
    capturerun::Sandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());
    const QString copy = sandbox.folder(QStringLiteral("takes")) + QStringLiteral("/Sample_202601010000.raw");
    ASSERT_TRUE(QFile::copy(QString::fromUtf8(kSample), copy)) << kSample;
    QFile::copy(QString::fromUtf8(kSample).replace(QStringLiteral(".raw"), QStringLiteral(".xml")),
        QString(copy).replace(QStringLiteral(".raw"), QStringLiteral(".xml")));
    capturerun::Options options;
    options.arguments = QStringList{copy};
    capturerun::Program program(options);
    QString why;
    CAPTURERUN_REQUIRE_NETWORK();
    ASSERT_TRUE(program.start(&why)) << why.toStdString();

    MainWindow* window = program.window();
    auto* dock = window->findChild<QDockWidget*>(QStringLiteral("SensorsManagerPanel"));
    ASSERT_NE(dock, nullptr);
    EXPECT_EQ(dock->windowTitle(), QStringLiteral("Sensor Map"));
    EXPECT_EQ(window->dockWidgetArea(dock), Qt::RightDockWidgetArea);
    auto* panel = dock->findChild<YTSensorsManagerPanel*>();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return panel->currentView()->actor() != nullptr; }, timeout(60000)));

    // The file actor on the full body, its row with the Kova picture, its name and "Zero".
    Actor* actor = panel->currentView()->actor();
    EXPECT_EQ(actor->kind(), Actor::FileKind);
    EXPECT_EQ(panel->currentKind(), YTSensorsManagerPanel::FullBodyView);
    ActorItem* row = panel->actorList()->rowOf(actor);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(actor->sensorType(), 1);
    const auto image = [](const QPixmap& p) { return p.toImage().convertToFormat(QImage::Format_ARGB32); };
    // The only row is the current one, selected: the Kova tile's selected look.
    const QString tile = row->selectedLook() ? QStringLiteral(":/pic/resources/pic/actor_sorbel_down.png")
                                             : QStringLiteral(":/pic/resources/pic/actor_sorbel_up.png");
    EXPECT_EQ(image(row->pictureLabel()->pixmap(Qt::ReturnByValue)), image(QPixmap(tile)));
    EXPECT_EQ(row->nameLabel()->text(), QString::fromLocal8Bit(actor->name().c_str()));
    EXPECT_EQ(row->zeroButton()->text(), QStringLiteral("Zero"));
    EXPECT_EQ(row->bodySizeBox()->currentText(), QStringLiteral("Default body size"));

    // Played at speed 1, the bones that carry sensors reach level 3; the others stay at 0.
    PlayController& pc = PlayController::instance();
    pc.setSpeed(1.0f);
    pc.setLoop(true);  // the wait may outlast the recording
    pc.play(true);
    QList<BoneNode*> carrying, bare;
    for (BoneNode* n : panel->currentView()->boneNodes()) {
        const int bone = n->boneId() - 1;
        if (bone < 0 || bone > 166)
            continue;
        (zucore::solver::ActorSolver::instance().getSensorId(bone, actor) ? carrying : bare) << n;
    }
    ASSERT_GE(carrying.size(), 17);
    ASSERT_FALSE(bare.isEmpty());
    const bool reached = pumpUntil(
        [&] {
            for (BoneNode* n : carrying)
                if (BoneNode::levelOf(n->ratio()) != 3)
                    return false;
            return true;
        },
        timeout(60000));
    QString levels;
    for (BoneNode* n : carrying)
        levels += QStringLiteral(" %1:%2").arg(n->boneId()).arg(n->ratio());
    EXPECT_TRUE(reached) << "a bone with a sensor below level 3:" << levels.toStdString();
    for (BoneNode* n : bare)
        EXPECT_EQ(BoneNode::levelOf(n->ratio()), 0) << n->boneId();
    pc.pause(true);
    pc.setLoop(false);

    // Closing the recording empties the list and leaves the full body without actor.
    pc.closeFile(PlayController::CloseToLive);
    ASSERT_TRUE(pumpUntil([&] { return panel->actorList()->count() == 0; }, timeout(20000)));
    EXPECT_EQ(panel->currentKind(), YTSensorsManagerPanel::FullBodyView);
    EXPECT_EQ(panel->currentView()->actor(), nullptr);
    for (BoneNode* n : panel->currentView()->boneNodes())
        EXPECT_FALSE(n->isEnabled()) << n->boneId();
    program.shutDown();
}

}  // namespace
