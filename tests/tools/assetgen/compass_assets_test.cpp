// The compass wizard's pictures and instruction clips: the same bytes on every run, each
// picture at its resource path and size, and the clips Motion-JPEG movies beside the programs.
#include "tests/tools/assetgen/runassetgen.h"
#include "resources/wizard/wizard_resources.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QList>
#include <QMap>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <utility>

namespace compassassets {

QMap<QString, QByteArray> build(const QString& manifest, const QString& outDir)
{
    return assetgentest::runAssetgen(manifest, QStringLiteral(VS_SOURCE_DIR "/resources/wizard/src"), outDir);
}

quint32 be32(const QByteArray& b, int at)
{
    return (quint32(quint8(b[at])) << 24) | (quint32(quint8(b[at + 1])) << 16) | (quint32(quint8(b[at + 2])) << 8) |
        quint32(quint8(b[at + 3]));
}

TEST(CompassAssets, TwoRunsGiveByteIdenticalFiles)
{
    for (const auto& [manifest, count] :
        {std::make_pair(QStringLiteral("assets.txt"), 11), std::make_pair(QStringLiteral("clips.txt"), 2)}) {
        SCOPED_TRACE(manifest.toStdString());
        const QString path = QStringLiteral(VS_SOURCE_DIR "/resources/wizard/") + manifest;
        QTemporaryDir a, b;
        const auto first = build(path, a.path());
        const auto second = build(path, b.path());
        EXPECT_EQ(first.size(), count);
        EXPECT_EQ(first.keys(), second.keys());
        for (auto it = first.cbegin(); it != first.cend(); ++it)
            EXPECT_EQ(it.value(), second.value(it.key())) << it.key().toStdString();
    }
}

TEST(CompassAssets, EveryPictureResolvesAtItsPathAndSize)
{
    initCompassWizardResources();
    struct Want {
        const char* name;
        int w, h;
    };
    for (const Want& p :
        {Want{"firstpage1_1.png", 420, 190}, Want{"firstpage1_1_zh_cn.png", 420, 190}, Want{"nomoving.png", 320, 180},
            Want{"firstpage1_2.png", 420, 170}, Want{"firstpage1_2_zh_cn.png", 420, 170}, Want{"rotate1.png", 222, 221},
            Want{"rotate2.png", 222, 221}, Want{"rotate1_1.png", 222, 221}, Want{"rotate2_1.png", 222, 221},
            Want{"videobackground2.png", 222, 221}, Want{"CountDownBack.png", 690, 640}}) {
        const QImage image(QStringLiteral(":/wizard/resources/wizard/") + p.name);
        EXPECT_EQ(image.size(), QSize(p.w, p.h)) << p.name;
    }
}

// Walks the atom tree down the given path of container atoms and returns the body of the last.
QByteArray child(const QByteArray& data, const QList<QByteArray>& path)
{
    QByteArray body = data;
    for (const QByteArray& type : path) {
        int at = 0;
        QByteArray found;
        while (at + 8 <= body.size()) {
            const quint32 size = be32(body, at);
            if (size < 8 || at + int(size) > body.size())
                return {};
            if (body.mid(at + 4, 4) == type) {
                found = body.mid(at + 8, int(size) - 8);
                break;
            }
            at += int(size);
        }
        if (found.isNull())
            return {};
        body = found;
    }
    return body;
}

TEST(CompassAssets, TheClipsAreMotionJpegMoviesBesideThePrograms)
{
    for (const char* name : {"CalibratePosture1.mov", "CalibratePosture2.mov"}) {
        SCOPED_TRACE(name);
        QFile f(QStringLiteral(VS_BINARY_DIR "/bin/") + name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray mov = f.readAll();
        EXPECT_EQ(mov.mid(4, 8), QByteArray("ftypqt  "));
        const QByteArray stsd = child(mov, {"moov", "trak", "mdia", "minf", "stbl", "stsd"});
        ASSERT_GE(stsd.size(), 8 + 8 + 36);
        EXPECT_EQ(stsd.mid(12, 4), QByteArray("jpeg"));
        EXPECT_EQ(be32(stsd, 8 + 8 + 24) >> 16, 222u);  // width
        EXPECT_EQ(be32(stsd, 8 + 8 + 24) & 0xffff, 221u);  // height
        const QByteArray mdhd = child(mov, {"moov", "trak", "mdia", "mdhd"});
        ASSERT_EQ(mdhd.size(), 24);
        EXPECT_EQ(be32(mdhd, 12), 25u);  // frames a second
        EXPECT_EQ(be32(mdhd, 16), 150u);  // 6 s
        const QByteArray stsz = child(mov, {"moov", "trak", "mdia", "minf", "stbl", "stsz"});
        ASSERT_GE(stsz.size(), 12 + 4);
        EXPECT_EQ(be32(stsz, 8), 150u);
        // Every frame is a JPEG image at the offset the chunk table gives.
        const QByteArray stco = child(mov, {"moov", "trak", "mdia", "minf", "stbl", "stco"});
        ASSERT_EQ(stco.size(), 8 + 4 * 150);
        for (int i = 0; i < 150; ++i) {
            const int at = int(be32(stco, 8 + 4 * i));
            const int size = int(be32(stsz, 12 + 4 * i));
            ASSERT_LE(at + size, mov.size());
            const QImage frame = QImage::fromData(mov.mid(at, size), "JPG");
            ASSERT_EQ(frame.size(), QSize(222, 221)) << i;
        }
    }
}

// Runs "assetgen review" on a list; the exit code, with the error output in `error`.
int review(const QString& list, const QString& output, const QStringList& dirs, QString* error)
{
    return assetgentest::runTool(QStringList{"review", list, output} + dirs, error);
}

// The review sheet of every picture the wizard shows and the first frame of each clip, kept
// in the build tree (review/compass_wizard_review.png) for a person to look at.
TEST(CompassAssets, ReviewSheetHoldsEveryPictureAndTheFirstFrameOfEachClip)
{
    QTemporaryDir pictures;
    ASSERT_TRUE(pictures.isValid());
    build(QStringLiteral(VS_SOURCE_DIR "/resources/wizard/assets.txt"), pictures.path());
    const QString sheet = QStringLiteral(VS_BINARY_DIR "/review/compass_wizard_review.png");
    QFile::remove(sheet);
    QString error;
    ASSERT_EQ(review(QStringLiteral(VS_SOURCE_DIR "/resources/wizard/review.txt"), sheet,
                  {pictures.path(), QStringLiteral(VS_BINARY_DIR "/bin")}, &error),
        0)
        << error.toStdString();
    const QImage image(sheet);
    ASSERT_FALSE(image.isNull());
    EXPECT_GT(image.width(), 4 * 222);

    // A listed file that is not there fails the sheet and names the file.
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    QFile list(scratch.filePath("review.txt"));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write("title t\nwizard/missing.png a caption\n");
    list.close();
    EXPECT_NE(review(list.fileName(), scratch.filePath("out.png"), {pictures.path()}, &error), 0);
    EXPECT_TRUE(error.contains("wizard/missing.png")) << error.toStdString();
    EXPECT_FALSE(QFile::exists(scratch.filePath("out.png")));
}

}  // namespace compassassets
