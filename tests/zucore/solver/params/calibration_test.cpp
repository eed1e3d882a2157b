// The calibration data store: files per set-up, their shape, loading on a new actor, the
// built-in defaults per combination, incomplete and oversize files.
#include <QFileInfo>
#include <cstring>

#include "tests/zucore/solver/params/params_fixture.h"
#include "zucore/solver/params/actorfiles.h"
#include "zucore/solver/params/calibrationfile.h"
#include "zucore/solver/params/ytparametersmanager.h"

namespace paramstest {

namespace {

// A record whose numbers all survive six significant digits.
CalibrationData sampleRecord(float seed) {
    // The numbers have to survive the way through text exactly, because expectSameRecord compares
    // bits. The dimensions run from 0.1 to 0.44375, within six digits.
    CalibrationData r;
    std::snprintf(r.name, sizeof r.name, "%s", "Performer");
    for (int i = 0; i < 12; ++i) r.dimensions[i] = 0.1f + 0.03125f * static_cast<float>(i);
    r.faceDirection[2] = 1;
    r.leftDirection[0] = 1;
    for (int b = 0; b < 167; ++b) {
        r.boneDir[b][0] = 1;
        r.boneLeft[b][1] = 1;
        // The seed tells records apart: with seed 3 the values repeat as 3, 3.5, 4 and 4.5 over
        // the bones, so a shift of one entry is noticed too.
        r.accData[b][2] = seed + 0.5f * static_cast<float>(b % 4);
    }
    return r;
}

// Compares the arrays bit by bit with no tolerance, so even 0 and -0 count as different. The
// avatar index is not compared; a test that cares about it checks it separately.
void expectSameRecord(const CalibrationData& a, const CalibrationData& b) {
    EXPECT_STREQ(a.name, b.name);
    EXPECT_EQ(0, std::memcmp(a.dimensions, b.dimensions, sizeof a.dimensions));
    EXPECT_EQ(0, std::memcmp(a.faceDirection, b.faceDirection, sizeof a.faceDirection));
    EXPECT_EQ(0, std::memcmp(a.leftDirection, b.leftDirection, sizeof a.leftDirection));
    EXPECT_EQ(0, std::memcmp(a.boneDir, b.boneDir, sizeof a.boneDir));
    EXPECT_EQ(0, std::memcmp(a.boneLeft, b.boneLeft, sizeof a.boneLeft));
    EXPECT_EQ(0, std::memcmp(a.accData, b.accData, sizeof a.accData));
}

int dataCount(const QDomDocument& doc, const QString& list) {
    int n = 0;
    // A missing list gives a null element, whose children are null as well, so the count is 0 and
    // not an error.
    const QDomElement l = doc.documentElement().firstChildElement(list);
    for (QDomElement e = l.firstChildElement("data"); !e.isNull(); e = e.nextSiblingElement("data")) ++n;
    return n;
}

// A calibration file written here, independently of the product's writer.
QByteArray fileText(int entries, const QString& name, int dimensions = 12) {
    // The order matters: a file with 11 dimensions lacks the last name, FootLength. The dimensions
    // argument must not exceed 12.
    static const char* const segs[12] = {"Head", "Neck", "Body", "ShoulderWidth", "UpperArm", "Forearm",
                                         "Palm", "HipWidth", "UpperLeg", "LowerLeg", "HeelHeight", "FootLength"};
    QString t = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CalibrationData version=\"1.0\">\n";
    t += "<AvatarIndex>3</AvatarIndex>\n<AvatarName>" + name + "</AvatarName>\n<BodyDimension>";
    // The digit is pasted after "0.", so the values do not rise evenly: the ninth is 0.9, the
    // tenth 0.10 and the twelfth 0.12.
    for (int i = 0; i < dimensions; ++i) t += QString("<%1>0.%2</%1>").arg(segs[i]).arg(i + 1);
    t += "</BodyDimension>\n<FaceDirection>0 0 1</FaceDirection>\n<LeftDirection>1 0 0</LeftDirection>\n";
    for (const char* list : {"BoneDirections", "BoneLeft", "AccData"}) {
        t += QString("<%1>").arg(list);
        // The first component is the entry's own position, so a reader's result shows which entry
        // ended up where.
        for (int b = 0; b < entries; ++b) t += QString("<data>%1 0 0</data>").arg(b);
        t += QString("</%1>\n").arg(list);
    }
    return (t + "</CalibrationData>\n").toUtf8();
}

}  // namespace

TEST_F(ParamsTest, SavedFilesHaveTheWholeRecord) {
    YTParametersManager manager;
    // Takes avatar index 0, so that the next actor gets 1 and its file must be called
    // legacy_1.xml.
    add(0, "", 2);
    Actor* legacy = add(0, "", 2);
    Actor* upper = add(1, "H01", 1);
    ASSERT_EQ(legacy->avatarIndex(), 1);
    // Saving takes the record from the solver, so it has to be set there before
    // saveCalibrationData is called.
    ActorSolver::instance().setCalibrationData(sampleRecord(1), legacy);
    ActorSolver::instance().setCalibrationData(sampleRecord(2), upper);
    ASSERT_TRUE(manager.saveCalibrationData(legacy));
    ASSERT_TRUE(manager.saveCalibrationData(upper));
    for (const QString& name : {QString("legacy_1.xml"), QString("sorbel_H01_upperbody.xml")}) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray text = readFile(calibration(name));
        EXPECT_TRUE(text.startsWith("<?xml"));
        QDomDocument doc;
        ASSERT_TRUE(doc.setContent(text));
        EXPECT_EQ(doc.documentElement().tagName(), "CalibrationData");
        EXPECT_EQ(doc.documentElement().attribute("version"), "1.0");
        for (const char* list : {"BoneDirections", "BoneLeft", "AccData"}) EXPECT_EQ(dataCount(doc, list), 167) << list;
        EXPECT_EQ(doc.documentElement().firstChildElement("FaceDirection").text(), "0 0 1");
        EXPECT_EQ(doc.documentElement().firstChildElement("BodyDimension").childNodes().count(), 12);
    }
}

// The three lists hold 501 data elements, at least 6,513 bytes for their tags alone, so a limit of
// 4096 is sure to stop the save partway.
TEST_F(ParamsTest, FailedSaveKeepsTheEarlierFile) {
    YTParametersManager manager;
    Actor* a = add(1, "H01", 2);
    ActorSolver::instance().setCalibrationData(sampleRecord(1), a);
    ASSERT_TRUE(manager.saveCalibrationData(a));
    const QByteArray earlier = readFile(calibration("sorbel_H01_fullbody.xml"));
    // Another seed changes the acceleration values, so a file that had been replaced after all
    // would differ from the earlier bytes.
    ActorSolver::instance().setCalibrationData(sampleRecord(5), a);
    {
        FileSizeLimit limit(4096);
        EXPECT_FALSE(manager.saveCalibrationData(a));
    }
    EXPECT_EQ(readFile(calibration("sorbel_H01_fullbody.xml")), earlier);
    EXPECT_EQ(QDir(appFolder() + "/Calibration").entryList(QDir::Files), QStringList{"sorbel_H01_fullbody.xml"});
}

TEST_F(ParamsTest, NewActorOfTheSameSetUpStartsFromTheSavedRecord) {
    YTParametersManager manager;
    Actor* first = add(1, "H01", 1);
    const CalibrationData saved = sampleRecord(3);
    ActorSolver::instance().setCalibrationData(saved, first);
    ASSERT_TRUE(manager.saveCalibrationData(first));
    ActorsManager::instance().removeActor(first, true);
    // The trace is switched on and emptied just before the actor is added, so the count below
    // covers that one step: the saved record must reach the library exactly once.
    KVTestEnableTrace(1);
    KVTestTakeTrace();
    Actor* again = add(1, "H01", 1);
    EXPECT_EQ(solvertest::countOf(solvertest::takeTrace(), "KVSetCalibrationData"), 1u);
    KVTestEnableTrace(0);
    expectSameRecord(ActorSolver::instance().getCalibrationData(again), saved);
    // another hub has its own (here: the default of its combination)
    Actor* other = add(1, "H02", 1);
    // The saved record is named "Performer", so this name shows that hub H02 did not pick up the
    // file of H01.
    EXPECT_STREQ(ActorSolver::instance().getCalibrationData(other).name, "11-N upper");
}

TEST_F(ParamsTest, DefaultsPerCombination) {
    // No line below calls the manager, but it is built before the first actor is added, as in the
    // other tests that expect a record to be there right after add.
    YTParametersManager manager;
    const struct {
        int mode;
        const char* name;
    } cases[] = {{0, "10-N L arm"}, {1, "11-N upper"}, {2, "31-N full"}, {3, "7-N lower"}, {4, "10-N R arm"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Actor* a = add(1, "H09", c.mode);
        ASSERT_TRUE(a);
        EXPECT_STREQ(ActorSolver::instance().getCalibrationData(a).name, c.name);
        // If the default were written out, it would later count as a saved calibration of this hub
        // and hide any change to the built-in one.
        EXPECT_FALSE(QFileInfo::exists(actorCalibrationFilePath(a)));  // defaults are never copied
        ActorsManager::instance().removeActor(a, false);
    }
}

// Mode 5 has neither a file nor a built-in default. Adding the actor must then send no record at
// all, not an empty one, and an explicit load reports false.
TEST_F(ParamsTest, NoDefaultLeavesTheSolverRecord) {
    YTParametersManager manager;
    KVTestEnableTrace(1);
    KVTestTakeTrace();
    Actor* a = add(1, "H01", 5);
    ASSERT_TRUE(a);
    EXPECT_EQ(solvertest::countOf(solvertest::takeTrace(), "KVSetCalibrationData"), 0u);
    KVTestEnableTrace(0);
    CalibrationData r;
    EXPECT_FALSE(manager.loadCalibrationData(a, r));
}

TEST_F(ParamsTest, IncompleteFileFallsBackToTheDefault) {
    YTParametersManager manager;
    QDir().mkpath(appFolder() + "/Calibration");
    // The name "Stored" differs from the default's "31-N full", so the name alone tells which
    // source was used.
    const QByteArray whole = fileText(167, "Stored");
    // Each case breaks one thing in a text that is otherwise whole. The replacement works on a
    // copy, since QByteArray::replace changes its object, and it hits entry 5 in all three lists.
    const struct {
        const char* what;
        QByteArray text;
    } cases[] = {
        {"truncated", whole.left(whole.size() / 2)},
        {"short list", fileText(166, "Stored")},
        {"eleven dimensions", fileText(167, "Stored", 11)},
        {"number that does not parse", QByteArray(whole).replace("<data>5 0 0</data>", "<data>5 x 0</data>")},
        {"empty", QByteArray()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(writeFile(calibration("sorbel_H03_fullbody.xml"), c.text));
        Actor* a = add(1, "H03", 2);
        EXPECT_STREQ(ActorSolver::instance().getCalibrationData(a).name, "31-N full");
        EXPECT_EQ(readFile(calibration("sorbel_H03_fullbody.xml")), c.text);  // never rewritten
        ActorsManager::instance().removeActor(a, false);
    }
    // The counterpart: under the same file name the undamaged text is accepted, so the refusals
    // above were due to the damage and not to the way the text is built.
    ASSERT_TRUE(writeFile(calibration("sorbel_H03_fullbody.xml"), whole));
    Actor* a = add(1, "H03", 2);
    EXPECT_STREQ(ActorSolver::instance().getCalibrationData(a).name, "Stored");
}

TEST_F(ParamsTest, ReaderBoundsListsAndNames) {
    CalibrationData r;
    // 200 entries are offered where the record has room for 167; the 33 extra are dropped and the
    // file still counts as complete.
    ASSERT_TRUE(readCalibrationFile(fileText(200, QString(100, 'n')), r));
    // The name of 100 letters is cut to 63 and still ends with a zero byte.
    EXPECT_EQ(std::strlen(r.name), 63u);
    // The last slot holds entry 166, so the lists are filled from the front and cut at the end.
    EXPECT_EQ(r.boneDir[166][0], 166.0f);
    EXPECT_EQ(r.accData[0][0], 0.0f);
    EXPECT_EQ(r.avatarIndex, 3);
    EXPECT_FLOAT_EQ(r.dimensions[11], 0.12f);
    // the reader starts from a zeroed record
    CalibrationData dirty;
    // Fills every byte with a non-zero value, so any field the reader neither clears nor reads
    // would stand out.
    std::memset(static_cast<void*>(&dirty), 0x7f, sizeof dirty);
    // An incomplete file gives false, but what was read so far stays in the record: the index is 2
    // and the rest zero. Callers have to go by the return value and not by the contents.
    EXPECT_FALSE(readCalibrationFile("<CalibrationData><AvatarIndex>2</AvatarIndex></CalibrationData>", dirty));
    EXPECT_EQ(dirty.avatarIndex, 2);
    EXPECT_EQ(dirty.boneDir[0][0], 0.0f);
    EXPECT_EQ(dirty.name[0], 0);
}

TEST_F(ParamsTest, WriterAndReaderAgree) {
    CalibrationData in = sampleRecord(7);
    // Set here and checked apart from the rest, because expectSameRecord leaves the index out.
    in.avatarIndex = 4;
    CalibrationData out;
    ASSERT_TRUE(readCalibrationFile(writeCalibrationFile(in), out));
    EXPECT_EQ(out.avatarIndex, 4);
    expectSameRecord(out, in);
}

TEST_F(ParamsTest, BoneSizeManagerIsAnEmptyHolder) {
    std::unique_ptr<BoneSizeManager> m(new BoneSizeManager);
    EXPECT_NE(m.get(), nullptr);
}

}  // namespace paramstest
