/*
 * Checks how file names are escaped, which standard folders the folder manager names and creates,
 * and how it copies a folder tree. Tests that ask for standard folders first create a TempFolders
 * object, whose kind() folders stand for the standard ones: 0 for shipped data, 1 for user data
 * and 2 for documents. The copy tests compare file contents afterwards, so that kept, replaced and
 * absent files can be told apart. The last ones make the target refuse the data and look at what
 * is left in it.
 */
#include "common/folders/safefilename.h"
#include "common/folders/ytfoldermanager.h"
#include "tests/app/shell/shell_test_env.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/filesizelimit/filesizelimit.h"
#include "tests/support/smallfs/smallfs.h"

namespace {

// The folder of path must exist already. A failed ASSERT here ends this helper but not the calling
// test.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// The marker keeps a file that cannot be opened distinct from an empty one.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

TEST(SafeFileName, Mapping)
{
    // Letters, digits, underscore and hyphen stay; other characters become %XX for each UTF-8
    // byte, so the two-byte ä gives %C3%A4. Dots are escaped too, which leaves no "..", and an
    // empty name stays empty.
    const std::pair<QString, QString> cases[] = {
        {"Kid_1-a", "Kid_1-a"},
        {"a b", "a%20b"},
        {"..", "%2E%2E"},
        {".", "%2E"},
        {QString::fromUtf8("T\xC3\xA4nzer"), "T%C3%A4nzer"},
        {"../../x", "%2E%2E%2F%2E%2E%2Fx"},
        {"a\\b:c", "a%5Cb%3Ac"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(safeFileName(c.first), c.second) << c.first.toStdString();
}

TEST(SafeFileName, PathLiesInside)
{
    EXPECT_TRUE(pathLiesInside("/a/b/c.xml", "/a/b"));
    // A relative path is taken as relative to the folder.
    EXPECT_TRUE(pathLiesInside("c.xml", "/a/b"));
    // The ".." is resolved before comparing, which gives /a/c.xml.
    EXPECT_FALSE(pathLiesInside("/a/b/../c.xml", "/a/b"));
    // A shared text prefix is not enough: bc is a different folder from b. The folder itself does
    // not count as inside either, as the next line shows.
    EXPECT_FALSE(pathLiesInside("/a/bc/x", "/a/b"));
    EXPECT_FALSE(pathLiesInside("/a/b", "/a/b"));
    EXPECT_FALSE(pathLiesInside("", "/a/b"));
}

TEST(Folders, FreshRootGetsOrganisationAndApplication)
{
    shelltest::TempFolders tmp;
    const QString user = YTFolderManager::userAppDataFolder();
    EXPECT_EQ(user, tmp.kind(1) + "/Tavrel/Vexo Sorbel");
    // Asking for the user folder also creates it.
    EXPECT_TRUE(QFileInfo(user).isDir());
    EXPECT_FALSE(user.contains('\\'));
    EXPECT_EQ(YTFolderManager::documentsFolder(), tmp.kind(2) + "/Tavrel/Vexo Sorbel");
    EXPECT_EQ(YTFolderManager::commonAppDataFolder(), tmp.kind(0) + "/Tavrel/Vexo Sorbel");
    // The installed data is only read: naming its folder creates nothing there.
    EXPECT_FALSE(QFileInfo::exists(tmp.kind(0) + "/Tavrel"));
    // A kind without a folder gives an empty string.
    EXPECT_EQ(YTFolderManager::specialFolderPath(5), QString());
}

TEST(Folders, ShippedDataIsTheInstalledFolderAndWhatLiesInside)
{
    shelltest::TempFolders tmp;
    const QString shipped = tmp.kind(0) + "/Tavrel/Vexo Sorbel";
    QDir().mkpath(shipped + "/motionfiles");
    QDir().mkpath(tmp.root() + "/elsewhere");
    QFile::link(shipped + "/motionfiles", tmp.root() + "/elsewhere/samples");
    // The paths are compared after resolving trailing slashes, ".." and links. The folder itself
    // counts as shipped data, its parent does not, and " 2" at the end makes a sibling that merely
    // shares the prefix.
    const std::pair<QString, bool> cases[] = {
        {shipped, true},
        {shipped + "/motionfiles", true},
        {shipped + "/motionfiles/", true},
        {shipped + "/motionfiles/../motionfiles", true},
        {tmp.root() + "/elsewhere/samples", true},  // a link into it
        {shipped + " 2", false},
        {tmp.kind(0), false},
        {tmp.kind(2) + "/Tavrel/Vexo Sorbel/Motion Files", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(YTFolderManager::isShippedData(c.first), c.second) << c.first.toStdString();
}

TEST(Folders, MakeFolderPath)
{
    shelltest::TempFolders tmp;
    const QString base = tmp.root();
    // The number says how many folder names follow, and missing levels are created. With 0 the
    // result is the base itself.
    EXPECT_EQ(YTFolderManager::makeFolderPath(base, 2, "x", "y"), base + "/x/y");
    EXPECT_TRUE(QFileInfo(base + "/x/y").isDir());
    EXPECT_EQ(YTFolderManager::makeFolderPath(base, 0), QDir(base).absolutePath());
    // An empty base gives an empty result, not a folder relative to the working directory.
    EXPECT_EQ(YTFolderManager::makeFolderPath(QString(), 1, "x"), QString());
}

TEST(Folders, UncreatableFolderGivesEmptyPath)
{
    shelltest::TempFolders tmp;
    writeFile(tmp.root() + "/file", "x");  // a file where a folder is expected
    EXPECT_EQ(YTFolderManager::makeFolderPath(tmp.root(), 2, "file", "sub"), QString());
    // Now the standard folder itself is a plain file, so nothing can be created beneath it. The
    // file must come through unchanged.
    platform::setStandardFolder(1, tmp.root() + "/file");
    EXPECT_EQ(YTFolderManager::userAppDataFolder(), QString());
    EXPECT_EQ(readFile(tmp.root() + "/file"), "x");
}

TEST(Folders, DefaultsFollowTheTemporaryHome)
{
    // Without overrides the platform's own defaults are used, which depend on the environment.
    platform::clearStandardFolderOverrides();
    const QString home = QString::fromUtf8(qgetenv("HOME"));
    const QString data = YTFolderManager::specialFolderPath(1);
    const QString docs = YTFolderManager::specialFolderPath(2);
    EXPECT_FALSE(data.isEmpty());
    // Drops the last part of the home path, so /t/x/home gives /t/x. Folders that lie beside the
    // home folder are accepted as well.
    const QString root = QDir(home).absolutePath().section('/', 0, -2);
    EXPECT_TRUE(data.startsWith(root)) << data.toStdString();
    EXPECT_TRUE(docs.startsWith(root)) << docs.toStdString();
    // Shipped data: "share" beside the program's "bin" folder.
    QDir bin(QCoreApplication::applicationDirPath());
    // Goes from the program's folder to its parent, so /opt/p/bin leads to /opt/p/share.
    bin.cdUp();
    EXPECT_EQ(YTFolderManager::specialFolderPath(0), bin.absoluteFilePath("share"));
}

// Gives a source tree with three files and a target that holds older versions of two of them. The
// target lacks sub/deeper, so a copy must create a folder as well as deal with existing files.
class CopyFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        src_ = tmp_.root() + "/src";
        QDir().mkpath(src_ + "/sub/deeper");
        writeFile(src_ + "/a.xml", "new a");
        writeFile(src_ + "/sub/b.xml", "new b");
        writeFile(src_ + "/sub/deeper/c.xml", "new c");
        dst_ = tmp_.root() + "/dst";
        QDir().mkpath(dst_ + "/sub");
        writeFile(dst_ + "/a.xml", "old a");
        writeFile(dst_ + "/sub/b.xml", "old b");
    }
    shelltest::TempFolders tmp_;
    QString src_, dst_;
};

TEST_F(CopyFolderTest, WithoutOverwriteKeepsExistingFiles)
{
    YTFolderManager::copyFolder(src_, dst_, false);
    EXPECT_EQ(readFile(dst_ + "/a.xml"), "old a");
    EXPECT_EQ(readFile(dst_ + "/sub/b.xml"), "old b");
    EXPECT_EQ(readFile(dst_ + "/sub/deeper/c.xml"), "new c");
}

TEST_F(CopyFolderTest, WithOverwriteReplacesRecursively)
{
    YTFolderManager::copyFolder(src_, dst_, true);
    EXPECT_EQ(readFile(dst_ + "/a.xml"), "new a");
    EXPECT_EQ(readFile(dst_ + "/sub/b.xml"), "new b");
    EXPECT_EQ(readFile(dst_ + "/sub/deeper/c.xml"), "new c");
}

TEST_F(CopyFolderTest, MissingParentCopiesNothing)
{
    // Two levels are missing here. The copy must not create the parent; a target whose parent
    // exists is created, as the linked-folder test shows.
    const QString target = tmp_.root() + "/missing/parent";
    YTFolderManager::copyFolder(src_, target, true);
    EXPECT_FALSE(QFileInfo::exists(tmp_.root() + "/missing"));
}

TEST_F(CopyFolderTest, OverlappingFoldersCopyNothing)
{
    // The same folder, a target inside the source, and a source inside the target are all refused.
    // Going ahead would overwrite files with themselves or put copies into the tree being read.
    YTFolderManager::copyFolder(src_, src_, true);
    EXPECT_EQ(readFile(src_ + "/a.xml"), "new a");
    YTFolderManager::copyFolder(src_, src_ + "/sub", true);
    EXPECT_FALSE(QFileInfo::exists(src_ + "/sub/a.xml"));
    YTFolderManager::copyFolder(src_ + "/sub", src_, true);
    EXPECT_FALSE(QFileInfo::exists(src_ + "/b.xml"));
    EXPECT_EQ(readFile(src_ + "/sub/b.xml"), "new b");
    // The same folder spelled in two ways, so comparing the plain strings would not notice the
    // overlap.
    YTFolderManager::copyFolder(src_ + "/sub/..", src_ + "/./", true);
    EXPECT_EQ(readFile(src_ + "/a.xml"), "new a");
}

TEST_F(CopyFolderTest, LinkedFolderIsNotFollowed)
{
    // The link points back to the folder above it, so following it would descend without end.
    ASSERT_TRUE(QFile::link(src_, src_ + "/sub/loop"));
    YTFolderManager::copyFolder(src_, tmp_.root() + "/copy", false);
    EXPECT_EQ(readFile(tmp_.root() + "/copy/sub/deeper/c.xml"), "new c");
    EXPECT_FALSE(QFileInfo::exists(tmp_.root() + "/copy/sub/loop"));
}

// The shipped sample (a recording and its parameter file) onto a folder that refuses it: a
// full one, a read-only one, and one past the file-size limit ("ulimit -f").
TEST(CopyFolder, AFolderThatRefusesTheCopyGetsNoPartOfItAndTheSystemsReason)
{
    enum Refusal { Full, ReadOnly, SizeLimit };
    const struct {
        const char* what;
        Refusal refusal;
    } rows[] = {{"full", Full}, {"read-only", ReadOnly}, {"past the file-size limit", SizeLimit}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString src = dir.filePath("motionfiles");
        const QString dst = dir.filePath("Motion Files");
        ASSERT_TRUE(QDir().mkpath(src));
        ASSERT_TRUE(QDir().mkpath(dst));
        // At 256 KiB the recording exceeds both the 64 KiB file system and the 128 KiB limit. The
        // 61-byte parameter file would fit either, so an empty target shows that it is not left
        // there alone.
        writeFile(src + "/Sample_202601010000.raw", QByteArray(256 * 1024, 'r'));
        writeFile(src + "/Sample_202601010000.xml", QByteArray(61, 'x'));
        std::unique_ptr<testsupport::SmallFs> fs;
        int error = 0;
        // Empty except in the size-limit row, and lifted right after the copy so that it does not
        // affect the rest of the test.
        std::optional<testsupport::FileSizeLimit> limit;
        switch (r.refusal) {
        case Full:
        case ReadOnly:
            // Permission bits do not stop root, so this way serves ordinary users and yields
            // EACCES. Root gets a read-only file system, which yields EROFS.
            if (r.refusal == ReadOnly && ::geteuid() != 0) {
                ASSERT_EQ(::chmod(QFile::encodeName(dst).constData(), 0555), 0);
                error = EACCES;
                break;
            }
            fs.reset(new testsupport::SmallFs(QFile::encodeName(dst).toStdString(), 64 * 1024));
            if (!fs->ok()) {
                std::printf("[ SKIPPED ] the %s row: %s\n", r.what, fs->why().c_str());
                // Without the small file system this row cannot be tested; the other rows still
                // run.
                continue;
            }
            if (r.refusal == ReadOnly) {
                ASSERT_TRUE(fs->makeReadOnly());
                error = EROFS;
            } else {
                error = ENOSPC;
            }
            break;
        case SizeLimit:
            limit.emplace(128 * 1024);
            ASSERT_TRUE(limit->ok());
            error = EFBIG;
            break;
        }
        QString why;
        const bool copied = YTFolderManager::copyFolder(src, dst, true, &why);
        limit.reset();
        // Listed while the small file system is still in place, since its contents go with it.
        // Hidden entries are included so that a temporary file with a leading dot is noticed.
        const QStringList left = QDir(dst).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        fs.reset();
        ::chmod(QFile::encodeName(dst).constData(), 0755);
        EXPECT_FALSE(copied);
        // The message must be the system's own text for the expected error code.
        EXPECT_EQ(why, QString::fromLocal8Bit(std::strerror(error)));
        // Neither a cut recording, nor a temporary, nor the parameter file without its recording.
        EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
    }
}

TEST(CopyFolder, AFileAlreadyThereStaysAsItWasWhenItsReplacementDoesNotFit)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString src = dir.filePath("src");
    const QString dst = dir.filePath("dst");
    ASSERT_TRUE(QDir().mkpath(src));
    ASSERT_TRUE(QDir().mkpath(dst));
    // Twice the limit set below, so the replacement cannot be written in full.
    writeFile(src + "/Sample.raw", QByteArray(256 * 1024, 'n'));
    writeFile(dst + "/Sample.raw", "old");
    testsupport::FileSizeLimit limit(128 * 1024);
    ASSERT_TRUE(limit.ok());
    const bool copied = YTFolderManager::copyFolder(src, dst, true);
    // Lifted before the checks, so that they run without the limit.
    limit.restore();
    EXPECT_FALSE(copied);
    EXPECT_EQ(readFile(dst + "/Sample.raw"), "old");
    // The old file is the sole entry, so the failed attempt left no temporary beside it.
    EXPECT_EQ(QDir(dst).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"Sample.raw"});
}

}  // namespace
