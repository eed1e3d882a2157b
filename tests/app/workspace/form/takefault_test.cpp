// A take whose file cannot be written: a disk that fills while recording stops the take at
// once and tells what was kept; a move at the end onto a full or read-only folder leaves the
// take where it was and says where, with the system's reason.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "external/kvlib/include/kvlib.h"
#include "tests/app/workspace/form/form_fixture.h"
#include "tests/support/filesizelimit/filesizelimit.h"
#include "tests/support/smallfs/smallfs.h"
#include "zucore/solver/rawdataexport.h"

namespace {

using namespace formtest;

// The parameter file beside a take.
QString sideFileOf(const QString& raw)
{
    return raw.left(raw.size() - 4) + QStringLiteral(".xml");
}

class TakeFaultTest : public FormTest
{
protected:
    // The folder the solver writes its takes into (found with a take of its own, removed).
    static QString solverFolder()
    {
        const QString probe = QString::fromLocal8Bit(zucore::solver::startRawDataExport().c_str());
        zucore::solver::stopRawDataExport();
        EXPECT_FALSE(probe.isEmpty());
        QFile::remove(probe);
        return QFileInfo(probe).absolutePath();
    }
    // Pushes bytes as a device would, `count` times.
    static void push(Actor* a, int count)
    {
        const QByteArray data(1024, '\x5a');
        for (int i = 0; i < count; ++i)
            zucore::solver::ActorSolver::instance().pushDataForAvatar(
                reinterpret_cast<const uint8_t*>(data.constData()), data.size(), a);
    }
};

TEST_F(TakeFaultTest, ADiskFillingWhileRecordingStopsTheTakeAtOnceAndTellsWhatWasKept)
{
    Actor* walker = liveActor("Walker");
    const QString folder = solverFolder();
    testsupport::SmallFs fs(QFile::encodeName(folder).toStdString(), 96 * 1024);
    if (!fs.ok())
        GTEST_SKIP() << fs.why();
    QSignalSpy ended(form.get(), &YTMotionCaptureForm::OnEndRecord);
    TextBoxes boxes;
    const QString path = records + "/Scene.raw";
    ASSERT_TRUE(form->BeginRecord(path));
    // Far more than the folder holds; the form hears of the failure on its own thread.
    for (int i = 0; i < 20000 && form->isRecording(); ++i) {
        push(walker, 16);
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(form->isRecording());
    ASSERT_EQ(ended.count(), 1);
    EXPECT_EQ(ended[0][0].toString(), path);
    EXPECT_EQ(sdk->recordState(), 0);
    ASSERT_EQ(boxes.texts.size(), 2);
    const QRegularExpression told(
        QStringLiteral("^The recording stopped at \\d\\d:\\d\\d because its file could not be "
                       "written: %1\\. The first \\d+\\.\\d s of the take \\(\\d+ frames, "
                       "(\\d+) bytes\\) are kept in %2\\.$")
            .arg(QRegularExpression::escape(QString::fromLocal8Bit(std::strerror(ENOSPC))),
                QRegularExpression::escape(path)));
    const QRegularExpressionMatch m = told.match(boxes.texts[1]);
    ASSERT_TRUE(m.hasMatch()) << boxes.texts[1].toStdString();
    EXPECT_EQ(m.captured(1).toLongLong(), QFileInfo(path).size());
    // The kept part was closed: it ends in the end record the writer always ends a take with.
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    ASSERT_TRUE(kept.seek(kept.size() - 12));
    EXPECT_EQ(kept.read(4), QByteArray("END "));
    EXPECT_NE(KVGetRawFileInfo(QFile::encodeName(path).constData()), nullptr);
}

// A file-size limit ("ulimit -f") met while recording, as the programs meet it (the limit's
// signal ignored): the take stops, the user is told "File too large", and the part written is
// kept and opens.
TEST_F(TakeFaultTest, AFileSizeLimitMetWhileRecordingStopsTheTakeAndKeepsWhatWasWritten)
{
    Actor* walker = liveActor("Walker");
    QSignalSpy ended(form.get(), &YTMotionCaptureForm::OnEndRecord);
    TextBoxes boxes;
    const QString path = records + "/Limited.raw";
    testsupport::FileSizeLimit limit(96 * 1024);
    ASSERT_TRUE(limit.ok());
    const bool began = form->BeginRecord(path);
    for (int i = 0; i < 20000 && began && form->isRecording(); ++i) {
        push(walker, 16);
        QCoreApplication::processEvents();
    }
    const bool stillRecording = form->isRecording();
    limit.restore();
    ASSERT_TRUE(began);
    EXPECT_FALSE(stillRecording);
    ASSERT_EQ(ended.count(), 1);
    EXPECT_EQ(ended[0][0].toString(), path);
    ASSERT_EQ(boxes.texts.size(), 2);
    EXPECT_TRUE(boxes.texts[1].contains(
        QStringLiteral("because its file could not be written: %1.").arg(QString::fromLocal8Bit(std::strerror(EFBIG)))))
        << boxes.texts[1].toStdString();
    EXPECT_TRUE(boxes.texts[1].endsWith(QStringLiteral(" are kept in %1.").arg(path))) << boxes.texts[1].toStdString();
    EXPECT_NE(KVGetRawFileInfo(QFile::encodeName(path).constData()), nullptr);
}

TEST_F(TakeFaultTest, AMoveOntoAFullOrReadOnlyFolderKeepsTheTakeAndSaysWhereAndWhy)
{
    const struct {
        const char* what;
        int error;
    } rows[] = {{"full", ENOSPC}, {"read-only", EROFS}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        emptyActorList();
        Actor* walker = liveActor("Walker");
        const QString target = records + "/" + r.what;
        ASSERT_TRUE(QDir().mkpath(target));
        testsupport::SmallFs fs(QFile::encodeName(target).toStdString(), 64 * 1024);
        if (!fs.ok())
            GTEST_SKIP() << fs.why();
        const QString filler = target + "/filler";
        if (r.error == ENOSPC) {
            std::ofstream out(QFile::encodeName(filler).toStdString(), std::ios::binary);
            const std::string block(4096, 'f');
            for (int i = 0; i < 64 && out.write(block.data(), block.size()); ++i)
                out.flush();
        }
        if (r.error == EROFS) {
            ASSERT_TRUE(fs.makeReadOnly());
        }
        QSignalSpy ended(form.get(), &YTMotionCaptureForm::OnEndRecord);
        TextBoxes boxes;
        const QString path = target + "/Scene.raw";
        ASSERT_TRUE(form->BeginRecord(path));
        push(walker, 32);
        const QString solverFile = form->solverPath();
        form->EndRecord();
        ASSERT_EQ(ended.count(), 1);
        EXPECT_EQ(ended[0][0].toString(), solverFile);
        ASSERT_GE(boxes.texts.size(), 2);
        EXPECT_EQ(boxes.texts[1],
            QString("The recording could not be moved to %1 (%2). It is kept at %3.")
                .arg(path, QString::fromLocal8Bit(std::strerror(r.error)), solverFile));
        EXPECT_GT(QFileInfo(solverFile).size(), 0);
        // Nothing of a copy is left in the folder.
        QStringList left = QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        left.removeAll(QStringLiteral("filler"));
        EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
        QFile::remove(solverFile);
        QFile::remove(QString(solverFile).replace(".raw", ".xml"));
    }
}

// The library's recording folder removed while recording: what the take recorded is still
// held open and is saved where the take was meant to go; no box names a file that is not
// there. When it cannot be saved there either, the box says nothing was kept and the take's
// parameter file goes too.
TEST_F(TakeFaultTest, ATakeWhoseFolderIsRemovedWhileRecordingIsSavedWhereItWasMeantToGo)
{
    const struct {
        const char* what;
        bool wholeFolder;  // else the file alone is moved away under another name
    } rows[] = {{"the folder removed", true}, {"the file moved away", false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        emptyActorList();
        Actor* walker = liveActor("Walker");
        QSignalSpy ended(form.get(), &YTMotionCaptureForm::OnEndRecord);
        TextBoxes boxes;
        const QString path = records + "/" + (r.wholeFolder ? "Scene" : "Moved") + ".raw";
        ASSERT_TRUE(form->BeginRecord(path));
        push(walker, 32);
        const QString solverFile = form->solverPath();
        const QString elsewhere = solverFile + ".elsewhere";
        if (r.wholeFolder)
            ASSERT_TRUE(QDir(QFileInfo(solverFile).absolutePath()).removeRecursively());
        else
            ASSERT_TRUE(QFile::rename(solverFile, elsewhere));
        push(walker, 32);
        form->EndRecord();
        ASSERT_EQ(ended.count(), 1);
        EXPECT_EQ(ended[0][0].toString(), path);
        EXPECT_EQ(boxes.texts, QStringList{kQuestion});
        // The whole take: its end record, and what was pushed after the folder went.
        QFile kept(path);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        ASSERT_TRUE(kept.seek(kept.size() - 12));
        EXPECT_EQ(kept.read(4), QByteArray("END "));
        EXPECT_NE(KVGetRawFileInfo(QFile::encodeName(path).constData()), nullptr);
        EXPECT_TRUE(QFileInfo::exists(sideFileOf(path)));
        QDir().mkpath(QFileInfo(solverFile).absolutePath());
        QFile::remove(elsewhere);
    }
    EXPECT_EQ(QDir(records).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        (QStringList{"Moved.raw", "Moved.xml", "Scene.raw", "Scene.xml"}));
}

TEST_F(TakeFaultTest, ATakeWhoseFolderIsRemovedAndWhoseTargetIsFullSaysNothingWasKept)
{
    Actor* walker = liveActor("Walker");
    const QString target = records + "/full";
    ASSERT_TRUE(QDir().mkpath(target));
    testsupport::SmallFs fs(QFile::encodeName(target).toStdString(), 64 * 1024);
    if (!fs.ok())
        GTEST_SKIP() << fs.why();
    QSignalSpy ended(form.get(), &YTMotionCaptureForm::OnEndRecord);
    TextBoxes boxes;
    const QString path = target + "/Scene.raw";
    ASSERT_TRUE(form->BeginRecord(path));
    push(walker, 64);
    const QString solverFile = form->solverPath();
    ASSERT_TRUE(QFileInfo::exists(target + "/Scene.xml"));
    // The folder fills up, then the library's folder goes.
    {
        std::ofstream out(QFile::encodeName(target + "/filler").toStdString(), std::ios::binary);
        const std::string block(4096, 'f');
        for (int i = 0; i < 64 && out.write(block.data(), block.size()); ++i)
            out.flush();
    }
    ASSERT_TRUE(QDir(QFileInfo(solverFile).absolutePath()).removeRecursively());
    form->EndRecord();
    ASSERT_EQ(ended.count(), 1);
    EXPECT_FALSE(form->isRecording());
    EXPECT_EQ(sdk->recordState(), 0);
    ASSERT_EQ(boxes.texts.size(), 2);
    EXPECT_EQ(boxes.texts[1],
        QString("The recording's file was removed while recording, and what it held could not be saved to %1 (%2). "
                "Nothing of the take was kept.")
            .arg(path, QString::fromLocal8Bit(std::strerror(ENOSPC))));
    EXPECT_EQ(QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"filler"});
    QDir().mkpath(QFileInfo(solverFile).absolutePath());
}

}  // namespace
