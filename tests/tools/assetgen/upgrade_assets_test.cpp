// The firmware update window's pictures and finish chime: the same bytes on every run, each
// picture at its resource path and size, and the chime a 16-bit PCM WAV.
#include "tests/tools/assetgen/runassetgen.h"
#include "resources/upgrade/upgrade_resources.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <tuple>

namespace upgradeassets {

// Delegates to the shared runner, which fails the test when the tool exits non-zero and maps each
// written file's path relative to outDir to its bytes. A file that can't be opened comes back as
// an empty array.
QMap<QString, QByteArray> build(const QString& manifest, const QString& srcDir, const QString& outDir)
{
    return assetgentest::runAssetgen(manifest, srcDir, outDir);
}

TEST(UpgradeAssets, TwoRunsGiveByteIdenticalFiles)
{
    const QString up = QStringLiteral(VS_SOURCE_DIR "/resources/upgrade");
    const QString shoot = QStringLiteral(VS_SOURCE_DIR "/resources/troubleshoot");
    // Each row is a manifest, its source folder and a file count. The count is compared for
    // equality below, so adding or removing an asset means changing its number here.
    for (const auto& [manifest, src, least] :
        {std::make_tuple(up + "/assets.txt", up + "/src", 25), std::make_tuple(up + "/sounds.txt", up + "/src", 1),
            std::make_tuple(shoot + "/assets.txt", shoot + "/src", 33)}) {
        SCOPED_TRACE(manifest.toStdString());
        QTemporaryDir a, b;
        const auto first = build(manifest, src, a.path());
        const auto second = build(manifest, src, b.path());
        EXPECT_EQ(first.size(), least);
        EXPECT_EQ(first.keys(), second.keys());
        // The key lists are compared first because value() returns an empty array for a missing
        // key, which would match an empty file here.
        for (auto it = first.cbegin(); it != first.cend(); ++it)
            EXPECT_EQ(it.value(), second.value(it.key())) << it.key().toStdString();
    }
}

TEST(UpgradeAssets, EveryPictureResolvesAtItsPathAndSize)
{
    // QGuiApplication keeps a reference to argc and uses argv for its whole life, so these are
    // static, and the application itself is never deleted.
    static int argc = 1;
    static char name[] = "upgrade_assets";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
    initUpgradeResources();
    struct Row {
        const char* path;
        int w, h;
    };
    const Row rows[] = {
        {":/pic/resources/pic/need_update.png", 16, 16},
        {":/pic/resources/pic/no_need_update.png", 16, 16},
        {":/pic/resources/pic/update_state_need.png", 40, 40},
        {":/pic/resources/pic/update_state_noneed.png", 40, 40},
        {":/wizard/resources/wizard/hub.png", 80, 50},
        {":/wizard/resources/wizard/single1.png", 50, 50},
        {":/wizard/resources/wizard/single2.png", 40, 40},
        {":/upgrade/resources/upgrade/backUp.png", 140, 180},
        {":/troubleshoot/resources/troubleshoot/HUB LED STATUS/lightoff1.png", 220, 140},
    };
    for (const Row& r : rows) {
        const QImage img(QString::fromLatin1(r.path));
        // An image that is missing or can't be decoded loads as a null QImage of size 0x0, so this
        // one comparison covers presence, decoding and dimensions.
        EXPECT_EQ(img.size(), QSize(r.w, r.h)) << r.path;
    }
    for (int id : {1, 2, 3, 4, 36, 37, 38, 72, 90, 91, 92, 93, 94, 126, 127, 128, 129}) {
        // The id is padded with zeros to five digits, so 36 asks for KVS00036.png.
        const QString path = QStringLiteral(":/upgrade/resources/upgrade/KVS%1.png").arg(id, 5, 10, QLatin1Char('0'));
        EXPECT_EQ(QImage(path).size(), QSize(140, 180)) << path.toStdString();
    }
}

TEST(UpgradeAssets, TheFinishChimeIsA16BitPcmWavBesideThePrograms)
{
    QFile f(QStringLiteral(VS_BINARY_DIR "/bin/Windows Information Bar.wav"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray wav = f.readAll();
    // This must stop the test on a short file, since the header bytes up to index 34 are read by
    // position below.
    ASSERT_GE(wav.size(), 44);
    EXPECT_EQ(wav.left(4), QByteArray("RIFF"));
    EXPECT_EQ(wav.mid(8, 8), QByteArray("WAVEfmt "));
    EXPECT_EQ(uint8_t(wav[20]), 1) << "PCM";
    EXPECT_EQ(uint8_t(wav[22]), 1) << "mono";
    EXPECT_EQ(uint8_t(wav[34]), 16) << "16 bits";
    // One tone has 44100 * 180 / 1000 = 7938 samples of two bytes; two tones make 31752 bytes, and
    // the 44-byte header brings the file to 31796.
    EXPECT_EQ(wav.size(), 44 + 2 * 2 * (44100 * 180 / 1000)) << "two tones of 180 ms";
}

}  // namespace upgradeassets
