// The motion-data file reader on files the generator writes.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "sdcard/mdreader.h"
#include "tools/hubsim/wire/framewriter.h"
#include "tools/hubsim/wire/hubframes.h"
#include "tools/sdcardgen/sdcardgen.h"

using zucore::solver::MDExKovaEquipInfo;
using zucore::solver::MDReader;
using zucore::solver::MDSensorEntry;

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString versionText(uint16_t a, uint16_t b, uint16_t c, uint16_t d)
{
    return QStringLiteral("%1.%2.%3.%4").arg(a).arg(b).arg(c).arg(d);
}

// Every file variant, written once for the suite.
class MDReaderTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        dir_ = new QTemporaryDir;
        manifest_ = new sdcardgen::Manifest;
        for (const QString& v : sdcardgen::fileVariants())
            ASSERT_TRUE(sdcardgen::writeFileVariant(dir_->path(), v, manifest_)) << v.toStdString();
    }
    static void TearDownTestSuite()
    {
        delete manifest_;
        delete dir_;
    }
    static QString path(const char* name) { return dir_->filePath(QString::fromLatin1(name) + QStringLiteral(".bin")); }

    static QTemporaryDir* dir_;
    static sdcardgen::Manifest* manifest_;
};

QTemporaryDir* MDReaderTest::dir_ = nullptr;
sdcardgen::Manifest* MDReaderTest::manifest_ = nullptr;

TEST_F(MDReaderTest, EveryGeneratedFileReadsAsItsManifestSays)
{
    for (const sdcardgen::FileInfo& f : manifest_->files) {
        SCOPED_TRACE(f.path.toStdString());
        if (f.path.endsWith(QLatin1String("huge-block.bin")))
            continue;  // an equipment block, not a file
        MDReader r;
        ASSERT_EQ(r.Open(f.path), f.readable) << MDReader::describe(r.failure());
        if (!f.readable)
            continue;
        EXPECT_EQ(r.dataOffset(), f.dataOffset);
        ASSERT_EQ(r.dataSize(), f.dataSize);
        EXPECT_EQ(QByteArray(r.data(), r.dataSize()), readAll(f.path).mid(int(f.dataOffset), int(f.dataSize)));
        // Flag 2 is gone from the header in memory; the length word stays.
        EXPECT_FALSE(r.header()->hasFlag(2));
        EXPECT_EQ(r.header()->lengthWord(), 8u);
        EXPECT_EQ(r.unknownMessages(), uint64_t(f.unknownMessages));
        const MDExKovaEquipInfo* info = r.equipInfo();
        if (f.entries.empty() && f.frequency == 0) {
            EXPECT_EQ(info, nullptr);
            continue;
        }
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->dataFrequency(), f.frequency);
        EXPECT_EQ(info->kind(), 4);
        ASSERT_EQ(info->count(), f.entries.size());
        for (size_t i = 0; i < f.entries.size(); ++i) {
            MDSensorEntry e;
            ASSERT_TRUE(info->entry(static_cast<uint32_t>(i), &e));
            const sdcardgen::EntryInfo& want = f.entries[i];
            EXPECT_EQ(e.id(), want.id);
            EXPECT_EQ(e.identityText(),
                want.identity.isEmpty() ? QStringLiteral("") + QString(5, QChar(0)) + "000000" : want.identity);
            EXPECT_EQ(versionText(e.appVersion(0), e.appVersion(1), e.appVersion(2), e.appVersion(3)),
                versionText(want.app.f[0], want.app.f[1], want.app.f[2], want.app.f[3]));
            EXPECT_EQ(versionText(e.bootVersion(0), e.bootVersion(1), e.bootVersion(2), e.bootVersion(3)),
                versionText(want.boot.f[0], want.boot.f[1], want.boot.f[2], want.boot.f[3]));
        }
        MDSensorEntry untouched;
        untouched.bytes[0] = 0x77;
        EXPECT_FALSE(info->entry(info->count(), &untouched));
        EXPECT_EQ(untouched.bytes[0], 0x77);
    }
}

TEST_F(MDReaderTest, AFileWithoutFlagHasItsMotionDataFromByte28)
{
    MDReader r;
    ASSERT_TRUE(r.Open(path("unflagged")));
    EXPECT_EQ(r.dataOffset(), 28);
    EXPECT_EQ(r.equipInfo(), nullptr);
    EXPECT_EQ(QByteArray(r.data(), r.dataSize()), readAll(path("unflagged")).mid(28));
}

TEST_F(MDReaderTest, TheLaterOfRepeatedRecordsWins)
{
    MDReader good, repeated;
    ASSERT_TRUE(good.Open(path("good")));
    ASSERT_TRUE(repeated.Open(path("repeated")));
    EXPECT_EQ(repeated.equipInfo()->hubIdentityText(), QStringLiteral("KVHUB004711"));
    EXPECT_EQ(repeated.equipInfo()->dataFrequency(), 120u);
    EXPECT_EQ(repeated.equipInfo()->block(), good.equipInfo()->block());
}

TEST_F(MDReaderTest, NoiseAndBadFramesBeforeTheMotionDataAreCountedAndPassedOver)
{
    MDReader r;
    ASSERT_TRUE(r.Open(path("noise")));
    EXPECT_EQ(r.dataOffset(), manifest_->file(path("noise"))->dataOffset);
    EXPECT_GT(r.noiseBytes() + r.badFrames(), 0u);
    EXPECT_EQ(r.equipInfo()->count(), 17u);
}

TEST_F(MDReaderTest, BlocksRoundTripAndRefuseShortOrHugeInput)
{
    MDReader r;
    ASSERT_TRUE(r.Open(path("good")));
    const MDExKovaEquipInfo* info = r.equipInfo();
    QByteArray bytes(static_cast<int>(info->size()), '\0');
    auto* out = reinterpret_cast<uint8_t*>(bytes.data());
    EXPECT_EQ(info->toBytes(out, info->size() - 1, 0), 0);
    EXPECT_EQ(info->toBytes(out, info->size(), 1), 0);
    ASSERT_EQ(info->toBytes(out, info->size(), 0), int(info->size()));
    EXPECT_EQ(bytes.size(), 33 + 26 * 17);

    MDExKovaEquipInfo copy;
    ASSERT_TRUE(copy.fromBytes(out, info->size()));
    QByteArray again(static_cast<int>(copy.size()), '\0');
    copy.toBytes(reinterpret_cast<uint8_t*>(again.data()), copy.size(), 0);
    EXPECT_EQ(again, bytes);

    EXPECT_FALSE(copy.fromBytes(out, info->size() - 1));
    EXPECT_FALSE(copy.fromBytes(out, 32));
    const QByteArray huge = readAll(path("huge-block"));
    ASSERT_EQ(huge.size(), 33);
    EXPECT_FALSE(copy.fromBytes(reinterpret_cast<const uint8_t*>(huge.constData()), size_t(huge.size())));
    EXPECT_EQ(copy.count(), 17u);  // a refused block changes nothing
}

TEST(MDReaderFile, ASensorIdentityReadsAsFiveCharactersAndSixDigits)
{
    // Header, a sensor list of one sensor "KVSAB" number 123, one motion frame.
    QByteArray file(28, '\0');
    file[0] = 8;
    file[24] = 2;
    hubsim::wire::SerialItem item;
    item.sensorId = 0x21;
    item.tail[0] = 'A';
    item.tail[1] = 'B';
    item.number = 123;
    const hubsim::wire::Bytes list = hubsim::wire::dataFrame(
        1, hubsim::wire::kKovaHub, hubsim::wire::kHost, 0x7C, hubsim::wire::serialListWithRatePayload({item}, 60));
    file.append(reinterpret_cast<const char*>(list.data()), int(list.size()));
    const uint8_t packed[31] = {};
    const hubsim::wire::Bytes motion = hubsim::wire::motionFrame(0, 0x21, packed);
    file.append(reinterpret_cast<const char*>(motion.data()), int(motion.size()));

    QTemporaryDir dir;
    const QString p = dir.filePath(QStringLiteral("Körper-Übung.bin"));
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(file);
    f.close();
    MDReader r;
    ASSERT_TRUE(r.Open(p));
    ASSERT_NE(r.equipInfo(), nullptr);
    MDSensorEntry e;
    ASSERT_TRUE(r.equipInfo()->entry(0, &e));
    EXPECT_EQ(e.identityText(), QStringLiteral("KVSAB000123"));
    EXPECT_EQ(r.equipInfo()->dataFrequency(), 60u);
    EXPECT_EQ(r.dataSize(), 37);
}

TEST(MDReaderFile, ACutAnywhereIsUnreadableOrKeepsTheWholeFramesBeforeIt)
{
    sdcardgen::RecordingSpec rec;
    rec.bones = {0, 1, 2};
    rec.captureSeconds = 0.1;
    sdcardgen::FileSpec fs;
    sdcardgen::FileInfo info;
    const QByteArray whole = sdcardgen::makeFile(rec, fs, &info);
    ASSERT_GT(info.motionFrames, 3);
    QTemporaryDir dir;
    const QString p = dir.filePath(QStringLiteral("cut.bin"));
    int readable = 0;
    for (int n = 0; n <= whole.size(); ++n) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(whole.left(n));
        f.close();
        MDReader r;
        if (!r.Open(p))
            continue;
        ++readable;
        const int frames = (n - int(info.dataOffset)) / 37;
        ASSERT_EQ(r.dataOffset(), info.dataOffset) << n;
        ASSERT_EQ(QByteArray(r.data(), r.dataSize()), whole.mid(int(info.dataOffset), frames * 37)) << n;
        // the same bytes read in pieces of two frames
        MDReader pieces;
        ASSERT_TRUE(pieces.Open(p));
        QByteArray got;
        char buffer[74];
        int64_t k;
        while ((k = pieces.readMotion(buffer, sizeof buffer)) > 0)
            got.append(buffer, int(k));
        ASSERT_EQ(k, 0);
        ASSERT_EQ(got, whole.mid(int(info.dataOffset), frames * 37)) << n;
        ASSERT_EQ(pieces.cutTailBytes(), r.cutTailBytes()) << n;
    }
    // Readable exactly from the end of the first motion frame on.
    EXPECT_EQ(readable, whole.size() - int(info.dataOffset) - 37 + 1);
}

// A capture padded with zeros to a larger size (a hole of a sparse file, or zeros written)
// lists its real motion data: whole frames up to the last, and a cut-off frame left out.
TEST(MDReaderFile, ZerosAFileIsPaddedWithAreNoMotionData)
{
    sdcardgen::RecordingSpec rec;
    rec.bones = {0, 1, 2};
    rec.captureSeconds = 0.2;
    sdcardgen::FileSpec fs;
    sdcardgen::FileInfo info;
    const QByteArray whole = sdcardgen::makeFile(rec, fs, &info);
    const int motion = whole.size() - int(info.dataOffset);
    ASSERT_EQ(motion % 37, 0);
    ASSERT_GT(motion, 37 * 4);
    const QByteArray cut = whole.left(whole.size() - 20);  // the last frame's first 17 bytes
    const QByteArray zeros(300 * 1000, '\0');
    const struct {
        const char* name;
        QByteArray bytes;
        qint64 holeTo;  // the file is extended to this size without writing (0: not)
        int64_t whole;  // wholeMotionSize
    } cases[] = {
        {"not padded", whole, 0, motion},
        {"zeros written", whole + zeros, 0, motion},
        {"a hole of 256 MiB", whole, 256LL << 20, motion},
        {"zeros written, then a hole", whole + zeros, 256LL << 20, motion},
        {"a cut frame, then zeros", cut + zeros, 64LL << 20, motion - 37},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString p = dir.filePath(QStringLiteral("padded.bin"));
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(c.bytes), c.bytes.size());
        if (c.holeTo) {
            ASSERT_TRUE(f.resize(c.holeTo));
        }
        f.close();
        MDReader r;
        ASSERT_TRUE(r.Open(p));
        EXPECT_EQ(r.wholeMotionSize(), c.whole);
        // the reader's position is where it was: the motion bytes still read from the start
        char frame[37];
        ASSERT_EQ(r.readMotion(frame, sizeof frame), 37);
        EXPECT_EQ(QByteArray(frame, 37), whole.mid(int(info.dataOffset), 37));
    }
}

TEST(MDReaderFile, LinksFifosAndHugeMotionPartsAreRefused)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("CaptureData.bin"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    MDReader r;
    EXPECT_FALSE(r.Open(fifo));
    EXPECT_EQ(r.failure(), MDReader::Failure::CannotOpen);

    sdcardgen::Manifest m;
    ASSERT_TRUE(sdcardgen::writeFileVariant(dir.path(), QStringLiteral("good"), &m));
    const QString link = dir.filePath(QStringLiteral("link.bin"));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("good.bin")), link));
    EXPECT_FALSE(r.Open(link));

    // A sparse file whose motion part is 2 GiB: nothing is read.
    const QString big = dir.filePath(QStringLiteral("big.bin"));
    QFile f(big);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QByteArray head(28, '\0');
    head[0] = 8;
    f.write(head);
    ASSERT_TRUE(f.resize(28 + (qint64(1) << 31)));
    f.close();
    EXPECT_FALSE(r.Open(big));
    EXPECT_EQ(r.failure(), MDReader::Failure::TooLarge);

    EXPECT_FALSE(r.Open(dir.filePath(QStringLiteral("tiny-missing.bin"))));
    EXPECT_EQ(r.failure(), MDReader::Failure::CannotOpen);
}

TEST(MDReaderFile, TheSectionIsBoundedAt64KiB)
{
    // A flagged header followed by 70 KiB of unknown messages and then a motion frame.
    QByteArray file(28, '\0');
    file[0] = 8;
    file[24] = 2;
    const hubsim::wire::Bytes filler =
        hubsim::wire::dataFrame(1, hubsim::wire::kKovaHub, hubsim::wire::kHost, 0x42, hubsim::wire::Bytes(200, 0x33));
    while (file.size() < 28 + 70 * 1024)
        file.append(reinterpret_cast<const char*>(filler.data()), int(filler.size()));
    const uint8_t packed[31] = {};
    const hubsim::wire::Bytes motion = hubsim::wire::motionFrame(0, 1, packed);
    file.append(reinterpret_cast<const char*>(motion.data()), int(motion.size()));
    QTemporaryDir dir;
    const QString p = dir.filePath(QStringLiteral("long.bin"));
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(file);
    f.close();
    MDReader r;
    EXPECT_FALSE(r.Open(p));
    EXPECT_EQ(r.failure(), MDReader::Failure::SectionTooLarge);
}

}  // namespace
