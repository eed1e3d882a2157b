// The target path, the reader's look-ups by name, the automatic sensor placement and the
// body-size page (offscreen).
#include <QComboBox>
#include <QTreeWidget>

#include "harvester/bodysize.h"
#include "harvester/rawtargetpath.h"
#include "tests/harvester/harvester_fixture.h"

namespace {

using namespace harvtest;

// Only strings are compared, so /data/save need not exist. An accepted name comes back as folder,
// name and ".raw", with spaces and umlauts kept; an empty result is the refusal.
TEST(RawTargetPath, KeepsPlainNamesAndRefusesWhatCouldLeaveTheFolder)
{
    const QString save = QStringLiteral("/data/save");
    EXPECT_EQ(rawTargetPath(save, QStringLiteral("Take01")), QStringLiteral("/data/save/Take01.raw"));
    EXPECT_EQ(rawTargetPath(save, QStringLiteral("a b")), QStringLiteral("/data/save/a b.raw"));
    EXPECT_EQ(rawTargetPath(save, QStringLiteral("Tänzer")), QStringLiteral("/data/save/Tänzer.raw"));
    // The null character has to be joined on as a QChar: file functions that take C strings would
    // end "a\0b" at "a" and so reach another file than the one named.
    for (const QString& bad : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("../x"),
             QStringLiteral("/etc/x"), QStringLiteral("a") + QChar(0) + QStringLiteral("b")})
        EXPECT_TRUE(rawTargetPath(save, bad).isEmpty()) << bad.toStdString();
}

// The empty subclass gives these tests a suite name of their own. SetUpTestSuite then runs again
// for this suite, and its static flag keeps the solver services from starting twice.
class ReaderLookups : public HarvesterTest
{
};

TEST_F(ReaderLookups, FrequencyFollowsTheRecordingThroughRenames)
{
    sdcardgen::RecordingSpec slow, fast;
    slow.hz = 100;
    slow.captureSeconds = fast.captureSeconds = 0.5;
    fast.hz = 120;
    // The last number of the version tells the recordings apart: 35 here, against the 36 that
    // `slow` keeps by default.
    fast.sensorApp = "1.0.0.35";
    writeCard(QStringLiteral("1"), slow);
    writeCard(QStringLiteral("21"), fast);
    SDReader reader;
    // Called directly on the test's thread, so the look-ups below can follow without pumping
    // events.
    reader.onFindAvailDevice(card());
    EXPECT_EQ(reader.frequencyOf(QStringLiteral("1")), 100);
    EXPECT_EQ(reader.frequencyOf(QStringLiteral("21")), 120);
    // Taken before the rename, so that the bytes and ids found under the new name can be compared
    // with those of the old one.
    const QByteArray capture = reader.captureData(QStringLiteral("21"));
    const QVector<char> ids = reader.sensorIds(QStringLiteral("21"));
    ASSERT_TRUE(reader.onChangeFileName(QStringLiteral("21"), QStringLiteral("Lauf")));
    EXPECT_EQ(reader.frequencyOf(QStringLiteral("Lauf")), 120);
    EXPECT_EQ(reader.sensorIds(QStringLiteral("Lauf")), ids);
    EXPECT_EQ(reader.captureData(QStringLiteral("Lauf")), capture);
    EXPECT_EQ(reader.captureSize(QStringLiteral("Lauf")), capture.size());
    // After the rename the old name answers like one that was never there: zero or empty, not an
    // error.
    EXPECT_EQ(reader.frequencyOf(QStringLiteral("21")), 0);
    EXPECT_TRUE(reader.sensorIds(QStringLiteral("21")).isEmpty());
    EXPECT_TRUE(reader.tPoseData(QStringLiteral("21")).isEmpty());
    EXPECT_EQ(reader.aPoseSize(QStringLiteral("nobody")), 0);
    EXPECT_EQ(reader.sensorVersion(QStringLiteral("Lauf"), 0x01).field[3], 35);
    EXPECT_EQ(reader.sensorVersion(QStringLiteral("1"), 0x01).field[3], 36);
    EXPECT_EQ(reader.sensorVersion(QStringLiteral("nobody"), 0x01).field[3], 0);
}

TEST_F(ReaderLookups, HeaderOnlyCapturesAreNoRecordingsAndTwinsAreTwo)
{
    sdcardgen::RecordingSpec empty;
    empty.headerOnlyCapture = true;
    empty.captureSeconds = 0.5;
    writeCard(QStringLiteral("Only/Take"), empty);
    SDReader reader;
    int none = 0;
    QObject::connect(&reader, &SDReader::sig_noAvailRawFile, [&] { ++none; });
    reader.onFindAvailDevice(dir_.filePath(QStringLiteral("card/Only")));
    EXPECT_EQ(none, 1);
    EXPECT_TRUE(reader.keys().isEmpty());

    // Two folders with the same last name, Take01. The versions 36 and 40 show which folder each
    // key stands for, so a suffix given to the wrong twin would be noticed.
    sdcardgen::RecordingSpec a, b;
    a.captureSeconds = b.captureSeconds = 0.5;
    b.sensorApp = "1.0.0.40";
    writeCard(QStringLiteral("Twins/A/Take01"), a);
    writeCard(QStringLiteral("Twins/B/Take01"), b);
    reader.onFindAvailDevice(dir_.filePath(QStringLiteral("card/Twins")));
    EXPECT_EQ(reader.keys(), (QStringList{QStringLiteral("Take01"), QStringLiteral("Take01_2")}));
    EXPECT_EQ(reader.sensorVersion(QStringLiteral("Take01"), 0x03).field[3], 36);
    EXPECT_EQ(reader.sensorVersion(QStringLiteral("Take01_2"), 0x03).field[3], 40);
}

class Placement : public HarvesterTest
{
};

// The sensor 0xA3 has no fixed joint: beside 0x01 alone it lands on joint 1 and the placement
// counts as ambiguous, while with the ten other sensors it lands on joint 12 without doubt.
TEST_F(Placement, SpareSensorsGoToFreeJointsAndTheListsAreParallel)
{
    RawFileOperator op(nullptr);
    struct Case {
        std::vector<uint8_t> ids;
        bool ambiguous;
        int jointOfA3;
    };
    const Case cases[] = {
        {{0x01, 0xA3}, true, 1},
        {{0x01, 0x02, 0x03, 0x04, 0x24, 0x25, 0x26, 0x48, 0x5B, 0x5C, 0xA3}, false, 12},
    };
    for (const Case& c : cases) {
        // The actor list is shared by the whole program, so the previous case's actor has to go
        // before a new one is created.
        emptyActors();
        op.createActor(QStringLiteral("actor"));
        QVector<char> ids;
        for (uint8_t id : c.ids)
            ids.append(static_cast<char>(id));
        op.placeSensors(ids);
        EXPECT_EQ(op.placementAmbiguous(), c.ambiguous);
        const QVector<int> joints = op.boundJoints();
        const QVector<char> bound = op.boundSensorIds();
        ASSERT_EQ(joints.size(), bound.size());
        ASSERT_EQ(bound.size(), int(c.ids.size()));
        // Strictly rising ids also rule out duplicates. They are compared unsigned because 0xA3 in
        // a signed char is -93 and would sort before 0x01.
        for (int i = 1; i < bound.size(); ++i)
            EXPECT_LT(uint8_t(bound[i - 1]), uint8_t(bound[i]));
        // The position found in the id list is used as index into the joint list, which holds only
        // while both lists keep the same order.
        EXPECT_EQ(joints[bound.indexOf(static_cast<char>(0xA3))], c.jointOfA3);
        // Asks the solver itself, so that the converter's lists are checked against the real
        // binding.
        Actor* actor = ActorsManager::instance().currentActor();
        EXPECT_EQ(ActorSolver::instance().getSensorId(c.jointOfA3, actor), 0xA3);
    }
}

class BodySizePage : public HarvesterTest
{
};

// Sets only the title, the head and the foot length; the other ten lengths stay at BodyDimension's
// defaults, which the rows expected below rely on.
BodyDimension* profile(const QString& title, double head, QObject* owner)
{
    auto* b = new BodyDimension(owner);
    b->setName(title);
    b->setHead(head);
    b->setFootLength(25);
    return b;
}

TEST_F(BodySizePage, ListsTitlesShowsTwelveLengthsAndKeepsTheFirstOfATitle)
{
    RawFileOperator op(nullptr);
    BodySize page(&op);
    page.resize(400, 300);
    QObject owner;
    EXPECT_TRUE(page.currentTitle().isEmpty());
    // Nothing received: the default body size stands in until a profile arrives.
    page.refreshTitles();
    EXPECT_TRUE(page.isDefaultOffered());
    EXPECT_EQ(page.currentTitle(), QStringLiteral("Male170"));
    EXPECT_EQ(page.shownRows().size(), 12);
    // The default is shown but does not count as received, so a real profile titled Male170 can
    // still take its place.
    EXPECT_FALSE(page.isContainsTitle(QStringLiteral("Male170")));

    page.onSetBodyDimensionList(QStringLiteral("Male170"), profile(QStringLiteral("Male170"), 15.94, &owner));
    page.onSetBodyDimensionList(QStringLiteral("Female160"), profile(QStringLiteral("Female160"), 14.5, &owner));
    EXPECT_TRUE(page.isContainsTitle(QStringLiteral("Male170")));
    // A second profile under a known title is dropped: the head stays 15.94, not 99.
    page.onSetBodyDimensionList(QStringLiteral("Male170"), profile(QStringLiteral("Male170"), 99, &owner));
    page.refreshTitles();
    EXPECT_EQ(page.currentTitle(), QStringLiteral("Female160"));  // titles in order
    auto* combo = page.findChild<QComboBox*>();
    ASSERT_NE(combo, nullptr);
    // Two entries after three arrivals: the repeated title added none, and the default is no
    // longer listed apart.
    ASSERT_EQ(combo->count(), 2);
    combo->setCurrentIndex(1);
    EXPECT_EQ(page.currentTitle(), QStringLiteral("Male170"));
    EXPECT_EQ(page.shownRows(),
        (QStringList{"Head=15.94", "Neck=9.47", "Body=55.84", "Shoulder Width=32.00", "Upper Arm=26.50",
            "Forearm=26.00", "Palm=17.50", "Hip Width=18.50", "Upper Leg=41.87", "Lower Leg=41.87", "Heel Height=7.69",
            "Foot Length=25.00"}));
    EXPECT_EQ(page.profileOf(QStringLiteral("Male170"))->lengths()[BodyDimension::Head], 15.94);
}

// Page 2 is the candidate page and page 3 the sensor map. The second placement on the same actor
// shows that nextId goes by the latest placement, not by an earlier ambiguous one.
TEST_F(BodySizePage, TheCandidatePageFollowsOnlyAnAmbiguousPlacement)
{
    RawFileOperator op(nullptr);
    BodySize page(&op);
    op.createActor(QStringLiteral("actor"));
    op.placeSensors(QVector<char>{0x01, static_cast<char>(0xA3)});
    EXPECT_EQ(page.nextId(), 2);
    op.placeSensors(QVector<char>{0x01, 0x02});
    EXPECT_EQ(page.nextId(), 3);
}

}  // namespace
