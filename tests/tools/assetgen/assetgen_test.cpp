/*
 * Checks the asset tool from two sides: the files it writes when run, and what is found at the
 * resource paths. The output tests run it twice on one manifest into separate temporary folders
 * and compare the two maps of file name to bytes. One test starts the tool directly to see a bad
 * manifest refused. The resource tests call an init function first and then open ":/" paths. The
 * tests that decode images share one application object, made on first use.
 */
#include "tests/tools/assetgen/runassetgen.h"
#include "resources/feedback/feedback_resources.h"
#include "resources/qss/qss_resources.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>

namespace {

QGuiApplication* guiApp()
{
    // QGuiApplication keeps references to argc and argv, so they are static and live as long as it
    // does. The object is made on the first call and is not deleted.
    static int argc = 1;
    static char name[] = "assetgen_test";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    return app;
}

using assetgentest::runAssetgen;

TEST(Assetgen, TwoRunsGiveByteIdenticalFiles)
{
    QTemporaryDir a, b;
    ASSERT_TRUE(a.isValid() && b.isValid());
    // The real manifest plus a tone, so every output kind is covered.
    const QString manifest = a.filePath("manifest.txt");
    {
        // The inner block ends the life of both files, so the manifest is flushed and closed
        // before the tool reads it.
        QFile in(QStringLiteral(VS_SOURCE_DIR "/resources/feedback/assets.txt"));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QFile out(manifest);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(in.readAll());
        out.write("\nwav sound/tone.wav 880 120\n");
    }
    const QString src = QStringLiteral(VS_SOURCE_DIR "/resources/feedback/src");
    // The output goes to an "out" folder of its own, because the manifest itself lies directly in
    // the temporary folder of the first run.
    const auto first = runAssetgen(manifest, src, a.filePath("out"));
    const auto second = runAssetgen(manifest, src, b.filePath("out"));
    // A lower bound on the count keeps two empty results from passing as identical.
    ASSERT_GE(first.size(), 12);
    EXPECT_EQ(first.keys(), second.keys());
    for (auto it = first.cbegin(); it != first.cend(); ++it) {
        EXPECT_FALSE(it.value().isEmpty()) << it.key().toStdString();
        EXPECT_EQ(it.value(), second.value(it.key())) << it.key().toStdString();
    }
    // The tone is a plain PCM WAV of 120 ms at 44.1 kHz.
    const QByteArray wav = first.value("sound/tone.wav");
    ASSERT_GE(wav.size(), 44);
    EXPECT_EQ(wav.left(4), QByteArray("RIFF"));
    EXPECT_EQ(wav.mid(8, 8), QByteArray("WAVEfmt "));
    // A 44-byte header, then two bytes a sample: 44100 * 120 / 1000 = 5292 samples, 10584 bytes,
    // 10628 in all.
    EXPECT_EQ(wav.size(), 44 + 2 * (44100 * 120 / 1000));
}

TEST(Assetgen, TroubleShootPicturesAreByteIdenticalAndTheLedAnimationsChangeLevel)
{
    QTemporaryDir a, b;
    ASSERT_TRUE(a.isValid() && b.isValid());
    const QString manifest = QStringLiteral(VS_SOURCE_DIR "/resources/troubleshoot/assets.txt");
    const QString src = QStringLiteral(VS_SOURCE_DIR "/resources/troubleshoot/src");
    const auto first = runAssetgen(manifest, src, a.filePath("out"));
    const auto second = runAssetgen(manifest, src, b.filePath("out"));
    // Comparing the maps covers both the file names and their bytes.
    EXPECT_EQ(first, second);
    EXPECT_TRUE(first.contains("troubleshoot/01.jpg"));
    EXPECT_TRUE(first.contains("wizard/tip_ShowLogDetail.png"));
    // A flashing LED: its two frames differ.
    guiApp();
    QImageReader gif(a.filePath("out/troubleshoot/HUB LED STATUS/5Hz-Flashing1.gif"));
    ASSERT_EQ(gif.imageCount(), 2);
    const QImage on = gif.read();
    const QImage off = gif.read();
    // Both frames must have decoded: a null image differs from a good one and would satisfy the
    // comparison below.
    ASSERT_FALSE(on.isNull() || off.isNull());
    EXPECT_NE(on, off);
}

TEST(Assetgen, BadManifestLineFails)
{
    QTemporaryDir dir;
    QFile m(dir.filePath("m.txt"));
    ASSERT_TRUE(m.open(QIODevice::WriteOnly));
    // The line names a source picture that is not in the source folder, which here is the
    // temporary folder itself.
    m.write("png pic/x.png missing.svg 16 16\n");
    m.close();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A leak report from the address sanitizer also ends a process with a non-zero code, which
    // would let this test pass for the wrong reason.
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VS_BINARY_DIR "/bin/assetgen"), {"build", m.fileName(), dir.path(), dir.filePath("out")});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_NE(p.exitCode(), 0);
}

// A resource path and the exact size in pixels its picture must have.
struct PictureCase {
    const char* path;
    int width;
    int height;
};

TEST(Assetgen, EveryPictureResolvesAtItsResourcePath)
{
    guiApp();
    initFeedbackResources();
    const PictureCase cases[] = {
        {":/pic/resources/pic/info.png", 16, 16},
        {":/pic/resources/pic/warning.png", 16, 16},
        {":/pic/resources/pic/Error.png", 16, 16},
        {":/pic/resources/pic/Searching.png", 250, 250},
        {":/pic/resources/pic/Searching2.png", 250, 250},
        {":/pic/resources/pic/Searching_steady.png", 250, 250},
        {":/pic/resources/pic/Searching_steady_zh_cn.png", 250, 250},
        {":/pic/resources/pic/gaugeup.png", 13, 20},
        {":/pic/resources/pic/scrollTip.png", 9, 10},
        {":/pic/resources/pic/thumb.png", 14, 16},
    };
    for (const auto& c : cases) {
        const QImage img(QString::fromLatin1(c.path));
        ASSERT_FALSE(img.isNull()) << c.path;
        EXPECT_EQ(img.size(), QSize(c.width, c.height)) << c.path;
    }
    for (const char* path : {":/pic/resources/pic/Searching.png", ":/pic/resources/pic/Searching2.png"}) {
        const QImage img(QString::fromLatin1(path));
        // Checked before the pixel, since a picture without an alpha channel reads as opaque
        // everywhere.
        EXPECT_TRUE(img.hasAlphaChannel()) << path;
        EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0) << path; // corners are outside the outline
    }
}

TEST(Assetgen, LoadingAnimationHasSeveralFrames)
{
    guiApp();
    initFeedbackResources();
    QImageReader reader(":/movie/resources/movie/loading.gif");
    ASSERT_TRUE(reader.canRead()) << reader.errorString().toStdString();
    EXPECT_EQ(reader.format(), QByteArray("gif"));
    EXPECT_GT(reader.imageCount(), 1);
    EXPECT_EQ(reader.size(), QSize(64, 64));
    QImage first = reader.read();
    // Some image handlers step on by themselves after a read and do not support jumpToNextImage();
    // canRead() then tells whether another frame follows.
    ASSERT_TRUE(reader.jumpToNextImage() || reader.canRead());
    QImage second = reader.read();
    ASSERT_FALSE(first.isNull());
    ASSERT_FALSE(second.isNull());
    // QImage comparison counts the format too, so both frames are brought to one format and just
    // their pixels can make them differ.
    EXPECT_NE(first.convertToFormat(QImage::Format_ARGB32), second.convertToFormat(QImage::Format_ARGB32));
}

TEST(Assetgen, StyleSheetsCarryDockTitleButtonRules)
{
    initStyleSheetResources();
    for (const char* path : {":/qss/resources/qss/dark.qss", ":/qss/resources/qss/light.qss"}) {
        QFile f(QString::fromLatin1(path));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path;
        const QByteArray qss = f.readAll();
        // A plain text search: it shows that the selector occurs in the sheet, not what its rule
        // sets.
        EXPECT_TRUE(qss.contains("#btn_float")) << path;
        EXPECT_TRUE(qss.contains("#btn_close")) << path;
    }
}

} // namespace
