// Actor parameter files: names per set-up, the version 2.0 format, converting older files
// once, damaged and missing files, values and their texts, hostile hub names.
#include <QFileInfo>

#include "tests/zucore/solver/params/params_fixture.h"
#include "zucore/solver/params/actorfiles.h"
#include "zucore/solver/params/actorparamfile.h"

namespace paramstest {

namespace {

// One actor element as it stands in the file. The params stay in a vector in document order, so a
// comparison also catches a wrong key order or a key written twice, which a map would hide.
struct Entry {
    QString index;
    std::vector<std::pair<QString, QString>> params;
};

// Independent reading of a version 2.0 file.
std::vector<Entry> entriesOf(const QString& path, QString* rootName = nullptr, QString* version = nullptr) {
    // Parses with Qt's DOM alone and not with the code under test, so a mistake shared by its
    // reader and writer cannot cancel out.
    QDomDocument doc;
    std::vector<Entry> out;
    // Content that does not parse gives no entries and leaves rootName and version as the caller
    // had them, so tests assert the entry count before they index into the result.
    if (!doc.setContent(readFile(path))) return out;
    const QDomElement root = doc.documentElement();
    if (rootName) *rootName = root.tagName();
    if (version) *version = root.attribute("version");
    for (QDomElement a = root.firstChildElement("actor"); !a.isNull(); a = a.nextSiblingElement("actor")) {
        Entry e{a.attribute("index"), {}};
        for (QDomElement p = a.firstChildElement("param"); !p.isNull(); p = p.nextSiblingElement("param"))
            e.params.emplace_back(p.attribute("key"), p.text());
        out.push_back(e);
    }
    return out;
}

}  // namespace

// The first argument of add picks the naming: 0 gives "legacy_" with the avatar's index, 1 gives
// "sorbel_" with the hub name and body part, and -1 leaves only the bare suffix. With 1, the last
// argument decides the body part, 2 for fullbody and 1 for upperbody.
TEST_F(ParamsTest, FileNamesPerSetUp) {
    Actor* legacy = add(0, "", 2);
    Actor* kova = add(1, "H01", 2);
    Actor* upper = add(1, "H01", 1);
    Actor* other = add(-1, "", 2);
    ASSERT_TRUE(legacy && kova && upper && other);
    EXPECT_EQ(actorParameterFilePath(legacy), devParams("legacy_0_param.xml"));
    EXPECT_EQ(actorParameterFilePath(kova), devParams("sorbel_H01_fullbody_param.xml"));
    EXPECT_EQ(actorParameterFilePath(upper), devParams("sorbel_H01_upperbody_param.xml"));
    EXPECT_EQ(actorParameterFilePath(other), devParams("_param.xml"));
    EXPECT_EQ(actorCalibrationFilePath(legacy), calibration("legacy_0.xml"));
    EXPECT_EQ(actorCalibrationFilePath(upper), calibration("sorbel_H01_upperbody.xml"));
    // Nothing has been written in this test, so the folder has to be there before the first save.
    EXPECT_TRUE(QFileInfo(appFolder() + "/DevParams").isDir());
}

// Each byte that could act as a path is written as % and two upper-case hex digits, while letters
// and digits pass unchanged. "../x" thus becomes "%2E%2E%2Fx": two dots, the slash, then the plain
// x.
TEST_F(ParamsTest, HostileHubNamesStayInsideTheirFolder) {
    // 200 letters are kept whole: with "sorbel_", "_fullbody" and "_param.xml" the file name has
    // 226 characters, still under the usual limit of 255.
    const std::string longName(200, 'q');
    // The separators sit in the middle, behind 100 harmless letters, so looking only at the start
    // of a name would miss them. Four escaped characters grow to twelve here.
    const std::string mixed = std::string(100, 'z') + "/../" + std::string(20, 'y');
    // The stem is shared: the parameter file adds "_param.xml" to it and the calibration file
    // ".xml", so one column checks both paths.
    const struct {
        std::string hub;
        QString stem;
    } cases[] = {
        {"H01", "sorbel_H01_fullbody"},
        {"../x", "sorbel_%2E%2E%2Fx_fullbody"},
        {"a/b", "sorbel_a%2Fb_fullbody"},
        {std::string("a\x01z"), "sorbel_a%01z_fullbody"},
        {"..", "sorbel_%2E%2E_fullbody"},
        {longName, "sorbel_" + QString::fromStdString(longName) + "_fullbody"},
        {mixed, "sorbel_" + QString(100, 'z') + "%2F%2E%2E%2F" + QString(20, 'y') + "_fullbody"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hub);
        Actor* a = add(1, c.hub, 2);
        ASSERT_TRUE(a);
        const QString p = actorParameterFilePath(a);
        EXPECT_EQ(p, devParams(c.stem + "_param.xml"));
        EXPECT_EQ(actorCalibrationFilePath(a), calibration(c.stem + ".xml"));
        // and the file really lands there
        ActorParamFile file;
        // Comparing path strings is not enough; a real write shows that the file system takes the
        // name and that the file's absolute folder is still DevParams.
        file.beginWrite(a);
        file.setInt("hipH", 7);
        EXPECT_TRUE(file.endWrite());
        EXPECT_TRUE(QFileInfo::exists(p));
        EXPECT_EQ(QFileInfo(p).absolutePath(), appFolder() + "/DevParams");
        // The actor goes before the next hub is tried, so each round adds its own to the same
        // starting state.
        ActorsManager::instance().removeActor(a, false);
    }
    EXPECT_FALSE(QFileInfo::exists(appFolder() + "/x_fullbody_param.xml"));
}

// Three actors exist, yet the file holds the third alone: its avatar index 2 appears both in the
// file name and in the index attribute.
TEST_F(ParamsTest, NewFileHoldsOneActorWithKeysInOrder) {
    add(0, "", 2);
    add(0, "", 2);
    Actor* third = add(0, "", 2);
    ASSERT_EQ(third->avatarIndex(), 2);
    ActorParamFile file;
    file.beginWrite(third);
    // The actor is selected only between beginWrite and endWrite; the check after endWrite expects
    // a null selection again.
    EXPECT_EQ(file.selectedActor(), third);
    // Roll is set before Pitch on purpose: the file must list them by key, not in the order of the
    // calls.
    file.setFloat("Roll", 0);
    file.setFloat("Pitch", 1.5f);
    ASSERT_TRUE(file.endWrite());
    EXPECT_EQ(file.selectedActor(), nullptr);
    QString root, version;
    const auto entries = entriesOf(devParams("legacy_2_param.xml"), &root, &version);
    EXPECT_EQ(root, "parameters");
    EXPECT_EQ(version, "2.0");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].index, "2");
    const std::vector<std::pair<QString, QString>> expected{{"Pitch", "1.5"}, {"Roll", "0"}};
    EXPECT_EQ(entries[0].params, expected);
    // read back by a new object
    ActorParamFile again;
    // A fresh object has no values of its own, so what it returns can only have come from the
    // file.
    again.beginRead(third);
    float pitch = 0;
    EXPECT_TRUE(again.getFloat("Pitch", pitch));
    EXPECT_FLOAT_EQ(pitch, 1.5f);
    again.endRead();
}

// Setters and getters work on the values in memory, so no begin or end call and no actor is needed
// here. Floats and doubles are stored with six significant digits: 0.1234567 becomes 0.123457 and
// 2/3 becomes 0.666667.
TEST_F(ParamsTest, ValueTexts) {
    ActorParamFile f;
    f.setFloat("f", 0.1234567f);
    f.setDouble("d", 2.0 / 3.0);
    f.setByte("b", 255);
    f.setInt("i", -42);
    f.setString("one", "1");
    f.setString("word", "true");
    f.setString("junk", "12abc");
    EXPECT_EQ(f.values().at("f"), "0.123457");
    EXPECT_EQ(f.values().at("d"), "0.666667");
    EXPECT_EQ(f.values().at("b"), "255");
    bool b = false;
    EXPECT_TRUE(f.getBool("one", b));
    EXPECT_TRUE(b);
    // Set to true first, so that the false below must have been written by getBool. The word
    // "true" counts as a present value but reads as false; of the two texts tried, only "1" reads
    // as true.
    b = true;
    EXPECT_TRUE(f.getBool("word", b));
    EXPECT_FALSE(b);
    int i = 5;
    EXPECT_TRUE(f.getInt("i", i));
    EXPECT_EQ(i, -42);
    // Put back to 5, since the getter above left -42; a failing getter has to return false and
    // leave the caller's default alone.
    i = 5;
    EXPECT_FALSE(f.getInt("junk", i));  // a number that does not parse is missing
    EXPECT_EQ(i, 5);
    EXPECT_FALSE(f.getInt("absent", i));
    EXPECT_EQ(i, 5);
    double d = 0;
    EXPECT_TRUE(f.getDouble("d", d));
    EXPECT_NEAR(d, 0.666667, 1e-9);
    // "nan" and "inf" parse as numbers but are none: missing, as junk is
    for (const char* text : {"nan", "NaN", "inf", "-inf", "1e999"}) {
        SCOPED_TRACE(text);
        // The same key is overwritten in each round. "1e999" is made of plain digits but lies
        // beyond the largest double, about 1.8e308, so it must not come back as infinity.
        f.setString("odd", text);
        d = 7;
        float g = 7;
        EXPECT_FALSE(f.getDouble("odd", d));
        EXPECT_FALSE(f.getFloat("odd", g));
        EXPECT_EQ(d, 7);
        EXPECT_EQ(g, 7);
    }
    QString s = "x";
    EXPECT_FALSE(f.getString("absent", s));
    EXPECT_EQ(s, "x");
}

// The conversion happens inside beginRead and rewrites the file in place, so even a caller that
// only wants to read changes an older file on disk.
TEST_F(ParamsTest, OlderFileConvertedOnceOnFirstUse) {
    Actor* a = add(0, "", 2);
    // QFile::copy neither creates folders nor replaces an existing file, so the folder is made
    // first and the target must still be free.
    QDir().mkpath(appFolder() + "/DevParams");
    const QString path = devParams("legacy_0_param.xml");
    ASSERT_TRUE(QFile::copy(VS_SOURCE_DIR "/tests/zucore/solver/params/fixtures/older_param.xml", path));
    ActorParamFile file;
    file.beginRead(a);
    // Only the values of the entry whose index is the actor's own, 0, are loaded; the entry with
    // index 1 stays in the file and is checked further down.
    std::map<QString, QString> expected{
        {"FeetRot", "3"}, {"HipDisp", "5"}, {"Pitch", "1.5"}, {"constrain", "1"}, {"jointStiffness", "0.35"}};
    EXPECT_EQ(file.values(), expected);
    file.endRead();
    QString root, version;
    const auto entries = entriesOf(path, &root, &version);
    EXPECT_EQ(root, "parameters");
    EXPECT_EQ(version, "2.0");
    ASSERT_EQ(entries.size(), 2u);  // both stored actors survive the conversion
    EXPECT_EQ(entries[1].index, "1");
    EXPECT_EQ(entries[1].params, (std::vector<std::pair<QString, QString>>{{"Roll", "2"}}));
    // Compared byte by byte after a second read, so even a rewrite with the same values in another
    // layout would show.
    const QByteArray converted = readFile(path);
    file.beginRead(a);
    file.endRead();
    EXPECT_EQ(readFile(path), converted);  // converted once: a second use changes nothing
    EXPECT_EQ(paramfile::inspect(path), paramfile::Shape::Current);
}

// Here the older file is first met by a write, with no read before it to convert it. The store has
// to convert it itself, or the entry of actor 1 would be lost.
TEST_F(ParamsTest, OlderFileMetByWriteKeepsTheOtherActors) {
    Actor* a = add(0, "", 2);
    QDir().mkpath(appFolder() + "/DevParams");
    const QString path = devParams("legacy_0_param.xml");
    ASSERT_TRUE(QFile::copy(VS_SOURCE_DIR "/tests/zucore/solver/params/fixtures/older_param.xml", path));
    ASSERT_TRUE(paramfile::store(path, a->avatarIndex(), true, {{"Pitch", "3"}}));
    const auto entries = entriesOf(path);
    ASSERT_EQ(entries.size(), 2u);
    // The stored entry is taken out and added again at the end, so index 1 now comes first. Entry
    // 0 is replaced and not merged: of its older values only the new Pitch of 3 is left.
    EXPECT_EQ(entries[0].index, "1");
    EXPECT_EQ(entries[1].index, "0");
    EXPECT_EQ(entries[1].params, (std::vector<std::pair<QString, QString>>{{"Pitch", "3"}}));
}

// beginWrite finds the damage, puts the file aside as ".bak", tells the observer once and starts
// with no values. The save that follows then creates a new file instead of overwriting the only
// copy.
TEST_F(ParamsTest, DamagedFileKeptAsBackup) {
    Actor* a = add(0, "", 2);
    QDir().mkpath(appFolder() + "/DevParams");
    const QString path = devParams("legacy_0_param.xml");
    const QByteArray damaged = readFile(VS_SOURCE_DIR "/tests/zucore/solver/params/fixtures/damaged_param.xml");
    // With an empty fixture the comparison with the backup would say nothing about kept content.
    ASSERT_FALSE(damaged.isEmpty());
    ASSERT_TRUE(writeFile(path, damaged));
    std::vector<std::pair<QString, QString>> told;
    // The observer holds a reference to the local vector, so it must be taken off before the test
    // returns.
    paramfile::setDamagedObserver([&told](const QString& p, const QString& b) { told.emplace_back(p, b); });
    ActorParamFile file;
    file.beginWrite(a);
    EXPECT_TRUE(file.values().empty());
    file.setString("Roll", "4");
    ASSERT_TRUE(file.endWrite());
    EXPECT_EQ(readFile(path + ".bak"), damaged);
    ASSERT_EQ(told.size(), 1u) << "the program is told, to tell the user";
    EXPECT_EQ(told[0], std::make_pair(path, path + ".bak"));
    const auto entries = entriesOf(path);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].params, (std::vector<std::pair<QString, QString>>{{"Roll", "4"}}));
    // a second damaged file takes the place of the first backup: there is only ever one
    ASSERT_TRUE(writeFile(path, "<parameters version=\"2.0\"><actor"));
    // A read alone also moves the damaged file away but writes no replacement, so afterwards only
    // the backup exists.
    file.beginRead(a);
    file.endRead();
    EXPECT_EQ(readFile(path + ".bak"), QByteArray("<parameters version=\"2.0\"><actor"));
    EXPECT_FALSE(QFileInfo::exists(path + ".bak1"));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(told.size(), 2u);
    // Clears the observer while the vector it refers to is still alive; a later damaged file would
    // otherwise call into a dead stack frame.
    paramfile::setDamagedObserver(nullptr);
}

TEST_F(ParamsTest, DeepOrHugeFileIsRefusedAndTheDefaultsKept)
{
    // 200,000 nested levels; a well-formed file of many values past the size real files
    // never reach.
    QByteArray deep = "<parameters version=\"2.0\"><actor index=\"0\">";
    // The levels take 600,000 bytes, about half of what the huge case has, and they are never
    // closed. Code that recursed once per level could run out of stack before it reported
    // anything.
    for (int i = 0; i < 200000; ++i)
        deep += "<p>";
    QByteArray huge = "<parameters version=\"2.0\"><actor index=\"0\">";
    // The size is tested before each append, so the text ends just past 1,100,000 bytes. It is
    // closed properly below, which leaves its size as the reason to refuse it.
    for (int i = 0; huge.size() <= 1100000; ++i)
        huge += "<param key=\"K" + QByteArray::number(i) + "\">" + QByteArray::number(i) + "</param>";
    huge += "</actor></parameters>";
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {{"deep", deep}, {"huge", huge}};
    Actor* a = add(0, "", 2);
    QDir().mkpath(appFolder() + "/DevParams");
    const QString path = devParams("legacy_0_param.xml");
    // Both rounds use the same path, so the second also shows that the backup of the first is
    // replaced by the newer bytes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFile(path, c.bytes));
        EXPECT_EQ(paramfile::inspect(path), paramfile::Shape::Damaged);
        ActorParamFile file;
        file.beginWrite(a);
        EXPECT_TRUE(file.values().empty());
        file.setString("Roll", "4");
        ASSERT_TRUE(file.endWrite());
        EXPECT_EQ(readFile(path + ".bak"), c.bytes);
        const auto entries = entriesOf(path);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].params, (std::vector<std::pair<QString, QString>>{{"Roll", "4"}}));
    }
}

// The XML is sound, but its version is not one the program writes. It is put aside byte for byte
// like a damaged file, on a mere read, so that a later save cannot destroy it.
TEST_F(ParamsTest, ForeignWellFormedFileIsNotWiped) {
    Actor* a = add(0, "", 2);
    QDir().mkpath(appFolder() + "/DevParams");
    const QString path = devParams("legacy_0_param.xml");
    ASSERT_TRUE(writeFile(path, "<parameters version=\"3.0\"><actor index=\"0\"/></parameters>"));
    ActorParamFile file;
    file.beginRead(a);
    file.endRead();
    EXPECT_EQ(readFile(path + ".bak"), QByteArray("<parameters version=\"3.0\"><actor index=\"0\"/></parameters>"));
}

TEST_F(ParamsTest, MissingFileEmptiesTheValues) {
    Actor* first = add(1, "A1", 2);
    Actor* second = add(1, "B2", 2);
    ActorParamFile file;
    file.beginWrite(first);
    file.setString("Pitch", "9");
    ASSERT_TRUE(file.endWrite());
    // Loads the first actor's Pitch into the object again, so there is something that could leak
    // into the second actor.
    file.beginRead(first);
    EXPECT_EQ(file.values().size(), 1u);
    file.endRead();
    file.beginWrite(second);  // no file yet: nothing of the first actor stays
    EXPECT_TRUE(file.values().empty());
    file.setString("Roll", "1");
    ASSERT_TRUE(file.endWrite());
    const auto entries = entriesOf(devParams("sorbel_B2_fullbody_param.xml"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].params, (std::vector<std::pair<QString, QString>>{{"Roll", "1"}}));
}

TEST_F(ParamsTest, UnwritableTargetKeepsThePreviousFile) {
    Actor* a = add(0, "", 2);
    ActorParamFile file;
    file.beginWrite(a);
    file.setString("Pitch", "1");
    ASSERT_TRUE(file.endWrite());
    const QString path = devParams("legacy_0_param.xml");
    const QByteArray before = readFile(path);
    // a target whose folder is a plain file cannot be written by anyone
    const QString blocked = scratch() + "/plainfile";
    // The parent of the target is a regular file, so creating anything beneath it fails whatever
    // the permissions are.
    ASSERT_TRUE(writeFile(blocked, "x"));
    EXPECT_FALSE(paramfile::store(blocked + "/rec.xml", 0, true, {{"Pitch", "2"}}));
    // a replacement that cannot be written completely leaves the earlier file
    file.beginWrite(a);
    // 4000 characters cannot fit in the 1024 bytes allowed below, so the write breaks off in the
    // middle and not at the opening of the file.
    file.setString("PropsMat", QString(4000, QChar('7')));
    {
        // The limit lasts only for this block; it has to be lifted before anything else is
        // written.
        FileSizeLimit limit(1024);
        EXPECT_FALSE(file.endWrite());
    }
    EXPECT_EQ(readFile(path), before);
    // A failed save must not leave a partial or temporary file beside the real one.
    EXPECT_EQ(QDir(appFolder() + "/DevParams").entryList(QDir::Files), QStringList{"legacy_0_param.xml"});
}

// The object last held b's values, so finding Pitch under index 0 shows that saveActors gathers
// the values of each actor it is given and not the ones currently loaded.
TEST_F(ParamsTest, SaveActorsWritesOneEntryPerIndex) {
    Actor* a = add(1, "H01", 2);
    Actor* b = add(0, "", 3);
    ActorParamFile file;
    file.beginWrite(a);
    file.setString("Pitch", "1");
    file.endWrite();
    file.beginWrite(b);
    file.setString("Roll", "2");
    file.endWrite();
    const QString rec = scratch() + "/take.xml";
    // saveActors merges into an existing file, so a leftover from elsewhere would add entries of
    // its own.
    QFile::remove(rec);
    ASSERT_TRUE(file.saveActors({a, b}, rec));
    auto entries = entriesOf(rec);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].index, "0");
    EXPECT_EQ(entries[0].params, (std::vector<std::pair<QString, QString>>{{"Pitch", "1"}}));
    EXPECT_EQ(entries[1].index, "1");
    EXPECT_EQ(entries[1].params, (std::vector<std::pair<QString, QString>>{{"Roll", "2"}}));
    // saving again replaces the entries by index
    ASSERT_TRUE(file.saveActors({b}, rec));
    entries = entriesOf(rec);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].index, "0");
    EXPECT_EQ(entries[1].index, "1");
}

}  // namespace paramstest

namespace paramstest {

TEST_F(ParamsTest, OlderFileThatCannotBeRewrittenIsKeptAndGivesEmptyValues) {
    Actor* a = add(0, "", 2);
    QDir().mkpath(appFolder() + "/DevParams");
    const QString path = devParams("legacy_0_param.xml");
    ASSERT_TRUE(QFile::copy(VS_SOURCE_DIR "/tests/zucore/solver/params/fixtures/older_param.xml", path));
    const QByteArray older = readFile(path);
    ActorParamFile file;
    {
        // The limit covers beginRead alone, because that is where the converted file is written;
        // 64 bytes are too few for it.
        FileSizeLimit limit(64);
        file.beginRead(a);
    }
    // When the conversion cannot be stored, the older values are not handed out either: the caller
    // sees an empty set, and the file stays as it was for a later attempt.
    EXPECT_TRUE(file.values().empty());
    file.endRead();
    EXPECT_EQ(readFile(path), older);
    EXPECT_EQ(QDir(appFolder() + "/DevParams").entryList(QDir::Files), QStringList{"legacy_0_param.xml"});
}

}  // namespace paramstest
