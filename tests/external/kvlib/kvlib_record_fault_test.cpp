// Raw recordings and BVH and calculation exports on a disk that fills or under a file-size
// limit, and the recordings' permissions.
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ios>
#include <memory>
#include <optional>
#include <string>

#include "kv_motion.h"
#include "tests/support/filesizelimit/filesizelimit.h"
#include "tests/support/smallfs/smallfs.h"

using namespace kvt;

namespace {

struct Notices {
    std::atomic<int> count{0};
    static void on(void* user) { static_cast<Notices*>(user)->count++; }
};

class KvRecordFault : public KvPlayFixture
{
protected:
    void TearDown() override
    {
        KVTestSetWallClock(0);
        KVRegisterRawExportFailureHandle(nullptr, nullptr);
        KvPlayFixture::TearDown();
    }
};

off_t sizeOf(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

}  // namespace

// The disk fills while recording: the first failed write ends the take, the callback tells
// of it at once, and what was written opens as a whole take holding the live frames.
TEST_F(KvRecordFault, AFullDiskEndsTheTakeAndWhatWasWrittenOpensAsATake)
{
    const std::string tmp = dir + "/tmp";  // where the library writes its recordings
    ASSERT_EQ(::mkdir(tmp.c_str(), 0700), 0);
    testsupport::SmallFs fs(tmp, 160 * 1024);
    if (!fs.ok())
        GTEST_SKIP() << fs.why();
    Notices notices;
    KVRegisterRawExportFailureHandle(&Notices::on, &notices);
    const int a = makeFullBody();
    const std::string path = KVExportRawData();
    ASSERT_EQ(path.rfind(tmp + "/", 0), 0u) << path;
    KVRawExportFault none{};
    EXPECT_EQ(KVGetRawExportFault(&none), 0);
    // Far more than the file system holds; pushes stop once the writer told of the failure.
    int n = 0;
    for (; n < 100000 && notices.count == 0; ++n)
        pushInstants(a, n, 1);
    ASSERT_EQ(notices.count, 1) << "no notice after " << n << " instants";
    const size_t liveFrames = sink.size();

    KVRawExportFault f{};
    ASSERT_EQ(KVGetRawExportFault(&f), 1);
    EXPECT_EQ(f.failed, 1);
    EXPECT_EQ(f.error, ENOSPC);
    EXPECT_STREQ(f.reason, std::strerror(ENOSPC));
    EXPECT_EQ(f.closed, 1);
    EXPECT_EQ(f.frequency, 120);
    EXPECT_GT(f.frames, 0);
    EXPECT_LT(static_cast<size_t>(f.frames), liveFrames);
    EXPECT_EQ(f.bytes, sizeOf(path));
    // Nothing more is written, and stopping keeps the file as it was closed.
    pushInstants(a, n, 300);
    KVStopExportRawData();
    EXPECT_EQ(sizeOf(path), f.bytes);
    KVRawExportFault after{};
    ASSERT_EQ(KVGetRawExportFault(&after), 1);
    EXPECT_EQ(after.bytes, f.bytes);
    EXPECT_EQ(after.frames, f.frames);
    EXPECT_EQ(notices.count, 1);

    // It opens whole (its end record and header written), with the frames told.
    std::vector<std::vector<uint8_t>> live;
    {
        std::lock_guard<std::mutex> lk(sink.m);
        live = sink.frames;
    }
    KVSetRunningMode(1);
    ASSERT_EQ(KVOpenRawDataFile(path.c_str()), 1);
    EXPECT_STREQ(KVGetRawFileWarnings(), "");
    KVPreCalculateRawFile(1);
    EXPECT_EQ(KVRawDataPlayGetTotalFrames(), f.frames);
    const KVRawFileInfo* info = KVGetRawFileInfo(path.c_str());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(int32_t{info->totalFrames}, f.frames);
    // the kept frames are the first live ones, bit for bit
    {
        std::lock_guard<std::mutex> lk(sink.m);
        sink.frames.clear();
    }
    KVRawDataPlaySetSpeed(FLT_MAX);
    KVRawDataPlayStart();
    waitPaused(log, f.frames - 1);
    std::lock_guard<std::mutex> lk(sink.m);
    ASSERT_EQ(sink.frames.size(), static_cast<size_t>(f.frames));
    for (size_t i = 0; i < sink.frames.size(); ++i)
        ASSERT_EQ(sink.frames[i], live[i]) << i;
}

// A new recording starts without the fault of the last one.
TEST_F(KvRecordFault, ARecordingThatWroteWholeHasNoFault)
{
    const int a = makeFullBody();
    const std::string path = KVExportRawData();
    ASSERT_FALSE(path.empty());
    pushInstants(a, 0, 100);
    KVStopExportRawData();
    KVRawExportFault f{};
    EXPECT_EQ(KVGetRawExportFault(&f), 0);
    EXPECT_EQ(f.failed, 0);
}

// A recording is a document like the user's others: its permissions follow the umask.
TEST_F(KvRecordFault, ARecordingsPermissionsFollowTheUmask)
{
    const int a = makeFullBody();
    const mode_t before = ::umask(0);
    for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{002}}) {
        ::umask(mask);
        const std::string path = KVExportRawData();
        ASSERT_FALSE(path.empty());
        pushInstants(a, 0, 10);
        KVStopExportRawData();
        struct stat st;
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << std::oct << mask;
    }
    ::umask(before);
}

namespace {

// The ends of the PKTS chunks of a recording, read from its chunk heads.
std::vector<size_t> packetChunkEnds(const std::vector<uint8_t>& file)
{
    std::vector<size_t> ends;
    for (const Chunk& c : chunksOf(file))
        if (c.id == "PKTS")
            ends.push_back(c.at + c.len + (c.len & 1));
    return ends;
}

}  // namespace

// The file-size limit is met a few bytes after a whole chunk: the end record finds no room
// there, so the newest chunks are given back and the take still closes and opens.
TEST_F(KvRecordFault, WithNoRoomForTheEndRecordTheNewestChunksAreGivenBack)
{
    KVTestSetWallClock(1767225600000000);  // the same packet times in both takes
    auto take = [&](int instants) {
        while (KVGetAvatarCount() > 0)
            KVRemoveAvatar(0);
        const int a = makeFullBody();
        const std::string path = KVExportRawData();
        pushInstants(a, 0, instants);
        return path;
    };
    const std::string whole = take(800);
    KVStopExportRawData();
    const std::vector<size_t> ends = packetChunkEnds(readFile(whole));
    ASSERT_GE(ends.size(), 8u);
    const size_t chunkEnd = ends[ends.size() - 3];
    ASSERT_GE(chunkEnd - ends[0], 8192u);

    Notices notices;
    KVRegisterRawExportFailureHandle(&Notices::on, &notices);
    // Room for five bytes of the next chunk, not for the end record.
    testsupport::FileSizeLimit limit(chunkEnd + 5);
    ASSERT_TRUE(limit.ok());
    const std::string cut = take(800);
    KVStopExportRawData();
    limit.restore();

    EXPECT_EQ(notices.count, 1);
    KVRawExportFault f{};
    ASSERT_EQ(KVGetRawExportFault(&f), 1);
    EXPECT_EQ(f.error, EFBIG);
    EXPECT_EQ(f.closed, 1);
    EXPECT_EQ(f.bytes, sizeOf(cut));
    EXPECT_LE(static_cast<size_t>(f.bytes), chunkEnd - 8192 + 12);
    EXPECT_GT(f.frames, 0);
    KVSetRunningMode(1);
    ASSERT_EQ(KVOpenRawDataFile(cut.c_str()), 1);
    EXPECT_STREQ(KVGetRawFileWarnings(), "");
    KVPreCalculateRawFile(1);
    EXPECT_EQ(KVRawDataPlayGetTotalFrames(), f.frames);
}

// BVH and calculation exports of two actors onto a disk that fills, and under a file-size
// limit: every cut file is told with the system's reason; a file that was written whole
// afterwards has no fault.
TEST_F(KvRecordFault, AnExportFileCutByAFailedWriteIsToldWithTheSystemsReason)
{
    const std::string tmp = dir + "/tmp";  // where the library writes its exports
    ASSERT_EQ(::mkdir(tmp.c_str(), 0700), 0);
    const struct {
        const char* what;
        bool fullDisk;
        int error;
    } cases[] = {{"a full disk", true, ENOSPC}, {"a file-size limit", false, EFBIG}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<testsupport::SmallFs> fs;
        if (c.fullDisk) {
            fs = std::make_unique<testsupport::SmallFs>(tmp, 96 * 1024);
            if (!fs->ok()) {
                std::printf("skipped %s: %s\n", c.what, fs->why().c_str());
                continue;
            }
        }
        while (KVGetAvatarCount() > 0)
            KVRemoveAvatar(0);
        const int a = makeFullBody();
        const int b = makeFullBody();
        const std::string paths[] = {KVExportBvhData(a), KVExportCalculationData(b)};
        for (const std::string& p : paths)
            ASSERT_EQ(p.rfind(tmp + "/", 0), 0u) << p;
        std::optional<testsupport::FileSizeLimit> limit;
        if (!c.fullDisk) {
            limit.emplace(64 * 1024);
            ASSERT_TRUE(limit->ok());
        }
        // Some 700 KiB a file.
        pushInstants(a, 0, 200);
        pushInstants(b, 0, 200);
        KVStopExportBvhData(a);
        KVStopExportCalculationData(b);
        limit.reset();
        for (const std::string& p : paths) {
            KVExportFault f{};
            ASSERT_EQ(KVGetExportFault(p.c_str(), &f), 1) << p;
            EXPECT_EQ(f.failed, 1);
            EXPECT_EQ(f.error, c.error);
            EXPECT_STREQ(f.reason, std::strerror(c.error));
            EXPECT_EQ(f.frames, 400);
            EXPECT_LT(sizeOf(p), 100 * 1024);
            ::unlink(p.c_str());
        }

        // With room again the next file is whole and has no fault.
        const std::string whole = KVExportBvhData(a);
        pushInstants(a, 200, 5);
        KVStopExportBvhData(a);
        KVExportFault none{};
        EXPECT_EQ(KVGetExportFault(whole.c_str(), &none), 0);
        EXPECT_EQ(none.failed, 0);
        const std::vector<uint8_t> text = readFile(whole);
        const std::string s(text.begin(), text.end());
        EXPECT_NE(s.find("Frames: 10 "), std::string::npos);
        ::unlink(whole.c_str());
    }
    EXPECT_EQ(KVGetExportFault(nullptr, nullptr), 0);
}
