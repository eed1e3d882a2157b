// The raw-file property dialog on recordings written in the stand-in's raw format: the
// header rows, the character names, labels and bones, and its failures.
#include "app/actorsetup/sensormap/mapnodes.h"
#include "app/actorsetup/sensormap/sensorlistview.h"
#include "app/recording/rawfileviews.h"
#include "app/recording/ytrawfileinfodlg.h"
#include "tests/app/recording/rawwriter.h"
#include "tests/app/recording/recording_env.h"
#include "tests/support/shown/showntexts.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTranslator>
#include <set>

namespace {

rectest::RawCharacter character(const std::string& name, int mode, std::vector<int> bones)
{
    rectest::RawCharacter c;
    c.name = name;
    c.mode = mode;
    c.front = {0.5f, 0.0f, -1.0f};
    // The order is that of the dialog's length labels, from the head to the foot: the fourth
    // value, 0.32, is the shoulder width shown as 32.
    c.dims = {0.1594f, 0.0947f, 0.5584f, 0.32f, 0.265f, 0.26f, 0.175f, 0.185f, 0.4187f, 0.4187f, 0.0769f, 0.25f};
    c.bones = std::move(bones);
    return c;
}

class RawInfoTest : public ::testing::Test
{
protected:
    QString dir() const { return env.work.path(); }
    QString file(const QString& name) const { return QDir(dir()).filePath(name); }
    QStringList rows(QListWidget* list) const
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
        return out;
    }
    // Collects ids instead of positions, so the order of the view's nodes does not matter. The ids
    // are the view's own, one above the bone indices that a character in the file carries.
    std::set<int> shownBones(YTRawFileInfoDlg& dlg) const
    {
        std::set<int> out;
        for (BoneNode* n : dlg.actorDetail()->view()->boneNodes())
            if (n->isVisible()) out.insert(n->boneId());
        return out;
    }

    // A new fixture is built for each test, so the work folder that dir() names starts empty and a
    // test finds only the recordings it has written itself.
    rectest::Env env;
};

TEST_F(RawInfoTest, HeaderRowsNamesAndLabels)
{
    rectest::RawHeader h;
    h.second = 2;
    h.minute = 5;
    h.hour = 9;
    h.day = 7;
    h.month = 3;
    h.year = 2016;
    h.engine = {2, 0, 11, 7};
    h.sensorType = 2;
    h.frequency = 120;
    h.totalFrames = 360;
    h.totalSeconds = 3;
    // Rows 0 and 10 have no usable name, one being empty and one a single space. Both are expected
    // to fall back to "Avatar0" followed by the index, which gives Avatar00 and Avatar010, so the
    // zero is a fixed part and not padding.
    for (int i = 0; i < 11; ++i) h.characters.push_back(character(i == 0 ? "" : i == 10 ? " " : "Char", 6, {}));
    h.characters[1] = character("Dancer", 2, {0, 5, 20});
    ASSERT_TRUE(rectest::writeRawFile(file("Take1.raw"), h));

    YTRawFileInfoDlg dlg;
    dlg.openWithDirectory(dir());
    EXPECT_EQ(dlg.pathField()->text(), dir());
    EXPECT_EQ(dlg.windowTitle(), "Raw File Property");
    EXPECT_EQ(rows(dlg.fileList()), QStringList{"Take1.raw"});
    EXPECT_EQ(rows(dlg.fileDetail()),
        (QStringList{"Create Time: 2016-03-07 09:05:02", "Calculation Engine: 2.0.11.7", "Sensor Type: Unknown",
            "Frequency: 120Hz", "Total Frames: 360", "Total Time: 3s", "Character Count: 11"}));
    // The rows fit: the date is not cut off.
    dlg.show();
    rectest::drain();
    EXPECT_GE(dlg.fileDetail()->viewport()->width(), dlg.fileDetail()->sizeHintForColumn(0));
    const QStringList names = rows(dlg.actorList());
    ASSERT_EQ(names.size(), 11);
    EXPECT_EQ(names[0], "Avatar00");
    EXPECT_EQ(names[1], "Dancer");
    EXPECT_EQ(names[2], "Char");
    EXPECT_EQ(names[10], "Avatar010");

    // The first character is shown at once: mode 6 names no mode.
    const QList<QLabel*> labels = dlg.labels();
    // One label for the mode, one for the front direction and twelve for the lengths, which is why
    // the loop below starts at label 2.
    ASSERT_EQ(labels.size(), 14);
    EXPECT_EQ(labels[0]->text(), "SensorCombinationModes:");
    EXPECT_EQ(labels[1]->text(), "FrontDirection :x=0.5 y=0 z=-1\n-------------------------------");
    const QStringList dims = {"Head(cm):---------------15.94",     "Neck(cm):---------------9.47",
                              "Body(cm):---------------55.84",     "ShoulderWidth(cm):------32",
                              "UpperArm(cm):-----------26.5",      "ForeArm(cm):------------26",
                              "Palm(cm):---------------17.5",      "HipWidth(cm):-----------18.5",
                              "UpperLeg(cm):-----------41.87",     "LowerLeg(cm):-----------41.87",
                              "HeelHeight(cm):---------7.69",      "FootLength(cm):---------25"};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(labels[2 + i]->text(), dims[i]);
    EXPECT_TRUE(shownBones(dlg).empty());

    // The second character: its mode and exactly its bones.
    dlg.actorList()->setCurrentRow(1);
    // Selecting a row in code does not emit itemClicked, so the click is signalled by hand. The
    // label pointers fetched earlier are read again afterwards, so the dialog must reuse its
    // labels.
    emit dlg.actorList()->itemClicked(dlg.actorList()->item(1));
    EXPECT_EQ(labels[0]->text(), "SensorCombinationModes:FullBody");
    std::set<int> expected;
    // File index b belongs to node b + 1, so 0, 5 and 20 ask for nodes 1, 6 and 21. An index for
    // which the view has no node is left out, and the check below makes sure that some remain.
    for (int b : {0, 5, 20})
        if (dlg.actorDetail()->view()->boneNode(b + 1)) expected.insert(b + 1);
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(shownBones(dlg), expected);
}

// The character's lines in both languages: each label as high as its text, so that the tops
// of the Chinese glyphs stay on screen.
TEST_F(RawInfoTest, EveryLabelShowsItsWholeTextInBothLanguages)
{
    rectest::RawHeader h;
    h.characters.push_back(character("Dancer", 2, {0, 5, 20}));
    ASSERT_TRUE(rectest::writeRawFile(file("Take1.raw"), h));
    for (const char* qm : {"", VS_ZH_QM}) {
        SCOPED_TRACE(qm);
        QTranslator translator;
        if (*qm) {
            ASSERT_TRUE(translator.load(QString::fromUtf8(qm)));
            // Installed before the dialog is built, so the texts it sets while loading the file
            // are already the translated ones.
            QCoreApplication::installTranslator(&translator);
        }
        YTRawFileInfoDlg dlg;
        dlg.openWithDirectory(dir());
        dlg.show();
        rectest::drain();
        // Without this a dialog that showed no text at all would have nothing to clip and would
        // pass.
        ASSERT_FALSE(dlg.labels().value(1)->text().isEmpty());
        const QStringList clipped = shown::clippedLabels(&dlg);
        EXPECT_TRUE(clipped.isEmpty()) << clipped.join(QLatin1Char('\n')).toStdString();
        QCoreApplication::removeTranslator(&translator);
    }
}

TEST_F(RawInfoTest, ModeAndSensorTypeNames)
{
    // 0 and 4 share a name. 5 reads Unknown, unlike 6 in the header test, which leaves the name
    // empty.
    const std::vector<std::pair<int, QString>> modes = {{0, "ArmOnly"}, {4, "ArmOnly"},  {1, "UpperBody"},
                                                        {2, "FullBody"}, {3, "LowerBody"}, {5, "Unknown"}};
    const std::vector<std::pair<int, QString>> types = {{-1, "Unknown"}, {0, "Legacy"}, {1, "Sorbel"}};
    for (size_t i = 0; i < modes.size(); ++i) {
        rectest::RawHeader h;
        // The three types repeat over the six modes, so each is tried twice: at i = 4 the mode is
        // 3 and the type is types[1], Legacy.
        h.sensorType = types[i % types.size()].first;
        h.characters = {character("A", modes[i].first, {1})};
        ASSERT_TRUE(rectest::writeRawFile(file("M.raw"), h));
        YTRawFileInfoDlg dlg;
        dlg.openWithDirectory(dir());
        EXPECT_EQ(dlg.labels()[0]->text(), "SensorCombinationModes:" + modes[i].second);
        EXPECT_EQ(dlg.fileDetail()->item(2)->text(), "Sensor Type: " + types[i % types.size()].second);
    }
}

TEST_F(RawInfoTest, CharacterCountsZeroOneAndThree)
{
    for (int count : {0, 1, 3}) {
        rectest::RawHeader h;
        for (int i = 0; i < count; ++i) h.characters.push_back(character("P" + std::to_string(i), 2, {i}));
        ASSERT_TRUE(rectest::writeRawFile(file("N.raw"), h));
        YTRawFileInfoDlg dlg;
        dlg.openWithDirectory(dir());
        EXPECT_EQ(dlg.actorList()->count(), count);
        EXPECT_EQ(dlg.fileDetail()->item(6)->text(), QStringLiteral("Character Count: %1").arg(count));
        // The first character is shown as soon as the folder opens, so the mode label is empty
        // exactly when there is no character.
        EXPECT_EQ(dlg.labels()[0]->text().isEmpty(), count == 0);
    }
}

TEST_F(RawInfoTest, EmptyFolderSaysNoFileAndEmptiesEverything)
{
    rectest::RawHeader h;
    h.characters = {character("A", 2, {0})};
    ASSERT_TRUE(rectest::writeRawFile(file("A.raw"), h));
    YTRawFileInfoDlg dlg;
    dlg.openWithDirectory(dir());
    ASSERT_EQ(dlg.actorList()->count(), 1);

    QTemporaryDir empty;
    // The button opens a directory dialog, which the environment's prompt handler answers with
    // this path.
    env.answers.directory = empty.path();
    dlg.findChild<QPushButton*>(QStringLiteral("browser"))->click();
    EXPECT_EQ(env.answers.captions, QStringList{"File Explore"});
    EXPECT_EQ(env.answers.messages, QStringList{"No File!"});
    EXPECT_EQ(dlg.pathField()->text(), empty.path());
    EXPECT_EQ(dlg.fileList()->count(), 0);
    EXPECT_EQ(dlg.fileDetail()->count(), 0);
    EXPECT_EQ(dlg.actorList()->count(), 0);
    for (QLabel* l : dlg.labels()) EXPECT_TRUE(l->text().isEmpty());
    EXPECT_TRUE(shownBones(dlg).empty());

    env.answers.directory.clear();  // cancelled: nothing changes
    dlg.findChild<QPushButton*>(QStringLiteral("browser"))->click();
    EXPECT_EQ(dlg.pathField()->text(), empty.path());
}

TEST_F(RawInfoTest, ClickedRowKeepsItsFileWhenTheFolderChanges)
{
    rectest::RawHeader h;
    h.characters = {character("First", 2, {0})};
    ASSERT_TRUE(rectest::writeRawFile(file("b1.raw"), h));
    h.characters = {character("Second", 2, {0})};
    ASSERT_TRUE(rectest::writeRawFile(file("b2.raw"), h));
    YTRawFileInfoDlg dlg;
    dlg.openWithDirectory(dir());
    ASSERT_EQ(dlg.fileList()->count(), 2);
    const int row = rows(dlg.fileList()).indexOf("b2.raw");
    ASSERT_GE(row, 0);
    // With the rows b1, b2 the clicked row is 1. A dialog that read the folder again and took
    // entry 1 would now get b1 from a0, b1, b2 and show First, so the row has to stay tied to the
    // file it was listed for.
    h.characters = {character("Intruder", 2, {0})};
    ASSERT_TRUE(rectest::writeRawFile(file("a0.raw"), h));  // lists first now
    emit dlg.fileList()->itemClicked(dlg.fileList()->item(row));
    EXPECT_EQ(rows(dlg.actorList()), QStringList{"Second"});
}

TEST_F(RawInfoTest, InvalidFileClearsTheCharacterViews)
{
    rectest::RawHeader h;
    h.characters = {character("Valid", 2, {0, 1})};
    ASSERT_TRUE(rectest::writeRawFile(file("a.raw"), h));
    QFile bad(file("b.raw"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The first four bytes are the format's real tag, so looking at the tag alone is not enough to
    // refuse this file.
    bad.write("KVRW garbage that is not a recording");
    bad.close();
    YTRawFileInfoDlg dlg;
    dlg.openWithDirectory(dir());
    const int validRow = rows(dlg.fileList()).indexOf("a.raw");
    const int badRow = rows(dlg.fileList()).indexOf("b.raw");
    emit dlg.fileList()->itemClicked(dlg.fileList()->item(validRow));
    ASSERT_EQ(dlg.actorList()->count(), 1);
    // Bones have to be visible before the bad file is clicked, so that their absence afterwards
    // shows that the view was cleared.
    ASSERT_FALSE(shownBones(dlg).empty());
    emit dlg.fileList()->itemClicked(dlg.fileList()->item(badRow));
    EXPECT_EQ(rows(dlg.fileDetail()), QStringList{"This Is An Invalid File!"});
    EXPECT_EQ(dlg.actorList()->count(), 0);
    for (QLabel* l : dlg.labels()) EXPECT_TRUE(l->text().isEmpty());
    EXPECT_TRUE(shownBones(dlg).empty());
    EXPECT_EQ(dlg.fileList()->count(), 2);
}

}  // namespace
