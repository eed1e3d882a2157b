/*
 * Checks how the shortcut manager gives registered shortcuts their user keys, reads them from the
 * current or the older file, and saves them. A stored pair links a default key to a user key, so a
 * shortcut is found again by its default and not by its title. Loading may come before or after
 * registration. Every test works in a temporary data folder, where it places the files that the
 * manager is to find.
 */
#include "common/folders/ytfoldermanager.h"
#include "app/shell/ytshortcutmanager.h"
#include "tests/app/shell/shell_test_env.h"
#include "tests/support/filesizelimit/filesizelimit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QWidget>

namespace {

const QString kFixture = QStringLiteral(VS_SOURCE_DIR "/tests/app/shell/shortcuts/fixtures/acceleratorconfig.xml");

QKeySequence keys(const char* text)
{
    // The portable form reads the same under any interface language.
    return QKeySequence::fromString(QLatin1String(text), QKeySequence::PortableText);
}

class ShortcutTest : public ::testing::Test
{
protected:
    // The member tmp_ is constructed before SetUp runs, so the standard folders already point to
    // the temporary root when the path is asked for.
    void SetUp() override { folder_ = YTFolderManager::userAppDataFolder(); }
    void copyFixture() { ASSERT_TRUE(QFile::copy(kFixture, folder_ + "/acceleratorconfig.xml")); }
    void writeFile(const QString& name, const QByteArray& bytes)
    {
        QFile f(folder_ + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file is closed, and so fully written, when f goes out of scope. Opening with
        // WriteOnly empties an existing file first.
        f.write(bytes);
    }
    QByteArray readFile(const QString& name)
    {
        QFile f(folder_ + "/" + name);
        // A file that cannot be opened gives the same empty result as an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QShortcut* make(YTShortCutManager& m, const char* def, const char* title)
    {
        // Copied into a string that the title function keeps, because the function can be called
        // long after this helper returns.
        const QString t = QLatin1String(title);
        return m.createShortcut(&widget_, [t] { return t; }, keys(def));
    }

    shelltest::TempFolders tmp_;
    QString folder_;
    // Parent of the shortcuts made by make. It outlives the manager inside each test, so the
    // shortcuts can still be examined after a release.
    QWidget widget_;
};

TEST_F(ShortcutTest, OlderFileRekeysByAcceleratorId)
{
    copyFixture();
    YTShortCutManager m;
    QShortcut* q = make(m, "Q", "Left foot contact/uncontact");
    QShortcut* w = make(m, "W", "Right foot contact/uncontact");
    QShortcut* up = make(m, "Ctrl+Up", "Play forward");
    // Changes the shortcuts registered above in place; the pointers stay the same.
    m.loadShortcuts();
    EXPECT_EQ(q->key(), keys("Shift+Q"));
    EXPECT_EQ(w->key(), keys("Ctrl+Alt+W"));  // read after the skipped ids 24 and -1
    EXPECT_EQ(up->key(), keys("Ctrl+Up"));
    // Two pairs were taken from the file. "Ctrl+Up" has none and therefore keeps its default.
    EXPECT_EQ(m.userKeys().size(), 2);
    EXPECT_EQ(q->context(), Qt::WindowShortcut);
}

TEST_F(ShortcutTest, CurrentFileWinsEvenWithoutKeys)
{
    copyFixture();
    // A valid file without a single key. It still rules out the older file, which would have
    // turned Q into Shift+Q.
    writeFile("shortcuts.xml", "<?xml version=\"1.0\"?><Shortcuts version=\"1.0\"></Shortcuts>");
    YTShortCutManager m;
    QShortcut* q = make(m, "Q", "Left foot contact/uncontact");
    m.loadShortcuts();
    EXPECT_EQ(q->key(), keys("Q"));
    EXPECT_TRUE(m.userKeys().isEmpty());
}

TEST_F(ShortcutTest, LaterRegistrationStartsWithTheStoredKey)
{
    copyFixture();
    YTShortCutManager m;
    // Nothing is registered yet, so the pairs have to be kept and looked up when createShortcut
    // gets the default Q.
    m.loadShortcuts();
    QShortcut* q = make(m, "Q", "Left foot contact/uncontact");
    EXPECT_EQ(q->key(), keys("Shift+Q"));
}

TEST_F(ShortcutTest, SameDefaultTwiceKeepsTheLaterListed)
{
    YTShortCutManager m;
    QShortcut* first = make(m, "Ctrl+R", "Record");
    QShortcut* second = make(m, "Ctrl+R", "Record again");
    // The list has one place for each default key, and the second registration takes it. The first
    // shortcut leaves the list but stays alive with its key.
    const auto listed = m.shortcuts();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed.first().shortcut.data(), second);
    EXPECT_EQ(listed.first().title(), "Record again");
    EXPECT_EQ(first->key(), keys("Ctrl+R"));
    EXPECT_EQ(second->key(), keys("Ctrl+R"));
}

TEST_F(ShortcutTest, ReceiverAndSlotAreConnected)
{
    YTShortCutManager m;
    QWidget target;
    target.show();
    QShortcut* s = m.createShortcut(&widget_, [] { return QString("Hide"); }, keys("Ctrl+H"), &target, SLOT(hide()));
    // Emitted directly, so the connection is tested without focus or key events.
    emit s->activated();
    EXPECT_FALSE(target.isVisible());
}

TEST_F(ShortcutTest, SavedKeysComeBackAtTheNextStart)
{
    {
        YTShortCutManager m;
        make(m, "Ctrl+Up", "Play forward");
        QShortcut* q = make(m, "Q", "Left foot contact/uncontact");
        // Set on the shortcut itself, without telling the manager, so saving has to read the key
        // from the live object.
        q->setKey(keys("Alt+Q"));
        m.saveAndRelease();
        EXPECT_TRUE(m.shortcuts().isEmpty());
    }
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(readFile("shortcuts.xml")));
    const QDomElement root = doc.documentElement();
    EXPECT_EQ(root.tagName(), "Shortcuts");
    EXPECT_EQ(root.attribute("version"), "1.0");
    const QDomNodeList list = root.elementsByTagName("Key");
    // The shortcut whose key was not changed is written as well.
    ASSERT_EQ(list.size(), 2);
    bool found = false;
    for (int i = 0; i < list.size(); ++i) {
        const QDomElement k = list.at(i).toElement();
        // Searched by title, so the test does not depend on the order in the file.
        if (k.attribute("desc") != "Left foot contact/uncontact")
            continue;
        found = true;
        EXPECT_EQ(k.firstChildElement("Default").text(), "Q");
        EXPECT_EQ(k.firstChildElement("User").text(), "Alt+Q");
    }
    EXPECT_TRUE(found);

    YTShortCutManager next;
    QShortcut* q = make(next, "Q", "Left foot contact/uncontact");
    next.loadShortcuts();
    EXPECT_EQ(q->key(), keys("Alt+Q"));
}

TEST_F(ShortcutTest, BrokenCurrentFileKeepsPairsReadBeforeTheError)
{
    // The first pair is complete, the unknown element is to be skipped, and the second pair lacks
    // a title but counts. The text breaks off inside the third, so that one must not appear.
    writeFile("shortcuts.xml",
              "<Shortcuts version=\"1.0\"><Key desc=\"a\"><Default>Q</Default><User>Shift+Q</User></Key>"
              "<Other/><Key><Default>W</Default><User>Ctrl+W</User></Key><Key><Default>E</Def");
    YTShortCutManager m;
    m.loadShortcuts();
    const auto user = m.userKeys();
    EXPECT_EQ(user.value(keys("Q")), keys("Shift+Q"));
    EXPECT_EQ(user.value(keys("W")), keys("Ctrl+W"));
    EXPECT_FALSE(user.contains(keys("E")));
}

TEST_F(ShortcutTest, WrongRootOrVersionReadsNothing)
{
    // In turn: the right root with a wrong version, a wrong root with the right version, and bytes
    // that are no XML.
    for (const char* text : {"<Shortcuts version=\"2.0\"><Key><Default>Q</Default><User>W</User></Key></Shortcuts>",
                             "<Keys version=\"1.0\"><Key><Default>Q</Default><User>W</User></Key></Keys>",
                             "\x01\x02 binary junk"}) {
        writeFile("shortcuts.xml", text);
        YTShortCutManager m;
        m.loadShortcuts();
        EXPECT_TRUE(m.userKeys().isEmpty()) << text;
    }
}

TEST_F(ShortcutTest, FolderInPlaceOfTheFileIsSkipped)
{
    // The folder takes the name of the current file. The older file is not used in its place, so Q
    // stays, and saving fails because the name is occupied.
    QDir(folder_).mkdir("shortcuts.xml");
    copyFixture();
    YTShortCutManager m;
    QShortcut* q = make(m, "Q", "Left foot contact/uncontact");
    m.loadShortcuts();
    EXPECT_EQ(q->key(), keys("Q"));
    EXPECT_FALSE(m.saveShortcuts());
}

TEST_F(ShortcutTest, FailedWriteLeavesTheEarlierFile)
{
    const QByteArray earlier = "<?xml version=\"1.0\"?>\n<Shortcuts version=\"1.0\"/>\n";
    writeFile("shortcuts.xml", earlier);
    YTShortCutManager m;
    // Twenty titles of 200 characters make at least 4000 bytes, far beyond the limit of 512 set
    // below. The keys run from Ctrl+A to Ctrl+T, all different, so none replaces another in the
    // list.
    for (int i = 0; i < 20; ++i)
        m.createShortcut(&widget_, [] { return QString(200, QChar('x')); }, QKeySequence(Qt::CTRL + Qt::Key_A + i));
    // Writes beyond a small size fail for this process, as on a full disk (even as root).
    testsupport::FileSizeLimit limit(512);
    ASSERT_TRUE(limit.ok());
    const bool saved_ok = m.saveShortcuts();
    // Lifted before the checks, since the limit holds for the whole process and could also hit the
    // test's own output.
    limit.restore();
    EXPECT_FALSE(saved_ok) << readFile("shortcuts.xml").size();
    EXPECT_EQ(readFile("shortcuts.xml"), earlier);
    // The failed attempt must leave no partial or temporary file behind.
    EXPECT_EQ(QDir(folder_).entryList(QDir::Files), QStringList{"shortcuts.xml"});
}

TEST_F(ShortcutTest, DeletedShortcutIsSavedWithItsKnownKey)
{
    YTShortCutManager m;
    {
        // The owner deletes its shortcut at the end of the block while the manager still lists it.
        // The key can then no longer be read from the object, so the one the manager remembers is
        // written.
        QWidget owner;
        m.createShortcut(&owner, [] { return QString("Gone"); }, keys("Ctrl+G"));
    }
    EXPECT_TRUE(m.saveShortcuts());
    EXPECT_TRUE(readFile("shortcuts.xml").contains("<User>Ctrl+G</User>"));
}

}  // namespace
