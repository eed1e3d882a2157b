// The device tables, their state pictures, the picture tool tip and the sensor map.
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QTableView>
#include <QTranslator>

#include "app/actorsetup/sensormap/mapnodes.h"
#include "app/tools/firmware/devicemodel.h"
#include "app/tools/firmware/myitemdelegate.h"
#include "app/tools/firmware/tablewidget.h"
#include "app/tools/firmware/tooltipwidget.h"
#include "app/tools/firmware/ytsensormap.h"
#include "tests/app/tools/firmware/firmware_env.h"

namespace tablestest {

// The flags are set as given and not worked out from the versions, so a test can choose them
// freely.
Device* row(const char* name, bool boot, bool app)
{
    auto* d = new Device;
    d->name = QString::fromLatin1(name);
    d->bootVersion = QStringLiteral("1.0.0.0");
    d->appVersion = QStringLiteral("2.0.0.0");
    d->bootNeedsUpdate = boot;
    d->appNeedsUpdate = app;
    return d;
}

// A sensor row is done when both its flags are cleared, and the signal then carries its name. A
// hub row is done with the application image alone.
TEST(DeviceTables, MarkUpdatedClearsFlagsAndTellsWhenARowIsDone)
{
    // The argument chooses the table: 1 for sensors, 0 for the hub.
    DeviceModel sensors(1);
    // Boot version first, then application version; a success copies the matching one into the
    // row.
    sensors.setLatestFirmware(QStringLiteral("1.1.0.3"), QStringLiteral("2.1.0.9"));
    sensors.addDevice(row("KVSAB200001", true, true));
    QSignalSpy done(&sensors, &DeviceModel::sig_updateSensorMap);
    sensors.markUpdated(QStringLiteral("KVSAB200001"), DeviceModel::BootSuccess);
    // The application flag is still set, so the row is not done yet.
    EXPECT_EQ(done.count(), 0);
    EXPECT_EQ(sensors.devices()[0]->bootVersion, QStringLiteral("1.1.0.3"));
    EXPECT_TRUE(sensors.devices()[0]->appNeedsUpdate);
    sensors.markUpdated(QStringLiteral("KVSAB200001"), DeviceModel::AppSuccess);
    // An ASSERT, because the next line reads the first recorded signal.
    ASSERT_EQ(done.count(), 1);
    EXPECT_EQ(done.at(0).at(0).toString(), QStringLiteral("KVSAB200001"));
    // An unknown name changes nothing.
    sensors.markUpdated(QStringLiteral("KVSZZ999999"), DeviceModel::AppSuccess);
    // Still the one signal from before.
    EXPECT_EQ(done.count(), 1);

    DeviceModel hub(0);
    hub.setLatestFirmware(QStringLiteral("1.0.1.2"), QStringLiteral("1.0.3.5"));
    hub.addDevice(row("KVHUB000123", true, true));
    QSignalSpy hubDone(&hub, &DeviceModel::sig_updateSensorMap);
    // The hub is addressed by the word "hub", not by the name in its row, and the signal repeats
    // that word.
    hub.markUpdated(QStringLiteral("hub"), DeviceModel::AppSuccess);
    ASSERT_EQ(hubDone.count(), 1);
    EXPECT_EQ(hubDone.at(0).at(0).toString(), QStringLiteral("hub"));
    EXPECT_FALSE(hub.devices()[0]->bootNeedsUpdate);
    EXPECT_EQ(hub.devices()[0]->bootVersion, QStringLiteral("1.0.1.2"));
}

TEST(DeviceTables, AlignmentHeadersAndAnEmptyModel)
{
    DeviceModel hub(0), sensors(1);
    EXPECT_EQ(hub.rowCount(), 0);
    EXPECT_EQ(hub.columnCount(), 5);
    EXPECT_EQ(hub.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("HubPID"));
    EXPECT_EQ(sensors.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("SensorPID"));
    EXPECT_EQ(sensors.headerData(4, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("App state"));
    // Row headers give an invalid value, which a view shows as nothing.
    EXPECT_FALSE(sensors.headerData(0, Qt::Vertical, Qt::DisplayRole).isValid());
    sensors.addDevice(row("KVSAB200001", true, false));
    // 132 is Qt::AlignCenter: 128 for the vertical centre plus 4 for the horizontal one.
    EXPECT_EQ(sensors.data(sensors.index(0, 2), Qt::TextAlignmentRole).toInt(), 132);
    // The state columns hold plain booleans, true where an update is needed; the delegate turns
    // them into pictures.
    EXPECT_EQ(sensors.data(sensors.index(0, 3), Qt::DisplayRole).toBool(), true);
    EXPECT_EQ(sensors.data(sensors.index(0, 4), Qt::DisplayRole).toBool(), false);

    fwtest::Env env;
    SensorTableView table;
    table.resize(700, 355);
    table.show();
    fwtest::drain();
    EXPECT_TRUE(table.tableView()->horizontalHeader()->isVisible()) << "headers show on an empty model";
    EXPECT_FALSE(table.tableView()->verticalHeader()->isVisible());
}

// The state pictures are drawn centred in their cells.
TEST(DeviceTables, StatePicturesSitCentredInTheirCells)
{
    fwtest::Env env;
    SensorTableView table;
    table.resize(700, 355);
    // Boot needs an update and the application does not, so one row shows both pictures, in
    // columns 3 and 4.
    table.addDevice(QStringLiteral("KVSAB200001"), QStringLiteral("1.0.0.0"), QStringLiteral("2.0.1.1"), true, false);
    table.show();
    fwtest::drain();
    QTableView* view = table.tableView();
    // The viewport is grabbed, not the whole view, because visualRect gives its rectangles in
    // viewport coordinates.
    const QImage grab = view->viewport()->grab().toImage();
    // Converted to the grab's format so that the colours are compared in like terms.
    const QImage need = table.itemDelegate()->needPicture().toImage().convertToFormat(grab.format());
    const QImage noNeed = table.itemDelegate()->noNeedPicture().toImage().convertToFormat(grab.format());
    ASSERT_FALSE(need.isNull());
    for (int column : {3, 4}) {
        const QRect cell = view->visualRect(table.model()->index(0, column));
        const QImage& pic = column == 3 ? need : noNeed;
        // The top left corner of a centred picture. Adding half its size again below leads back to
        // the cell's centre, which is the pixel compared.
        const QPoint at(cell.center().x() - pic.width() / 2, cell.center().y() - pic.height() / 2);
        // The picture's centre pixel is where it should be.
        const QColor want = pic.pixelColor(pic.width() / 2, pic.height() / 2);
        const QColor got = grab.pixelColor(at + QPoint(pic.width() / 2, pic.height() / 2));
        // A difference of 8 out of 255 is allowed for drawing and conversion.
        EXPECT_NEAR(got.red(), want.red(), 8) << "column " << column;
        EXPECT_NEAR(got.green(), want.green(), 8) << "column " << column;
    }
}

TEST(ToolTip, JointsFoldOntoTheirPicturesAndUnknownKeysSayNoPicture)
{
    fwtest::Env env;
    // Several joints share one picture, so a joint is first folded onto the key that has it: 30
    // gives 10 and 120 gives 6.
    EXPECT_EQ(ToolTipWidget::foldedKey(30), 10);
    EXPECT_EQ(ToolTipWidget::foldedKey(60), 14);
    EXPECT_EQ(ToolTipWidget::foldedKey(100), 3);
    EXPECT_EQ(ToolTipWidget::foldedKey(120), 6);
    EXPECT_EQ(ToolTipWidget::foldedKey(155), 18);
    EXPECT_EQ(ToolTipWidget::picturePath(10), QStringLiteral(":/upgrade/resources/upgrade/KVS00094.png"));

    ToolTipWidget tip;
    tip.showPicture(30);
    EXPECT_TRUE(tip.labelHasPicture()) << "joint 30 shows key 10's picture";
    // Each key gets a new widget, so text and size cannot be left over from the key before.
    for (int key : {16, 17, ToolTipWidget::kNoJoint}) {
        ToolTipWidget t;
        t.showPicture(key);
        EXPECT_EQ(t.labelText(), QStringLiteral("There is no detail picture.")) << key;
        // Without a picture, the tip takes a small fixed size that fits the one line of text.
        EXPECT_EQ(t.size(), QSize(190, 20)) << key;
    }
    // A sensor no map can place has no joint, and no joint is the empty picture -1.
    tip.addSensor(QStringLiteral("KVSXX000001"), 7);
    // Works out the joints of the sensors added so far, so it must run before the lookups below.
    tip.refreshJoints();
    EXPECT_NE(tip.jointForKey(250), -1);
    // The single-wire key stands for itself and is not looked up in a map.
    EXPECT_EQ(tip.jointForKey(ToolTipWidget::kSingleWireKey), ToolTipWidget::kSingleWireKey);
    // Returns the key given to addSensor; an unknown product gives 0, not -1.
    EXPECT_EQ(tip.keyForProductId(QStringLiteral("KVSXX000001")), 7);
    EXPECT_EQ(tip.keyForProductId(QStringLiteral("unknown")), 0);
}

TEST(ToolTip, ASecondHoverRestartsTheTimer)
{
    fwtest::Env env;
    ToolTipWidget tip;
    tip.showPicture(0);
    EXPECT_TRUE(tip.isVisible());
    // Uses up about 25 of the 40 ms, leaving about 15, so a restart shows clearly in the remaining
    // time.
    QTest::qWait(25);
    // If the wait overran and the timer stopped, this is -1 and the comparison below still holds.
    const int left = tip.timer().remainingTime();
    tip.showPicture(1);  // restarts the (scaled) 40 ms
    EXPECT_TRUE(tip.isVisible());
    EXPECT_TRUE(tip.timer().isActive());
    EXPECT_GT(tip.timer().remainingTime(), left) << "the second hover gives the tip its whole time again";
    // The restarted timer must still run out and hide the tip.
    EXPECT_TRUE(fwtest::waitFor([&] { return !tip.isVisible(); }, 2000));
}

TEST(SensorMapPanel, ItsTitleFollowsALanguageInstalledAfterIt)
{
    // Built before the translator is installed, so its first title is the English source text.
    YTsensorMap map;
    auto* box = map.findChild<QGroupBox*>(QStringLiteral("groupBox"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->title(), QStringLiteral("Sensor Map"));
    QTranslator chinese;
    // The path comes from the build directory, so the language file must have been built before
    // the test runs.
    ASSERT_TRUE(chinese.load(QStringLiteral(VS_BINARY_DIR "/bin/lang/zh_cn.qm")));
    QCoreApplication::installTranslator(&chinese);
    // Installing a translator raises language change events; they are delivered here, before the
    // title is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(box->title(), QStringLiteral("\u4F20\u611F\u5668\u6620\u5C04"));
    // Removing it raises the same events, so the title must turn back; it also leaves later tests
    // in English.
    QCoreApplication::removeTranslator(&chinese);
    QCoreApplication::processEvents();
    EXPECT_EQ(box->title(), QStringLiteral("Sensor Map"));
}
TEST(SensorMap, StatePicturesAndLevels)
{
    fwtest::Env env;
    YTsensorMap map;
    map.setHubState(YTsensorMap::Neutral);
    EXPECT_FALSE(map.hubStateShown()) << "state 2 leaves the hub label empty";
    map.setHubState(YTsensorMap::NeedsUpdate);
    EXPECT_TRUE(map.hubStateShown());
    EXPECT_EQ(
        YTsensorMap::statePicture(YTsensorMap::Neutral, true), QStringLiteral(":/wizard/resources/wizard/single2.png"));
    // 7 is no known state and gives an empty path.
    EXPECT_TRUE(YTsensorMap::statePicture(7, true).isEmpty());

    // Kova sensors 1 and 2 sit on joints 0 and 1 of the default map: red, then green.
    map.setSensorState(1, true);
    // True marks a sensor that needs an update, false one that is up to date.
    map.setSensorState(2, false);
    BoneNode* hips = map.view()->boneNode(1);
    BoneNode* thigh = map.view()->boneNode(2);
    ASSERT_TRUE(hips && thigh);
    // The state is kept as the bone's ratio, which levelOf turns into a colour level: 1 for red, 3
    // for green.
    EXPECT_EQ(BoneNode::levelOf(hips->ratio()), 1);
    EXPECT_EQ(BoneNode::levelOf(thigh->ratio()), 3);
    // Key 161 changes the single-wire state, which is kept apart from the bones.
    map.markSensorUpToDate(161);
    EXPECT_EQ(map.singleWireState(), YTsensorMap::UpToDate);
    // Puts the bones back to ratio 0.0, including the two set above.
    map.clearSensorStates();
    for (BoneNode* n : map.view()->boneNodes())
        EXPECT_EQ(n->ratio(), 0.0);
}

}  // namespace tablestest
