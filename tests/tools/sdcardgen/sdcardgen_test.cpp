/*
 * Checks generated card files at three levels: the tool run as a process, the library called
 * directly, and the files fed to the solver. Two runs must yield equal trees, compared as maps
 * from relative path to content. Two straddling variants are then measured against the boundary at
 * byte 28 + 256. Last, recordings built in memory go through calibration, and a callback collects
 * the progress values that decide the result.
 */
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <mutex>
#include <vector>

#include "external/kvlib/include/kvlib.h"
#include "tools/sdcardgen/sdcardgen.h"

namespace {

// Keys are relative to the root, so trees in different temporary directories can be compared. A
// file that can't be opened gets no entry.
QMap<QString, QByteArray> filesBelow(const QString& root)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(QLatin1String("manifest.json")))
            continue;
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            out.insert(QDir(root).relativeFilePath(path), f.readAll());
    }
    return out;
}

TEST(SdCardGen, TwoRunsWriteTheSameBytes)
{
    QTemporaryDir a, b;
    for (const QTemporaryDir* d : {&a, &b}) {
        QProcess p;
        p.start(QStringLiteral(VS_SDCARDGEN),
            {QStringLiteral("--output"), d->path(), QStringLiteral("--recording"), QStringLiteral("Take01"),
                QStringLiteral("--file"), QStringLiteral("all"), QStringLiteral("--tree"), QStringLiteral("all")});
        ASSERT_TRUE(p.waitForFinished(240000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    }
    const auto first = filesBelow(a.path());
    const auto second = filesBelow(b.path());
    // The lower bound keeps two empty or nearly empty trees from passing as equal.
    EXPECT_GT(first.size(), 60);
    EXPECT_EQ(first.keys(), second.keys());
    for (auto it = first.constBegin(); it != first.constEnd(); ++it)
        EXPECT_TRUE(it.value() == second.value(it.key())) << it.key().toStdString();
}

TEST(SdCardGen, StraddlingVariantsPlaceTheirFramesAcrossTheFirstChunk)
{
    QTemporaryDir dir;
    sdcardgen::Manifest m;
    ASSERT_TRUE(sdcardgen::writeFileVariant(dir.path(), QStringLiteral("straddle-motion"), &m));
    ASSERT_TRUE(sdcardgen::writeFileVariant(dir.path(), QStringLiteral("straddle-chunk"), &m));
    const sdcardgen::FileInfo& motion = m.files[0];
    // The boundary is byte 284, so the two checks together admit offsets 248 to 283: 37 bytes from
    // there begin before it and end past it.
    EXPECT_LT(motion.dataOffset, 28 + 256);
    EXPECT_GT(motion.dataOffset + 37, 28 + 256);

    QFile f(m.files[1].path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    bool crossed = false;
    // Byte 6 of a record holds its full length, counted from the record's start. With a length of
    // 10, a record at 280 ends at 290 and crosses 284; one at 274 ends exactly there and doesn't
    // count. A zero length would keep the loop from advancing.
    for (int at = 28; at + 7 <= m.files[1].dataOffset;) {
        const int len = static_cast<uint8_t>(bytes[at + 6]);
        ASSERT_GT(len, 0);
        crossed = crossed || (at < 28 + 256 && at + len > 28 + 256);
        at += len;
    }
    EXPECT_TRUE(crossed);
}

struct Progress {
    std::mutex m;
    std::vector<float> values;
    static void on(void* user, int, float p)
    {
        auto* self = static_cast<Progress*>(user);
        std::lock_guard<std::mutex> lock(self->m);
        self->values.push_back(p);
    }
};

// Each pose file calibrates its pose in one push; a pose the performer walked through is
// refused by the solver.
TEST(SdCardGen, EachPoseFileCalibratesItsPoseInOnePushAndAWalkedOneIsRefused)
{
    KVLibInit(nullptr);
    for (const bool moved : {false, true}) {
        SCOPED_TRACE(moved ? "walked through" : "held");
        sdcardgen::RecordingSpec rec;
        for (bool& m : rec.movedPoses)
            m = moved;
        const int avatar = KVCreateAvatar();
        const performer::Performer p = sdcardgen::performerFor(rec, sdcardgen::TPose);
        for (const performer::Sensor& s : p.sensors())
            KVBindSensor(avatar, s.bone, s.id);
        KVSetDataAcquisitionFrequency(avatar, rec.hz);
        Progress progress;
        KVRegisterCalibrationProgressHandle(&Progress::on, &progress);
        KVResetCalibrationSteps(avatar);
        for (int part : {sdcardgen::APose, sdcardgen::SPose, sdcardgen::TPose}) {
            sdcardgen::FileSpec fs;
            fs.part = part;
            sdcardgen::FileInfo info;
            const QByteArray file = sdcardgen::makeFile(rec, fs, &info);
            const QByteArray data = file.mid(int(info.dataOffset));
            {
                // Cleared for each pose, so the last value read below belongs to this one. The
                // lock must end before the push, because the callback takes the same non-recursive
                // mutex.
                std::lock_guard<std::mutex> lock(progress.m);
                progress.values.clear();
            }
            KVCalibrateAvatar(avatar, part == sdcardgen::TPose ? 0 : part == sdcardgen::APose ? 1 : 2);
            KVPushDataForAvatar(avatar, data.constData(), data.size());
            std::lock_guard<std::mutex> lock(progress.m);
            ASSERT_FALSE(progress.values.empty()) << part;
            EXPECT_FLOAT_EQ(progress.values.back(), moved ? -1.0f : 1.0f) << part;
        }
        // The handler goes first, since it points at a local that dies with this iteration.
        KVRegisterCalibrationProgressHandle(nullptr, nullptr);
        KVRemoveAvatar(avatar);
    }
    KVLibRelease();
}

}  // namespace
