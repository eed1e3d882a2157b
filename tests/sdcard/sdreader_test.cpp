// The folder reader on generated trees.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCodec>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sdcard/sdreader.h"
#include "tools/sdcardgen/sdcardgen.h"

namespace {

// What one search announced through signals: keys in the order they were reported, how often
// "nothing found" was emitted, and the texts about folders left out.
struct Search {
    QStringList found;
    int none = 0;
    QStringList skipped;
};

Search search(SDReader& reader, const QString& dir)
{
    Search s;
    // The connections end with this object. It is declared after s and so destroyed before it,
    // which keeps the lambdas from writing to a dead result when the same reader searches again.
    QObject context;
    QObject::connect(&reader, &SDReader::sig_findedAvailFile, &context, [&s](const QString& k) { s.found << k; });
    QObject::connect(&reader, &SDReader::sig_noAvailRawFile, &context, [&s] { ++s.none; });
    QObject::connect(&reader, &SDReader::sig_searchSkipped, &context, [&s](const QString& t) { s.skipped << t; });
    // The signals have to arrive during this call; anything delivered after it returns would be
    // missing from the result.
    reader.onFindAvailDevice(dir);
    return s;
}

class SDReaderTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    // Generates a named tree below the temporary folder and returns its path. The manifest
    // collects what was written, so tests can look up a file's data offset and sensor entries by
    // full path.
    QString tree(const char* name)
    {
        const QString n = QString::fromLatin1(name);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and only works in void
        // functions.
        EXPECT_TRUE(sdcardgen::writeTree(dir_.path(), n, &manifest_));
        return dir_.filePath(n);
    }
    // Contents from the given offset on. A file that cannot be opened gives an empty array, the
    // same as an offset at the end.
    static QByteArray fileBytes(const QString& path, int from)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll().mid(from) : QByteArray();
    }
    const sdcardgen::FileInfo* capture(const QString& folder) const
    {
        return manifest_.file(QDir(folder).filePath(QStringLiteral("CaptureData.bin")));
    }

    QTemporaryDir dir_;
    sdcardgen::Manifest manifest_;
    SDReader reader_;
};

TEST_F(SDReaderTest, FindsOnlyCompleteRecordingsWhateverTheTree)
{
    struct Case {
        const char* tree;
        QStringList found;
    };
    // An empty list means the tree holds no complete recording, and then the "nothing found"
    // signal is due exactly once.
    const Case cases[] = {
        {"nested", {"Outer", "Inner"}},
        {"missing", {}},
        {"case", {}},
        {"empty-capture", {}},
        {"hidden", {"Visible"}},
        {"extras", {"Take"}},
        {"oldparent", {"Take"}},
        {"linkloop", {"Take"}},
        {"linkout", {"Inside"}},
    };
    for (const Case& c : cases) {
        // A fresh reader per tree, so that keys() can be compared with this tree's finds alone.
        SDReader reader;
        const Search s = search(reader, tree(c.tree));
        EXPECT_EQ(s.found, c.found) << c.tree;
        EXPECT_EQ(s.none, c.found.isEmpty() ? 1 : 0) << c.tree;
        // Finds are reported in search order while keys() is sorted: "nested" reports Outer, Inner
        // but lists Inner, Outer.
        QStringList keys = c.found;
        keys.sort();
        EXPECT_EQ(reader.keys(), keys) << c.tree;
    }
}

TEST_F(SDReaderTest, ARecordingHoldsTheMotionBytesAndSensorsOfItsFiles)
{
    const QString root = tree("extras");
    ASSERT_EQ(search(reader_, root).found, QStringList{"Take"});
    const QSharedPointer<const SDData> d = reader_.recording(QStringLiteral("Take"));
    ASSERT_TRUE(d);
    const QString folder = QDir(root).filePath(QStringLiteral("Take"));
    // The order must follow SDData::Part, because the loop uses the part number as the index.
    const char* const names[] = {"T-POSE.bin", "A-POSE.bin", "S-POSE.bin", "SteadyPose.bin", "CaptureData.bin"};
    for (int part = 0; part < SDData::PartCount; ++part) {
        const QString path = QDir(folder).filePath(QString::fromLatin1(names[part]));
        const sdcardgen::FileInfo* f = manifest_.file(path);
        ASSERT_NE(f, nullptr);
        // A part is the file without its header, so the comparison starts at the data offset the
        // generator noted.
        EXPECT_EQ(d->part(SDData::Part(part)), fileBytes(path, int(f->dataOffset))) << names[part];
    }
    const sdcardgen::FileInfo* cap = capture(folder);
    ASSERT_EQ(d->sensorIds().size(), int(cap->entries.size()));
    for (int i = 0; i < d->sensorIds().size(); ++i)
        EXPECT_EQ(uint8_t(d->sensorIds()[i]), cap->entries[size_t(i)].id);
    EXPECT_EQ(d->equipment().size(), cap->entries.size());
    EXPECT_EQ(d->dataFrequency(), 120u);
    EXPECT_EQ(d->hubIdentity(), QStringLiteral("KVHUB004711"));
    EXPECT_EQ(d->hubVersions()[4], 1);  // application version 1.0.3.7
    EXPECT_EQ(d->hubVersions()[7], 7);
}

// The second folder of the same name gets the suffix _2. The sensor counts and frequencies differ
// between the two, which shows that each key leads to its own files.
TEST_F(SDReaderTest, TwoFoldersOfOneNameStayTwoRecordingsAndASecondSearchAddsNoKey)
{
    const QString root = tree("twins");
    Search s = search(reader_, root);
    EXPECT_EQ(s.found, (QStringList{"Take01", "Take01_2"}));
    const auto a = reader_.recording(QStringLiteral("Take01"));
    const auto b = reader_.recording(QStringLiteral("Take01_2"));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->sensorIds().size(), 17);
    EXPECT_EQ(b->sensorIds().size(), 7);
    EXPECT_EQ(a->dataFrequency(), 120u);
    EXPECT_EQ(b->dataFrequency(), 100u);
    EXPECT_NE(a->captureData(), b->captureData());
    // The way back from folder to key must also tell the twins apart, so it cannot rest on the
    // folder's name alone.
    EXPECT_EQ(reader_.keyOfFolder(QDir(root).filePath(QStringLiteral("B/Take01"))), QStringLiteral("Take01_2"));

    // The same folders come back under the same keys; a repeated search must not turn Take01 into
    // Take01_3.
    s = search(reader_, root);
    EXPECT_EQ(s.found, (QStringList{"Take01", "Take01_2"}));
    EXPECT_EQ(reader_.keys(), (QStringList{"Take01", "Take01_2"}));
    // Refilled: a fresh object, while the one held before stays as it was.
    EXPECT_NE(reader_.recording(QStringLiteral("Take01")), a);
    EXPECT_EQ(a->sensorIds().size(), 17);
}

// Refused in turn are a key already in use, a name with a slash, an empty name and a source key
// that does not exist. None of these attempts may change the key list.
TEST_F(SDReaderTest, RenamesAreRefusedOntoTakenOrInvalidKeys)
{
    search(reader_, tree("twins"));
    EXPECT_FALSE(reader_.onChangeFileName(QStringLiteral("Take01"), QStringLiteral("Take01_2")));
    EXPECT_FALSE(reader_.onChangeFileName(QStringLiteral("Take01"), QStringLiteral("a/b")));
    EXPECT_FALSE(reader_.onChangeFileName(QStringLiteral("Take01"), QString()));
    EXPECT_FALSE(reader_.onChangeFileName(QStringLiteral("Nope"), QStringLiteral("Other")));
    EXPECT_EQ(reader_.keys(), (QStringList{"Take01", "Take01_2"}));
    const auto held = reader_.recording(QStringLiteral("Take01_2"));
    EXPECT_TRUE(reader_.onChangeFileName(QStringLiteral("Take01_2"), QStringLiteral("Lauf")));
    // A rename moves the same object to the new key, so pointers handed out earlier still refer to
    // the current recording.
    EXPECT_EQ(reader_.recording(QStringLiteral("Lauf")), held);
    EXPECT_FALSE(reader_.recording(QStringLiteral("Take01_2")));
}

TEST_F(SDReaderTest, LinksAreNotFollowedAndTheDepthIsBounded)
{
    Search s = search(reader_, tree("linkloop"));
    EXPECT_EQ(s.found, QStringList{"Take"});
    // Links are counted even though they are not entered, which lets the test tell "seen and
    // passed over" from "not met".
    EXPECT_EQ(reader_.lastSearch().links, 2);

    SDReader deep;
    s = search(deep, tree("deep20"));
    EXPECT_EQ(s.found, QStringList{"Take16"});
    EXPECT_EQ(deep.lastSearch().tooDeep, 1);
    EXPECT_EQ(s.skipped,
        QStringList{"The search left out 1 folders more than 16 levels deep. Recordings there are not "
                    "listed."});
    // Filled by hand to check the wording without building such a tree. The reasons appear in a
    // fixed order, separated by semicolons, and the links and hidden folders set here must not
    // show up in the text.
    SDReader::SearchStats all;
    all.unreadable = 2, all.tooDeep = 1, all.overLimit = 3, all.unlistable = 4, all.links = 5, all.hidden = 6;
    EXPECT_EQ(SDReader::skippedText(all),
        "The search left out 2 recording folders whose files could not be read; 1 folders more than 16 levels deep; "
        "3 folders past the first 100000; 4 folders that could not be opened. Recordings there are not listed.");
    // Reset first, otherwise the counts from above would still produce a message.
    all = SDReader::SearchStats();
    all.links = 5, all.hidden = 6, all.special = 1, all.revisited = 2;
    EXPECT_TRUE(SDReader::skippedText(all).isEmpty()) << "what is passed over on purpose is no news";
}

// The reader shares ownership with its callers. Freeing empties its own list, but a recording
// someone still holds keeps its size and can still deliver its data.
TEST_F(SDReaderTest, AHeldRecordingSurvivesFreeing)
{
    search(reader_, tree("nested"));
    QSharedPointer<const SDData> held = reader_.recording(QStringLiteral("Inner"));
    ASSERT_TRUE(held);
    const QByteArray copy = held->part(SDData::Capture);
    reader_.onFreeData();
    EXPECT_TRUE(reader_.keys().isEmpty());
    EXPECT_FALSE(reader_.recording(QStringLiteral("Inner")));
    EXPECT_EQ(held->part(SDData::Capture), copy);
    EXPECT_GT(held->captureSize(), 0);
}

// On Linux ru_maxrss is in KiB. It is a high-water mark for the whole process and never falls, so
// the difference of two calls shows only growth beyond the earlier peak.
long peakResidentKiB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

TEST_F(SDReaderTest, ASearchReadsHeadersOnlyWhateverTheCaptureSize)
{
    const QString root = tree("extras");
    const QString capturePath = QDir(root).filePath(QStringLiteral("Take/CaptureData.bin"));
    const sdcardgen::FileInfo* info = manifest_.file(capturePath);
    ASSERT_NE(info, nullptr);
    // Read while the file is still small. Doing this after the resize would load all 1.9 GB and
    // spoil the measurement below.
    const QByteArray written = fileBytes(capturePath, 0);
    QFile f(capturePath);
    // 1,900,000,000 stays below the largest 32-bit int, 2,147,483,647, so the size still fits the
    // int that QByteArray counts with.
    const qint64 huge = qint64(1900) * 1000 * 1000;  // sparse: a few KiB on disk
    ASSERT_TRUE(f.resize(huge));
    // Taken after the generator and the read above, so their memory is not charged to the search.
    const long before = peakResidentKiB();
    ASSERT_EQ(search(reader_, root).found, QStringList{"Take"});
    EXPECT_LT(peakResidentKiB() - before, 64 * 1024) << "KiB more at the peak";
    const QSharedPointer<const SDData> d = reader_.recording(QStringLiteral("Take"));
    ASSERT_TRUE(d);
    // the zeros it is padded with are no motion data: the capture lists its frames only
    EXPECT_EQ(d->captureSize(), written.size() - int(info->dataOffset));

    // Read in pieces of whole frames through one buffer: the first pieces are the file's.
    const int chunk = 37 * 100;
    QByteArray got;
    int pieces = 0;
    EXPECT_FALSE(d->readPart(
        SDData::Capture,
        [&](const char* data, int size) {
            EXPECT_LE(size, chunk);
            EXPECT_EQ(size % 37, 0);
            got.append(data, size);
            // The sink asks for more by returning true. The third call returns false, which ends
            // the reading and makes readPart itself return false.
            return ++pieces < 3;
        },
        chunk))
        << "stopped by the sink";
    EXPECT_EQ(pieces, 3);
    // Three full pieces, 11100 bytes, must match the start of the motion data without a gap or
    // overlap.
    EXPECT_EQ(got, written.mid(int(info->dataOffset), 3 * chunk));
    // Measured again because reading in pieces must also stay clear of loading the whole capture.
    EXPECT_LT(peakResidentKiB() - before, 64 * 1024) << "KiB more at the peak";
}

TEST_F(SDReaderTest, PiecesMakeThePartAndAFileChangedSinceTheSearchIsRefused)
{
    const QString root = tree("extras");
    ASSERT_EQ(search(reader_, root).found, QStringList{"Take"});
    const QSharedPointer<const SDData> d = reader_.recording(QStringLiteral("Take"));
    ASSERT_TRUE(d);
    const QString capturePath = QDir(root).filePath(QStringLiteral("Take/CaptureData.bin"));
    const QByteArray whole = d->part(SDData::Capture);
    // Guarantees more than ten frames, enough for several pieces and for cutting three frames off
    // below.
    ASSERT_GT(whole.size(), 37 * 10);
    EXPECT_EQ(whole.size(), d->captureSize());
    // One frame, seven frames, a size that is no multiple of 37, and one larger than the whole
    // part. The joined pieces must be the same for each.
    for (int chunk : {37, 37 * 7, 100, whole.size() + 37}) {
        QByteArray got;
        EXPECT_TRUE(d->readPart(
            SDData::Capture,
            [&](const char* data, int size) {
                got.append(data, size);
                return true;
            },
            chunk));
        EXPECT_EQ(got, whole) << chunk;
    }
    QFile f(capturePath);
    // Cutting 111 bytes removes exactly three frames. The rest is still made of whole frames, so
    // the refusal has to come from the comparison with what the search saw.
    ASSERT_TRUE(f.resize(f.size() - 37 * 3));
    EXPECT_TRUE(d->part(SDData::Capture).isEmpty());
    // The sink would accept everything, so false here can only come from the changed file.
    EXPECT_FALSE(d->readPart(SDData::Capture, [](const char*, int) { return true; }));
}

TEST_F(SDReaderTest, ARecordingFolderWhoseNameIsNotUtf8IsReadByItsBytes)
{
    // the user's locale is UTF-8: the folder's name cannot be written as text
    QTextCodec* const locale = QTextCodec::codecForLocale();
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    const QByteArray root = QFile::encodeName(dir_.filePath(QStringLiteral("bytes")));
    // The bytes ff, fe and fd never occur in valid UTF-8. Decoding loses them, so the folder and
    // its twin have the same name as text and differ only in their bytes.
    const QByteArray folder = root + "/Take\xff\xfe";
    const QByteArray twin = root + "/Take\xff\xfd";
    // the folders go by their bytes (the test's temporary folder could not name them), and
    // the locale is put back, whatever happens
    struct Cleanup {
        QList<QByteArray> folders;
        QTextCodec* locale;
        ~Cleanup()
        {
            for (const QByteArray& f : folders) {
                // rmdir only removes empty folders, so the files go first.
                for (const QString& name : SDReader::expectedNames())
                    ::unlink((f + '/' + QFile::encodeName(name)).constData());
                ::rmdir(f.constData());
            }
            // Last, since the file names above are still encoded with the codec set for the test.
            QTextCodec::setCodecForLocale(locale);
        }
    } cleanup{{folder, twin}, locale};
    ASSERT_EQ(::mkdir(root.constData(), 0700), 0);
    ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
    // the files are written beside, then moved in by their bytes
    const QString made = dir_.filePath(QStringLiteral("made"));
    ASSERT_TRUE(sdcardgen::writeRecording(made, sdcardgen::RecordingSpec(), &manifest_));
    // Read before the files move away, as expected data for the comparison below.
    const QByteArray capture = fileBytes(QDir(made).filePath(QStringLiteral("CaptureData.bin")), 0);
    // The manifest knows the file by the path it was written to, and the offset stays valid after
    // the move.
    const sdcardgen::FileInfo* info = manifest_.file(QDir(made).filePath(QStringLiteral("CaptureData.bin")));
    ASSERT_NE(info, nullptr);
    for (const QString& name : SDReader::expectedNames())
        ASSERT_EQ(::rename(QFile::encodeName(QDir(made).filePath(name)).constData(),
                      (folder + '/' + QFile::encodeName(name)).constData()),
            0);
    const Search s = search(reader_, QFile::decodeName(root));
    ASSERT_EQ(s.found.size(), 1);
    // A reader that went back to the folder by its decoded name would fail to open the files and
    // report the folder as unreadable.
    EXPECT_TRUE(s.skipped.isEmpty()) << s.skipped.join(' ').toStdString();
    EXPECT_EQ(reader_.lastSearch().unreadable, 0);
    const QSharedPointer<const SDData> d = reader_.recording(s.found.first());
    ASSERT_TRUE(d);
    EXPECT_EQ(d->part(SDData::Capture), capture.mid(int(info->dataOffset)));
    EXPECT_TRUE(d->readPart(SDData::TPose, [](const char*, int) { return true; }));
    // a second folder of the same text but other bytes stays a recording of its own
    ASSERT_EQ(::mkdir(twin.constData(), 0700), 0);
    // Copied with system calls, because Qt's file functions take the path as text and could not
    // name either folder.
    for (const QString& name : SDReader::expectedNames()) {
        const int from = ::open((folder + '/' + QFile::encodeName(name)).constData(), O_RDONLY);
        const int to = ::open((twin + '/' + QFile::encodeName(name)).constData(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(from, 0);
        ASSERT_GE(to, 0);
        char buf[65536];
        ssize_t n;
        // Each block must be written completely; read returns 0 at the end of the file.
        while ((n = ::read(from, buf, sizeof buf)) > 0)
            ASSERT_EQ(::write(to, buf, size_t(n)), n);
        ::close(from);
        ::close(to);
    }
    // The first folder is found again under its key and the twin is added, so two finds and two
    // keys remain.
    EXPECT_EQ(search(reader_, QFile::decodeName(root)).found.size(), 2);
    EXPECT_EQ(reader_.keys().size(), 2);
}

TEST_F(SDReaderTest, ReadingFiveFilesStoresOnlyWhenAllWereRead)
{
    const QString root = tree("extras");
    const QString folder = QDir(root).filePath(QStringLiteral("Take"));
    QStringList paths;
    for (const QString& n : SDReader::expectedNames())
        paths << QDir(folder).filePath(n);
    // One path short of the full set: it is refused and no partial recording is kept.
    QStringList four = paths;
    four.removeLast();
    EXPECT_FALSE(reader_.onBeginReadBinFile(four));
    EXPECT_TRUE(reader_.keys().isEmpty());
    QStringList broken = paths;
    // Five paths again, but the second lies in a folder that does not exist. The four readable
    // files must not leave a recording behind.
    broken[1] = QDir(root).filePath(QStringLiteral("nowhere/A-POSE.bin"));
    EXPECT_FALSE(reader_.onBeginReadBinFile(broken));
    EXPECT_TRUE(reader_.keys().isEmpty());
    EXPECT_TRUE(reader_.onBeginReadBinFile(paths));
    // The key comes from the folder the files lie in.
    EXPECT_EQ(reader_.keys(), QStringList{"Take"});
}

TEST_F(SDReaderTest, SpecialFilesAndVanishedFoldersAreSkipped)
{
    const QString root = tree("extras");
    const QString folder = QDir(root).filePath(QStringLiteral("Fifo"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // The folder is complete except for the capture, so only the special file decides whether it
    // counts as a recording.
    for (const QString& n : SDReader::expectedNames())
        if (n != QLatin1String("CaptureData.bin"))
            QFile::copy(QDir(root).filePath(QStringLiteral("Take/")) + n, QDir(folder).filePath(n));
    // Opening a FIFO for reading normally blocks until someone writes to it. A reader that opened
    // it without checking its kind would hang here.
    ASSERT_EQ(
        ::mkfifo(QFile::encodeName(QDir(folder).filePath(QStringLiteral("CaptureData.bin"))).constData(), 0600), 0);
    const Search s = search(reader_, root);
    EXPECT_EQ(s.found, QStringList{"Take"});
    EXPECT_EQ(reader_.lastSearch().special, 1);
    // A start folder that does not exist ends like an empty one, with a single "nothing found".
    EXPECT_EQ(search(reader_, dir_.filePath(QStringLiteral("gone"))).none, 1);
}

}  // namespace

namespace {

TEST(SDReaderBadCards, DanglingLinksFoldersInPlaceOfFilesAndManyEmptyFoldersAreSkipped)
{
    QTemporaryDir dir;
    sdcardgen::Manifest m;
    sdcardgen::RecordingSpec rec;
    // Short takes keep the generated files small, since only the folder structure matters here.
    rec.captureSeconds = 0.2;
    for (double& s : rec.poseSeconds)
        s = 0.2;
    const QString take = dir.filePath(QStringLiteral("card/Take"));
    ASSERT_TRUE(sdcardgen::writeRecording(take, rec, &m));
    // A folder where a file is expected, and a dangling link in place of another.
    const QString odd = dir.filePath(QStringLiteral("card/Odd"));
    // mkpath creates CaptureData.bin itself as a folder, and Odd along with it.
    ASSERT_TRUE(QDir().mkpath(QDir(odd).filePath(QStringLiteral("CaptureData.bin"))));
    for (const QString& n : {QStringLiteral("T-POSE.bin"), QStringLiteral("A-POSE.bin"), QStringLiteral("S-POSE.bin")})
        ASSERT_TRUE(QFile::copy(QDir(take).filePath(n), QDir(odd).filePath(n)));
    // The target does not exist. The link is counted as a link and not followed, so Odd lacks a
    // usable file twice over.
    ASSERT_TRUE(
        QFile::link(dir.filePath(QStringLiteral("nowhere")), QDir(odd).filePath(QStringLiteral("SteadyPose.bin"))));
    // 100 × 100 gives 10,000 innermost folders, well below the 100,000 at which a search starts
    // leaving folders out.
    for (int a = 0; a < 100; ++a)
        for (int b = 0; b < 100; ++b)
            ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("card/empty/%1/%2").arg(a).arg(b))));
    SDReader reader;
    const Search s = search(reader, dir.filePath(QStringLiteral("card")));
    EXPECT_EQ(s.found, QStringList{QStringLiteral("Take")});
    const SDReader::SearchStats st = reader.lastSearch();
    EXPECT_EQ(st.links, 1);
    // A lower bound: the innermost folders plus at least three others, without fixing how the
    // levels between are counted.
    EXPECT_GE(st.folders, 10000 + 3);
    EXPECT_EQ(st.recordings, 1);
}

}  // namespace
