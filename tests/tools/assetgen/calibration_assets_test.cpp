// The calibration dialogs' pose pictures and cue sounds as the program finds them.
#include "tests/tools/assetgen/runassetgen.h"
#include "resources/calibration/calibration_resources.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

namespace {

// Qt allows one application object in a process, so an existing one is taken over and a new one is
// made only when there is none. The choice is made once, on the first call; argc and argv are
// static because the object refers to them for its whole life.
QGuiApplication* poseApp()
{
    static int argc = 1;
    static char name[] = "assetgen_test";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                      ? qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                      : new QGuiApplication(argc, argv);
    return app;
}

// A picture's name without folder and suffix, and the side of its square in pixels.
struct PoseFile {
    const char* name;
    int size;
};

// The review sheet below has room for eight entries, four to a row; a ninth would need a third
// row.
const PoseFile kPoses[] = {{"Steady-pos", 300}, {"T-Pos", 300},          {"A-Pos", 300},
                           {"S-Pos", 300},      {"singleArmT-Pos", 300}, {"upbodyT-Pos", 300},
                           {"upbodyA-Pos", 300}, {"hand-Pos", 200}};

// One common format makes pictures comparable with each other pixel by pixel. A picture that
// cannot be read comes back null.
QImage pose(const QString& name)
{
    return QImage(QStringLiteral(":/pic/resources/pic/%1.png").arg(name)).convertToFormat(QImage::Format_ARGB32);
}

// Counts pixels more than half opaque, so the faint edge of a smoothed outline is left out.
int opaquePixels(const QImage& img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) > 128) ++n;
    return n;
}

// Width of the figure's widest row, relative to its height.
double spread(const QImage& img)
{
    // With these start values a picture without an opaque pixel ends with bottom < top and gives 0
    // instead of a division by a meaningless height.
    int top = img.height(), bottom = -1, wide = 0;
    for (int y = 0; y < img.height(); ++y) {
        int left = -1, right = -1;
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) > 128) {
                if (left < 0) left = x;
                right = x;
            }
        // An empty row does not move top or bottom, but one between two filled rows still counts
        // towards the height.
        if (left < 0) continue;
        top = std::min(top, y);
        bottom = y;
        wide = std::max(wide, right - left);
    }
    // For example, a widest row from x = 10 to x = 109 in a figure from y = 20 to y = 119 gives 99
    // / 100 = 0.99. Gaps inside the row count as width.
    return bottom < top ? 0 : double(wide) / (bottom - top + 1);
}

TEST(CalibrationAssets, PicturesResolveWithTheirSizesOnATransparentGround)
{
    poseApp();
    initCalibrationResources();
    // Cells of 310 pixels leave a gap of 10 after a 300-pixel picture.
    QImage sheet(4 * 310, 2 * 310, QImage::Format_ARGB32);
    sheet.fill(QColor(128, 128, 128));
    QPainter p(&sheet);
    int i = 0;
    for (const PoseFile& f : kPoses) {
        SCOPED_TRACE(f.name);
        const QImage img = pose(f.name);
        ASSERT_FALSE(img.isNull());
        EXPECT_EQ(img.size(), QSize(f.size, f.size));
        EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(img.pixel(f.size - 1, f.size - 1)), 0);
        // At least a fiftieth of the area must be drawn: more than 1800 pixels at 300 x 300, more
        // than 800 at 200 x 200.
        EXPECT_GT(opaquePixels(img), f.size * f.size / 50);
        // Index 5, for example, lands in column 1 of row 1, at (310, 310).
        p.drawImage((i % 4) * 310, (i / 4) * 310, img);
        ++i;
    }
    // The painter must let go of the sheet before it is saved.
    p.end();
    // A sheet of the eight pictures on a mid-grey ground, for review.
    QDir().mkpath(QStringLiteral(VS_BINARY_DIR "/review"));
    sheet.save(QStringLiteral(VS_BINARY_DIR "/review/calibration_poses.png"));
}

TEST(CalibrationAssets, PicturesShowTheirPoseAndOnlyTheirSensorSet)
{
    poseApp();
    initCalibrationResources();
    // T holds the arms level: far wider than tall; A and steady hold them down.
    EXPECT_GT(spread(pose("T-Pos")), 0.9);
    EXPECT_LT(spread(pose("A-Pos")), 0.5);
    EXPECT_LT(spread(pose("Steady-pos")), 0.5);
    // The upper-body picture must come out wider for its height than the full T pose.
    EXPECT_GT(spread(pose("upbodyT-Pos")), spread(pose("T-Pos")));
    // The single arm is one long horizontal limb.
    EXPECT_GT(spread(pose("singleArmT-Pos")), 3.0);
    EXPECT_NE(pose("S-Pos"), pose("A-Pos"));
}

// A file that cannot be opened gives an empty array, which the caller's size check then reports.
QByteArray resourceBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(CalibrationAssets, CueSoundsArePcmMonoAndShortEnough)
{
    poseApp();
    initCalibrationResources();
    struct Cue {
        const char* path;
        int ms;
    };
    for (const Cue& c : {Cue{":/sound/resources/sound/di1.wav", 120}, Cue{":/sound/resources/sound/di2.wav", 60}}) {
        SCOPED_TRACE(c.path);
        const QByteArray wav = resourceBytes(c.path);
        // The header fields read below end at byte 44, so this check also keeps those reads inside
        // the data.
        ASSERT_GE(wav.size(), 44);
        EXPECT_EQ(wav.left(4), QByteArray("RIFF"));
        EXPECT_EQ(wav.mid(8, 8), QByteArray("WAVEfmt "));
        const auto u16 = [&](int at) { return qFromLittleEndian<quint16>(wav.constData() + at); };
        const auto u32 = [&](int at) { return qFromLittleEndian<quint32>(wav.constData() + at); };
        EXPECT_EQ(u16(20), 1);       // PCM
        EXPECT_EQ(u16(22), 1);       // mono
        EXPECT_EQ(u32(24), 22050u);  // sample rate
        EXPECT_EQ(u16(34), 16);      // bits
        // Byte 40 holds the length of the sample data. At two bytes a sample, 5292 bytes are 2646
        // samples, and 2646 / 22050 s is 120 ms.
        const double ms = u32(40) / 2.0 / 22050.0 * 1000.0;
        // The tolerance of 0.1 ms is about two samples at this rate.
        EXPECT_NEAR(ms, c.ms, 0.1);
        EXPECT_LT(ms, 150.0);  // shorter than the beep period
    }
}

// Manifest and source folder are fixed, so two calls differ just in where they write.
QMap<QString, QByteArray> buildCalibrationAssets(const QString& outDir)
{
    return assetgentest::runAssetgen(QStringLiteral(VS_SOURCE_DIR "/resources/calibration/assets.txt"),
        QStringLiteral(VS_SOURCE_DIR "/resources/calibration"), outDir);
}

TEST(CalibrationAssets, TwoRunsGiveByteIdenticalFiles)
{
    QTemporaryDir a, b;
    ASSERT_TRUE(a.isValid() && b.isValid());
    const auto first = buildCalibrationAssets(a.path());
    const auto second = buildCalibrationAssets(b.path());
    // The exact count notices an added or dropped output, and rules out two empty maps that would
    // compare equal.
    EXPECT_EQ(first.size(), 10);
    EXPECT_EQ(first, second);
}

}  // namespace
