/*
 * Checks body profiles on their way from file to memory and back. A test fills the Bodies folder
 * under a temporary root first, because a BodyDimensionManager reads that folder when it is
 * constructed. Edits go between beginEdit() and endEdit(), and delegates hear of those made to
 * managed profiles. Where written files matter, the manager sits in an inner block, and the files
 * are read or a second manager is built once the block has ended.
 */
#include "common/folders/ytfoldermanager.h"
#include "tests/app/shell/shell_test_env.h"
#include "zusdk/bodydimension.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <vector>

namespace {

// VS_SOURCE_DIR is a string literal joined to the path at compile time, so the fixture is found
// from any working directory.
const QString kKid = QStringLiteral(VS_SOURCE_DIR "/tests/zusdk/fixtures/Kid.xml");

// A file that cannot be opened gives a marker text instead of an empty array, so a lost file does
// not pass for an empty one.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Records notifications, with whether the profile's file still existed at that moment.
struct Recorder : BodyDimensionManager::IDelegate {
    // All four kinds of notice go into one list, so a comparison checks their order as well as
    // their number.
    std::vector<std::string> events;
    bool fileExistedAtRemoval = false;
    void OnBodyDimensionAdded(BodyDimension* p) override { events.push_back("added " + p->name().toStdString()); }
    void OnBodyDimensionRemoved(BodyDimension* p) override
    {
        events.push_back("removed " + p->name().toStdString());
        // Looks at the disk inside the callback, the only moment that tells whether the notice
        // comes before the deletion.
        fileExistedAtRemoval = QFileInfo::exists(p->filePath());
    }
    void OnBodyDimensionAboutToChange(BodyDimension* p) override { events.push_back("about " + p->name().toStdString()); }
    void OnBodyDimensionChanged(BodyDimension* p) override { events.push_back("changed " + p->name().toStdString()); }
};

class BodyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The temporary folders are a member and so are in place before SetUp() runs; this path
        // therefore lies below them.
        bodies_ = YTFolderManager::userAppDataFolder() + "/Bodies";
        QDir().mkpath(bodies_);
    }
    // A failed assertion leaves only this helper, and the calling test goes on with the failure
    // recorded. The file is closed, and so flushed, when the function returns.
    void put(const QString& name, const QByteArray& bytes)
    {
        QFile f(bodies_ + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Gives the first match, as names may repeat, or null. The result belongs to the manager and
    // is of no use after it.
    BodyDimension* find(BodyDimensionManager& m, const QString& name)
    {
        for (BodyDimension* p : m.bodyDimensions())
            if (p->name() == name)
                return p;
        return nullptr;
    }

    shelltest::TempFolders tmp_;
    QString bodies_;
};

TEST_F(BodyTest, KidFixture)
{
    ASSERT_TRUE(QFile::copy(kKid, bodies_ + "/Kid.xml"));
    BodyDimensionManager m;
    EXPECT_EQ(m.folder(), bodies_);
    ASSERT_EQ(m.bodyDimensions().size(), 1);
    BodyDimension* kid = m.bodyDimensions().first();
    EXPECT_EQ(kid->name(), "Kid");
    EXPECT_EQ(kid->filePath(), bodies_ + "/Kid.xml");
    EXPECT_TRUE(kid->isManaged());
    const BodySegmentLengths defaults;
    // Head is the one length that departs from the defaults, so a value read into a wrong slot
    // would show at two indexes.
    for (int i = 0; i < BodySegmentLengths::kCount; ++i) {
        if (QLatin1String(BodySegmentLengths::descName(i)) == QLatin1String("Head"))
            EXPECT_DOUBLE_EQ(kid->lengths()->at(i), 20.0);
        else
            EXPECT_DOUBLE_EQ(kid->lengths()->at(i), defaults.at(i)) << BodySegmentLengths::descName(i);
    }
    // Access by index and by member must reach the same value.
    EXPECT_DOUBLE_EQ(kid->lengths()->head, 20.0);
}

TEST_F(BodyTest, TwoNewProfilesOfOneNameBothComeBack)
{
    {
        BodyDimensionManager m;
        BodyDimension male(BodySegmentLengths{});
        EXPECT_EQ(male.name(), "Male170");
        m.addBodyDimension(male);
        // Adding the same object again makes a second managed profile, although the names are
        // equal.
        BodyDimension* second = m.addBodyDimension(male);
        second->beginEdit()->neck = 11.5;
        second->endEdit();
    }
    EXPECT_TRUE(QFileInfo::exists(bodies_ + "/Male170.xml"));
    // The second file gets its number after the extension. The manager built below must therefore
    // accept "xml2" as well, or one of the two profiles would be lost.
    EXPECT_TRUE(QFileInfo::exists(bodies_ + "/Male170.xml2"));
    BodyDimensionManager again;
    ASSERT_EQ(again.bodyDimensions().size(), 2);
    for (BodyDimension* p : again.bodyDimensions())
        EXPECT_EQ(p->name(), "Male170");
}

TEST_F(BodyTest, WrittenFileFormat)
{
    {
        BodyDimensionManager m;
        BodySegmentLengths l;
        l.body = 55.84;
        // Lengths are written with six significant digits: 41.876543 becomes 41.8765, while 55.84
        // gets no trailing zeros.
        l.upperLeg = 41.876543;
        BodyDimension p(l);
        p.setName("Tall");
        m.addBodyDimension(p);
    }
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(readFile(bodies_ + "/Tall.xml")));
    const QDomElement root = doc.documentElement();
    EXPECT_EQ(root.tagName(), "body");
    EXPECT_EQ(root.attribute("name"), "Tall");
    // The names are gathered in document order and compared as a list, so both the spelling and
    // the sequence of the entries are fixed.
    const QStringList order{"Head", "Neck", "Body", "Shoulder width", "Upper arm", "Forearm",
                            "Palm", "Hip width", "Upper leg", "Lower leg", "Heel height", "Foot length"};
    QStringList names;
    for (QDomElement e = root.firstChildElement("desc"); !e.isNull(); e = e.nextSiblingElement("desc")) {
        names << e.attribute("name");
        if (e.attribute("name") == "Body") {
            EXPECT_EQ(e.attribute("length"), "55.84");
        }
        if (e.attribute("name") == "Upper leg") {
            EXPECT_EQ(e.attribute("length"), "41.8765");
        }
    }
    EXPECT_EQ(names, order);
}

TEST_F(BodyTest, RemovalNotifiesThenDeletesTheFile)
{
    ASSERT_TRUE(QFile::copy(kKid, bodies_ + "/Kid.xml"));
    BodyDimensionManager m;
    Recorder r;
    EXPECT_TRUE(m.addDelegate(&r));
    // Adding the same delegate twice is refused, which is why the removal below is reported once.
    EXPECT_FALSE(m.addDelegate(&r));
    m.removeBodyDimension(m.bodyDimensions().first());
    EXPECT_EQ(r.events, std::vector<std::string>{"removed Kid"});
    EXPECT_TRUE(r.fileExistedAtRemoval);
    EXPECT_FALSE(QFileInfo::exists(bodies_ + "/Kid.xml"));
    EXPECT_TRUE(m.bodyDimensions().isEmpty());

    // Has the default name and lengths but was not added to this manager, so removing it must
    // neither notify nor delete.
    BodyDimension stranger(BodySegmentLengths{});
    m.removeBodyDimension(&stranger);  // not ours: nothing changes
    // Removing a delegate that was not added must leave the registered one alone.
    Recorder never;
    m.removeDelegate(&never);
    m.removeDelegate(&r);
    m.addBodyDimension(stranger);
    // The profile added after the delegate was removed would have been a second event.
    EXPECT_EQ(r.events.size(), 1u);
}

TEST_F(BodyTest, EditThroughTheManagedCopyShowsThroughTheSource)
{
    BodyDimensionManager m;
    Recorder r;
    m.addDelegate(&r);
    BodyDimension source(BodySegmentLengths{});
    source.setName("Dancer");
    // The managed profile is another object than the source, yet both show the same lengths, so an
    // edit on either side is seen on the other.
    BodyDimension* copy = m.addBodyDimension(source);
    EXPECT_NE(copy, &source);
    // The path stays empty after the add: no file belongs to the new profile yet.
    EXPECT_TRUE(copy->filePath().isEmpty());
    copy->beginEdit()->palm = 19.25;
    copy->endEdit();
    EXPECT_DOUBLE_EQ(source.lengths()->palm, 19.25);
    // One edit gives two notices, "about" and then "changed", however the lengths are set in
    // between.
    EXPECT_EQ(r.events, (std::vector<std::string>{"added Dancer", "about Dancer", "changed Dancer"}));
    // The source is no managed profile: editing it tells nobody.
    source.beginEdit()->palm = 18.0;
    source.endEdit();
    EXPECT_EQ(r.events.size(), 3u);
    EXPECT_DOUBLE_EQ(copy->lengths()->palm, 18.0);
}

TEST_F(BodyTest, OnlyChangedProfilesAreWrittenBack)
{
    ASSERT_TRUE(QFile::copy(kKid, bodies_ + "/Kid.xml"));
    const QByteArray kid = readFile(bodies_ + "/Kid.xml");
    const QByteArray other = "<?xml version=\"1.0\"?>\n<notes>keep me</notes>\n";
    put("notes.xml", other);
    const QByteArray truncated = "<?xml version=\"1.0\"?>\n<body name=\"Half\"><desc name=\"Head\" len";
    put("half.xml", truncated);
    // The length is given because the text starts with a zero byte, at which a plain C string
    // would end. The 12 bytes include the closing zero.
    const QByteArray junk("\x00\x01\x02\xff binary", 12);
    put("junk.bin", junk);
    QDir(bodies_).mkdir("folder.xml");
    {
        BodyDimensionManager m;
        EXPECT_EQ(m.bodyDimensions().size(), 1);
        // Of the five entries in the folder one loads and three count as skipped.
        EXPECT_EQ(m.skippedFiles(), 3);
    }
    // No profile was edited, so all files must be the same byte for byte, the valid profile
    // included.
    EXPECT_EQ(readFile(bodies_ + "/Kid.xml"), kid);
    EXPECT_EQ(readFile(bodies_ + "/notes.xml"), other);
    EXPECT_EQ(readFile(bodies_ + "/half.xml"), truncated);
    EXPECT_EQ(readFile(bodies_ + "/junk.bin"), junk);
    EXPECT_TRUE(QFileInfo(bodies_ + "/folder.xml").isDir());

    {
        BodyDimensionManager m;
        BodyDimension* p = find(m, "Kid");
        ASSERT_NE(p, nullptr);
        // Moves the head from the fixture's 20.0 to 21.5, so this time the file has to be
        // rewritten.
        p->beginEdit()->head = 21.5;
        p->endEdit();
    }
    EXPECT_NE(readFile(bodies_ + "/Kid.xml"), kid);
    BodyDimensionManager m;
    EXPECT_DOUBLE_EQ(find(m, "Kid")->lengths()->head, 21.5);
}

TEST_F(BodyTest, TypedNamesStayInsideTheFolder)
{
    // Names with path separators, dots alone, a letter outside ASCII and nothing at all.
    const QString names[] = {"../../x", "..", QString::fromUtf8("T\xC3\xA4nzer"), "a/b", ""};
    {
        BodyDimensionManager m;
        for (const QString& n : names) {
            BodyDimension p(BodySegmentLengths{});
            p.setName(n);
            m.addBodyDimension(p);
        }
    }
    const QStringList files = QDir(bodies_).entryList(QDir::Files, QDir::Name);
    // Dots and slashes in these names become %2E and %2F, and the umlaut is encoded as its two
    // UTF-8 bytes, C3 and A4. An empty name is stored as "_".
    EXPECT_EQ(files, (QStringList{"%2E%2E%2F%2E%2E%2Fx.xml", "%2E%2E.xml", "T%C3%A4nzer.xml", "_.xml", "a%2Fb.xml"}));
    // The places where "x.xml" would land if the name were used as a path: two levels above
    // Bodies, and one level above it.
    EXPECT_FALSE(QFileInfo::exists(tmp_.kind(1) + "/Tavrel/x.xml"));
    EXPECT_FALSE(QFileInfo::exists(tmp_.kind(1) + "/Tavrel/Vexo Sorbel/x.xml"));
    BodyDimensionManager m;
    ASSERT_EQ(m.bodyDimensions().size(), 5);
    EXPECT_NE(find(m, "../../x"), nullptr);  // the name inside the file stays as typed
    EXPECT_NE(find(m, QString::fromUtf8("T\xC3\xA4nzer")), nullptr);
}

TEST_F(BodyTest, NoFolderMeansNoProfilesAndNoWrites)
{
    // With a file's path as the user folder no folder can exist below it, so the manager has
    // nowhere to read or write. bodies_ was set before and still points to the real folder.
    platform::setStandardFolder(1, tmp_.kind(1) + "/Tavrel/Vexo Sorbel/Bodies/Kid.xml");  // a file, not a folder
    QFile::copy(kKid, bodies_ + "/Kid.xml");
    const QByteArray kid = readFile(bodies_ + "/Kid.xml");
    {
        BodyDimensionManager m;
        EXPECT_TRUE(m.folder().isEmpty());
        EXPECT_TRUE(m.bodyDimensions().isEmpty());
        // Adding without a folder must still work in memory; the profile is simply not stored.
        m.addBodyDimension(BodyDimension(BodySegmentLengths{}));
    }
    EXPECT_EQ(readFile(bodies_ + "/Kid.xml"), kid);
}

// Calls parse() directly on XML text, with neither a folder nor a manager. Another root or empty
// input is refused, while a bad length inside a valid body is not.
TEST(BodyParse, RootMustBeBody)
{
    QString name;
    BodySegmentLengths l;
    EXPECT_FALSE(BodyDimension::parse("<profile name=\"x\"/>", &name, &l));
    EXPECT_FALSE(BodyDimension::parse("", &name, &l));
    EXPECT_TRUE(BodyDimension::parse("<body name=\"x\"><desc name=\"Neck\" length=\"abc\"/></body>", &name, &l));
    EXPECT_EQ(name, "x");
    EXPECT_DOUBLE_EQ(l.neck, 0.0);  // a length that is no number reads as 0
}

}  // namespace
