// Takes left behind with their note: moved where they were meant to go (beside it under a
// suffix when that name is taken), their side file following; a note without a take goes;
// a take that cannot be moved stays with its note.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "zucore/solver/takerecovery.h"

using namespace zucore::solver;

namespace {

void write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(TakeRecovery, MovedWhereMeantUnderASuffixWhenTakenAndKeptWhenItCannotMove)
{
    QTemporaryDir root;
    const QString tmp = root.filePath("tmp"), takes = root.filePath("takes");
    QDir().mkpath(tmp);
    QDir().mkpath(takes);
    // 1: a free name. 2: a name taken by an earlier take, its side file written at the
    // start. 3: a note whose take was never written. 4: a folder that cannot be made.
    write(tmp + "/take_1.raw", "first");
    ASSERT_TRUE(noteTake(tmp + "/take_1.raw", takes + "/Walk.raw"));
    write(tmp + "/take_2.raw", "second");
    ASSERT_TRUE(noteTake(tmp + "/take_2.raw", takes + "/Run.raw"));
    write(takes + "/Run.raw", "earlier");
    write(takes + "/Run.xml", "<side/>");
    ASSERT_TRUE(noteTake(tmp + "/take_3.raw", takes + "/Never.raw"));
    write(tmp + "/take_4.raw", "fourth");
    ASSERT_TRUE(noteTake(tmp + "/take_4.raw", "/proc/nowhere/Jump.raw"));
    // A take that ended in order leaves no note.
    write(tmp + "/take_5.raw", "fifth");
    ASSERT_TRUE(noteTake(tmp + "/take_5.raw", takes + "/Done.raw"));
    forgetTake(tmp + "/take_5.raw");

    const std::vector<RecoveredTake> got = recoverTakes(tmp);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].to, takes + "/Walk.raw");
    EXPECT_EQ(read(takes + "/Walk.raw"), QByteArray("first"));
    EXPECT_EQ(got[1].to, takes + "/Run_1.raw");
    EXPECT_EQ(read(takes + "/Run_1.raw"), QByteArray("second"));
    EXPECT_EQ(read(takes + "/Run.raw"), QByteArray("earlier"));
    EXPECT_EQ(read(takes + "/Run_1.xml"), QByteArray("<side/>"));
    EXPECT_TRUE(got[2].to.isEmpty());
    EXPECT_FALSE(got[2].error.isEmpty());
    EXPECT_EQ(got[2].intended, QString("/proc/nowhere/Jump.raw"));
    // What was moved left nothing behind; what could not be moved kept its take and note.
    EXPECT_EQ(
        QDir(tmp).entryList(QDir::Files, QDir::Name), QStringList({"take_4.raw", "take_4.raw.target", "take_5.raw"}));
    EXPECT_FALSE(QFileInfo::exists(takes + "/Never.raw"));
    // Nothing more at the next start but the take that still cannot move.
    EXPECT_EQ(recoverTakes(tmp).size(), 1u);
}
