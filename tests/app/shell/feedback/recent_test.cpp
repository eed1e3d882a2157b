/*
 * Checks the bracketed text form that recent paths are stored in, and the recorder that keeps
 * recent files and work directories on top of it. The first test calls RecentList alone; the
 * fixture tests drive a YTRecentRecorder and compare its lists, its menu signals and the values
 * under "UserTrack/". The settings are the shared state, so a recorder built later starts from
 * what an earlier one wrote. Paths reach the lists through direct calls or through the playback
 * delegate that the recorder registers with a solver.
 */
#include "fakesolver.h"
#include "feedback_fixture.h"

#include "app/shell/feedback/recentlist.h"
#include "app/shell/feedback/ytrecentrecorder.h"
#include "common/folders/ytfoldermanager.h"
#include "tests/support/prompts/promptresponder.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

using feedbacktest::FakeSolver;
using feedbacktest::FeedbackFixture;

namespace {

TEST(RecentListTest, ParsesStoredPairs)
{
    struct Case {
        const char* stored;
        QStringList entries;
    };
    // An entry runs from a '<' to the next '>'. Text outside a pair is skipped, an empty pair
    // gives no entry, and a '<' that is never closed is dropped. In "x>y<z>" the first '>' closes
    // nothing, so only "z" remains; in "<<a>>" the entry opens at the first '<' and ends at the
    // first '>', which leaves "<a".
    const Case cases[] = {
        {"<a><b>", {"a", "b"}},
        {"<>", {}},
        {"<a><><b>", {"a", "b"}},
        {"<a>tail<b", {"a"}},
        {"<a>trailing", {"a"}},
        {"no brackets", {}},
        {"", {}},
        {"x>y<z>", {"z"}},
        {"<<a>>", {"<a"}},
        {"<C:/data/walk.raw><C:/data/run.raw>", {"C:/data/walk.raw", "C:/data/run.raw"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RecentList::parse(c.stored), c.entries) << c.stored;
    EXPECT_EQ(RecentList::serialise({"a", "b"}), "<a><b>");
    EXPECT_EQ(RecentList::parse(RecentList::serialise({"/x/y z", "/w"})), (QStringList{"/x/y z", "/w"}));
}

class RecentRecorderTest : public FeedbackFixture
{
protected:
    QString makeFile(const QString& name)
    {
        // The name may hold folders, as in "takes/walk.raw", so the parent path is made before the
        // file is opened for writing, which creates it empty.
        const QString path = dir.filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        return path;
    }
    QTemporaryDir dir;
};

TEST_F(RecentRecorderTest, ReadsStoredListsAndRegistersWithPlayback)
{
    settings->setValue("UserTrack/RecentFile", "<a><b>");
    // The stored text is not empty, yet it holds no entry: the pair is empty and the rest lies
    // outside brackets.
    settings->setValue("UserTrack/RecentWorkDirectory", "<>trailing");
    FakeSolver solver;
    {
        // The inner scope ends the recorder while the solver still lives, so the delegate count
        // can be seen to fall from 1 back to 0.
        YTRecentRecorder recorder(nullptr, &solver);
        EXPECT_EQ(recorder.recentFiles(), (QStringList{"a", "b"}));
        EXPECT_TRUE(recorder.recentWorkDirectories().isEmpty());
        EXPECT_EQ(solver.delegateCount(), 1u);
    }
    EXPECT_EQ(solver.delegateCount(), 0u);
    // Reading the list and destroying the recorder leave the stored text as it was.
    EXPECT_EQ(settings->value("UserTrack/RecentFile").toString(), "<a><b>");
}

TEST_F(RecentRecorderTest, ListsKeepTheirLimitsAndMoveRepeatsToFront)
{
    YTRecentRecorder recorder;
    QSignalSpy files(&recorder, &YTRecentRecorder::UpdateRecentFileMenu);
    EXPECT_FALSE(recorder.addRecentFile(""));
    EXPECT_EQ(files.count(), 0);
    // Eleven files go into a list of ten: take11 ends up first and take1, the oldest, falls out.
    for (int i = 1; i <= 11; ++i)
        EXPECT_TRUE(recorder.addRecentFile(QStringLiteral("/r/take%1.raw").arg(i)));
    EXPECT_EQ(recorder.recentFiles().size(), 10);
    EXPECT_EQ(recorder.recentFiles().first(), "/r/take11.raw");
    EXPECT_FALSE(recorder.recentFiles().contains("/r/take1.raw"));
    // A path already listed is moved, not added again, so the size stays at ten.
    recorder.addRecentFile("/r/take5.raw");
    EXPECT_EQ(recorder.recentFiles().first(), "/r/take5.raw");
    EXPECT_EQ(recorder.recentFiles().count("/r/take5.raw"), 1);
    EXPECT_EQ(recorder.recentFiles().size(), 10);
    // Linux compares paths with case: a path differing in case is another file.
    recorder.addRecentFile("/r/TAKE5.raw");
    EXPECT_EQ(recorder.recentFiles().mid(0, 2), (QStringList{"/r/TAKE5.raw", "/r/take5.raw"}));
    // 11 takes, the repeat of take5 and TAKE5 make 13 signals; the empty path was refused without
    // one.
    EXPECT_EQ(files.count(), 13);

    // Directories have a shorter limit of five, so the sixth pushes out /d1.
    for (int i = 1; i <= 6; ++i)
        recorder.addRecentWorkDirectory(QStringLiteral("/d%1").arg(i));
    EXPECT_EQ(recorder.recentWorkDirectories(), (QStringList{"/d6", "/d5", "/d4", "/d3", "/d2"}));
}

TEST_F(RecentRecorderTest, ChangesAreStoredAtOnceAndSeenByASecondRecorder)
{
    YTRecentRecorder first;
    const QString walk = makeFile("takes/walk.raw");
    // Opening an existing file lists the file and also its folder as a work directory.
    first.openRecentFile(walk);
    EXPECT_EQ(first.recentFiles(), QStringList{walk});
    EXPECT_EQ(first.recentWorkDirectories(), QStringList{QFileInfo(walk).path()});
    // Read while the recorder is still alive, which shows that the change itself stores the list,
    // not the destructor.
    EXPECT_EQ(settings->value("UserTrack/RecentFile").toString(), "<" + walk + ">");
    YTRecentRecorder second;
    EXPECT_EQ(second.recentFiles(), first.recentFiles());
    EXPECT_EQ(second.recentWorkDirectories(), first.recentWorkDirectories());
}

TEST_F(RecentRecorderTest, MissingFileAndDirectoryAreRemoved)
{
    YTRecentRecorder recorder;
    const QString gone = dir.filePath("gone.raw");
    // Adding does not check that the file exists; opening does. The spy is made after this call,
    // so its single signal belongs to the removal.
    recorder.addRecentFile(gone);
    QSignalSpy files(&recorder, &YTRecentRecorder::UpdateRecentFileMenu);
    recorder.openRecentFile(gone);
    EXPECT_TRUE(recorder.recentFiles().isEmpty());
    EXPECT_EQ(files.count(), 1);

    const QString missing = dir.filePath("nowhere");
    recorder.addRecentWorkDirectory(missing);
    recorder.addRecentWorkDirectory(dir.path());
    QSignalSpy dirs(&recorder, &YTRecentRecorder::UpdateRecentWorkDirectoryMenu);
    {
        PromptResponder responder;
        // The answer is arranged before the call, because the box is shown and answered before
        // openWorkDirectory returns.
        responder.expectMessage("This Directory does not exist.", QMessageBox::Ok);
        recorder.openWorkDirectory(missing);
        EXPECT_EQ(responder.shown().first().title, "Information");
        EXPECT_EQ(responder.shown().first().icon, QMessageBox::Information);
    }
    EXPECT_EQ(recorder.recentWorkDirectories(), QStringList{dir.path()});
    EXPECT_EQ(dirs.count(), 1);
    const QString other = makeFile("other/x.raw");
    recorder.openWorkDirectory(QFileInfo(other).path());
    EXPECT_EQ(recorder.recentWorkDirectories().first(), QFileInfo(other).path());
    // The current work directory follows the first entry of the list, which opening has just
    // changed.
    EXPECT_EQ(recorder.currentWorkDirectory(), QDir(QFileInfo(other).path()));
}

TEST_F(RecentRecorderTest, WithoutDirectoriesCurrentIsDocumentsMotionFiles)
{
    YTRecentRecorder recorder;
    EXPECT_EQ(recorder.currentWorkDirectory().path(), QDir(YTFolderManager::documentsFolder() + "/Motion Files").path());
    EXPECT_TRUE(recorder.currentWorkDirectory().path().endsWith("/Motion Files"));
}

TEST_F(RecentRecorderTest, OpenedRecordingIsListedFirst)
{
    FakeSolver solver;
    YTRecentRecorder recorder(nullptr, &solver);
    recorder.addRecentFile("/old.raw");
    const QString walk = makeFile("walk.raw");
    // The solver passes the path as local 8-bit bytes, so the recorder has to turn them back into
    // the same QString for the comparison below to hold.
    solver.playback([&](PlaybackDelegate* d) { d->fileOpened(walk.toLocal8Bit().toStdString()); });
    EXPECT_EQ(recorder.recentFiles().first(), walk);
    EXPECT_EQ(recorder.recentWorkDirectories().first(), dir.path());
}

} // namespace
