// Raw recordings: writing, reading, replay, seeking, damage and file information.
#include <signal.h>
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "kv_motion.h"
#include "tools/damagegen/damagegen.h"

using namespace kvt;

class KvRaw : public KvPlayFixture
{
protected:
    // Records `count` instants after `before` unrecorded ones; returns the recorded path
    // and the live frames of the recorded part.
    std::string record(int before, int count, std::vector<std::vector<uint8_t>>& live,
                       const std::vector<Bind>& binds = fullBody()) {
        const int a = KVCreateAvatar();
        KVSetAvatarName(a, "Char00");
        for (const Bind& b : binds) KVBindSensor(a, b.bone, b.sensor);
        pushInstants(a, 0, before, binds);
        const size_t first = sink.size();
        std::string path = KVExportRawData();
        EXPECT_FALSE(path.empty());
        pushInstants(a, before, count, binds);
        KVStopExportRawData();
        std::lock_guard<std::mutex> lk(sink.m);
        live.assign(sink.frames.begin() + static_cast<long>(first), sink.frames.end());
        return path;
    }
    std::vector<std::vector<uint8_t>> replayAll(const std::string& path) {
        EXPECT_EQ(KVOpenRawDataFile(path.c_str()), 1);
        KVPreCalculateRawFile(1);
        const int total = KVRawDataPlayGetTotalFrames();
        {
            std::lock_guard<std::mutex> lk(sink.m);
            sink.frames.clear();
        }
        {
            std::lock_guard<std::mutex> lk(log.m);
            log.frames.clear();
        }
        KVRawDataPlaySetSpeed(FLT_MAX);
        KVRawDataPlayStart();
        if (total > 0) waitPaused(log, total - 1);
        std::lock_guard<std::mutex> lk(sink.m);
        return sink.frames;
    }
    std::string writeTo(const std::string& name, const std::vector<uint8_t>& b)
    {
        const std::string path = dir + "/" + name;
        writeFile(path, b, b.size());
        return path;
    }
    // A take of 150 instants from two sensors, as its file holds it.
    std::vector<uint8_t> twoSensorTake()
    {
        const std::vector<Bind> two = {{0, 1}, {18, 0x48}};
        std::vector<std::vector<uint8_t>> live;
        return readFile(record(0, 150, live, two));
    }
    // Opens a take that has bytes of no take after it: it plays its `frames` frames to the
    // last, and the file information counts as many. `warnings`: what the opening told.
    void playsTheTakeBeforeItsTail(const std::string& path, int frames, std::string& warnings)
    {
        ASSERT_EQ(KVOpenRawDataFile(path.c_str()), 1);
        KVPreCalculateRawFile(1);
        EXPECT_EQ(KVRawDataPlayGetTotalFrames(), frames);
        warnings = KVGetRawFileWarnings();
        const size_t before = sink.size();
        KVRawDataPlaySetPlayingPosition(frames - 1);
        EXPECT_EQ(sink.size(), before + 1);
        KVCloseRawDataFile();
        const KVRawFileInfo* info = KVGetRawFileInfo(path.c_str());
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(int32_t{info->totalFrames}, frames);
    }
};

namespace {

// Where the first chunk with the four-letter id starts in a recording; its size when none does.
size_t chunkAt(const std::vector<uint8_t>& bytes, const char (&id)[5])
{
    return static_cast<size_t>(std::search(bytes.begin(), bytes.end(), id, id + 4) - bytes.begin());
}

}  // namespace

TEST_F(KvRaw, ReplayEqualsLiveBitForBit) {
    std::vector<std::vector<uint8_t>> live;
    const std::string path = record(0, 150, live);
    ASSERT_EQ(live.size(), 300u);
    EXPECT_EQ(path.rfind(dir + "/tmp/", 0), 0u);
    KVSetRunningMode(1);
    const auto replay = replayAll(path);
    EXPECT_EQ(KVRawDataPlayGetTotalFrames(), 300);
    ASSERT_EQ(replay.size(), live.size());
    for (size_t i = 0; i < live.size(); ++i) ASSERT_EQ(replay[i], live[i]) << i;
    // progress once per delivered frame, in order
    std::lock_guard<std::mutex> lk(log.m);
    ASSERT_EQ(log.frames.size(), 300u);
    for (int i = 0; i < 300; ++i) EXPECT_EQ(log.frames[i], i);
}

TEST_F(KvRaw, RecordingStartedMidSessionEqualsLive) {
    std::vector<std::vector<uint8_t>> live;
    KVSetBvhDataFormat(1, 4);
    const std::string path = record(37, 100, live);
    const auto replay = replayAll(path);
    ASSERT_EQ(replay.size(), live.size());
    for (size_t i = 0; i < live.size(); ++i) ASSERT_EQ(replay[i], live[i]) << i;
}

TEST_F(KvRaw, LoadingProgressOnTheCallingThread) {
    std::vector<std::vector<uint8_t>> live;
    const std::string path = record(0, 60, live);
    struct Loading {
        std::vector<std::pair<int, int>> calls;
        std::set<std::thread::id> threads;
        static void on(void* u, int c, int t) {
            auto* l = static_cast<Loading*>(u);
            l->calls.push_back({c, t});
            l->threads.insert(std::this_thread::get_id());
        }
    } loading;
    KVRegisterRawFileLoadingProgressHandle(&Loading::on, &loading);
    ASSERT_EQ(KVOpenRawDataFile(path.c_str()), 1);
    KVPreCalculateRawFile(1);
    KVRegisterRawFileLoadingProgressHandle(nullptr, nullptr);
    EXPECT_GE(loading.calls.size(), 90u);
    EXPECT_LE(loading.calls.size(), 110u);
    EXPECT_EQ(loading.calls.back().first, loading.calls.back().second);
    EXPECT_EQ(loading.threads, std::set<std::thread::id>{std::this_thread::get_id()});
    // the recording's avatars replaced the live ones
    char name[128];
    KVGetAvatarName(0, name, sizeof name);
    EXPECT_STREQ(name, "Char00");
    EXPECT_EQ(KVGetSensorId(0, 18), 0x48);
}

TEST_F(KvRaw, SeekEqualsPlay) {
    std::vector<std::vector<uint8_t>> live;
    const std::string path = record(0, 400, live);  // 800 frames: several checkpoints
    const auto replay = replayAll(path);
    ASSERT_EQ(replay.size(), 800u);
    for (int k : {799, 5, 400, 130, 131, 0, 250, 250}) {
        const size_t n0 = sink.size();
        KVRawDataPlaySetPlayingPosition(k);
        ASSERT_EQ(sink.size(), n0 + 1);
        std::lock_guard<std::mutex> lk(sink.m);
        EXPECT_EQ(sink.frames.back(), replay[static_cast<size_t>(k)]) << k;
    }
    KVRawDataPlaySetToPrev();
    EXPECT_EQ(KVRawDataPlayGetPlayingPosition(), 249);
    KVRawDataPlaySetToNext();
    KVRawDataPlaySetToNext();
    EXPECT_EQ(KVRawDataPlayGetPlayingPosition(), 251);
    std::lock_guard<std::mutex> lk(sink.m);
    EXPECT_EQ(sink.frames.back(), replay[251]);
}

TEST_F(KvRaw, PlaybackTable) {
    std::vector<std::vector<uint8_t>> live;
    const std::string path = record(0, 150, live);
    ASSERT_EQ(KVOpenRawDataFile(path.c_str()), 1);
    KVPreCalculateRawFile(1);
    // setPosition(100) + start at full speed delivers 100 first; pause from inside
    // the progress of 110 stops after 110
    log.hook = [](int f) {
        if (f == 110) KVRawDataPlayPause();
    };
    KVRawDataPlaySetPlayingPosition(100);
    KVRawDataPlaySetSpeed(FLT_MAX);
    KVRawDataPlayStart();
    ASSERT_TRUE(log.waitFor(110));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    {
        std::lock_guard<std::mutex> lk(log.m);
        ASSERT_FALSE(log.frames.empty());
        EXPECT_EQ(log.frames.front(), 100);
        EXPECT_EQ(log.frames.back(), 110);
        EXPECT_EQ(log.frames.size(), 11u);
        log.frames.clear();
    }
    log.hook = nullptr;
    EXPECT_EQ(KVRawDataPlayGetPlayingPosition(), 110);
    // a paused seek: render road and broadcast, no progress
    int flushed;
    {
        std::lock_guard<std::mutex> lk(factory.m);
        flushed = factory.frames[0];
    }
    const size_t n0 = sink.size();
    KVRawDataPlaySetPlayingPosition(20);
    EXPECT_EQ(sink.size(), n0 + 1);
    {
        std::lock_guard<std::mutex> lk(factory.m);
        EXPECT_EQ(factory.frames[0], flushed + 1);
    }
    EXPECT_EQ(log.size(), 0u);
    // reverse alone does not play; reverse play runs to the start and pauses there
    KVRawDataEnableReversePlay(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(log.size(), 0u);
    KVRawDataPlayStart();
    waitPaused(log, 0);
    {
        std::lock_guard<std::mutex> lk(log.m);
        EXPECT_EQ(log.frames.front(), 20);
        EXPECT_EQ(log.frames.size(), 21u);
        log.frames.clear();
    }
    // forward to the end, then it pauses itself
    KVRawDataEnableReversePlay(0);
    KVRawDataPlaySetPlayingPosition(290);
    KVRawDataPlayStart();
    waitPaused(log, 299);
    EXPECT_EQ(log.size(), 10u);
    EXPECT_EQ(KVRawDataPlayGetPlayingPosition(), 299);
}

namespace {
struct FakeClock {
    std::atomic<int64_t> now{0};
    static int64_t nowFn(void* u) { return static_cast<FakeClock*>(u)->now.load(); }
    static void sleepFn(void* u, int64_t us) { static_cast<FakeClock*>(u)->now += us; }
};
}  // namespace

TEST_F(KvRaw, SpeedOnePacesTheDeviceRate) {
    std::vector<std::vector<uint8_t>> live;
    const std::string path = record(0, 150, live);
    FakeClock clock;
    KVTestSetPlayerClock(&FakeClock::nowFn, &FakeClock::sleepFn, &clock);
    ASSERT_EQ(KVOpenRawDataFile(path.c_str()), 1);
    KVPreCalculateRawFile(1);
    KVRawDataPlaySetSpeed(1.0f);
    KVRawDataPlayStart();
    waitPaused(log, 299);
    KVTestSetPlayerClock(nullptr, nullptr, nullptr);
    // 300 frames at 120 Hz: 2.5 s of player time
    EXPECT_NEAR(clock.now.load() / 1e6, 2.5, 0.25);
}

// A played avatar reports what its recording received, over each second of playing: the
// program divides by the playing speed.
TEST_F(KvRaw, PlayedAvatarsReportTheRecordedReception) {
    const int a = KVCreateAvatar();
    for (const Bind& b : fullBody()) KVBindSensor(a, b.bone, b.sensor);
    KVBindSensor(a, 21, 0xA0);  // bound, never heard
    std::vector<Bind> noRightHand;
    for (const Bind& b : fullBody())
        if (b.bone != 10) noRightHand.push_back(b);
    const std::string path = KVExportRawData();
    ASSERT_FALSE(path.empty());
    for (int n = 0; n < 360; ++n) pushInstants(a, n, 1, n % 2 ? noRightHand : fullBody());
    KVStopExportRawData();

    FakeClock clock;
    KVTestSetPlayerClock(&FakeClock::nowFn, &FakeClock::sleepFn, &clock);
    ASSERT_EQ(KVOpenRawDataFile(path.c_str()), 1);
    KVPreCalculateRawFile(1);
    const int last = KVRawDataPlayGetTotalFrames() - 1;
    ASSERT_GT(last, 600);
    float before[255];
    ASSERT_EQ(KVGetSensorReceivingStatus(0, before), KV_BONE_COUNT);
    EXPECT_EQ(before[0], 0.0f);  // nothing played yet
    struct Case {
        float speed, whole;
    };
    for (const Case& c : {Case{1.0f, 1.0f}, Case{2.0f, 2.0f}}) {
        SCOPED_TRACE(c.speed);
        KVRawDataPlaySetPlayingPosition(0);
        {
            std::lock_guard<std::mutex> lk(log.m);
            log.frames.clear();
        }
        KVRawDataPlaySetSpeed(c.speed);
        KVRawDataPlayStart();
        waitPaused(log, last);
        float r[255];
        ASSERT_EQ(KVGetSensorReceivingStatus(0, r), KV_BONE_COUNT);
        for (const Bind& b : fullBody())
            EXPECT_NEAR(r[b.bone], b.bone == 10 ? c.whole / 2 : c.whole, 0.05 * c.whole) << b.bone;
        EXPECT_EQ(r[21], 0.0f);
        EXPECT_EQ(r[30], 0.0f);  // no sensor
    }
    KVTestSetPlayerClock(nullptr, nullptr, nullptr);
}

TEST_F(KvRaw, CallbacksControlThePlayerFromInside) {
    std::vector<std::vector<uint8_t>> live;
    const std::string path = record(0, 100, live);
    ASSERT_EQ(KVOpenRawDataFile(path.c_str()), 1);
    std::atomic<int> done{0};
    std::thread::id player;
    log.hook = [&](int f) {
        player = std::this_thread::get_id();
        if (f == 10) {
            KVRawDataPlayPause();
            KVRawDataPlaySetPlayingPosition(50);  // paused seek from the player thread
            KVZeroOutPosition(0);
            KVStopExportBvhData(0);
            KVRawDataPlayStart();
            done++;
        }
    };
    KVRawDataPlaySetSpeed(FLT_MAX);
    KVRawDataPlayStart();
    waitPaused(log, 199);
    EXPECT_EQ(done.load(), 1);
    EXPECT_NE(player, std::this_thread::get_id());
    std::lock_guard<std::mutex> lk(log.m);
    // after the restart at 50 it runs on to the end
    auto it = std::find(log.frames.begin(), log.frames.end(), 10);
    ASSERT_NE(it, log.frames.end());
    EXPECT_EQ(*(it + 1), 50);
}

TEST_F(KvRaw, RawFileInfo) {
    const int a0 = KVCreateAvatar(), a1 = KVCreateAvatar();
    KVSetAvatarName(a0, "Alice");
    KVSetAvatarName(a1, "Bob");
    KVBindSensor(a0, 0, 1);
    KVBindSensor(a1, 0, 2);
    KVSetSensorAcceleratorType(a1, 0, 1);
    KVSetSensorCombinationMode(a1, 1);
    const std::string path = KVExportRawData();
    ASSERT_FALSE(path.empty());
    pushInstants(a0, 0, 30, {{0, 1}});
    pushInstants(a1, 0, 30, {{0, 2}});
    KVStopExportRawData();
    const KVRawFileInfo* info = KVGetRawFileInfo(path.c_str());
    ASSERT_NE(info, nullptr);
    // the record is packed: fields are read by value
    EXPECT_EQ(int32_t{info->characterCount}, 2);
    EXPECT_EQ(int32_t{info->frequency}, 120);
    EXPECT_EQ(int32_t{info->sensorType}, 1);
    EXPECT_EQ(int32_t{info->totalFrames}, 60);
    // the header is 36 bytes and the pointer sits at offset 36
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(info);
    const KVRawFileCharacter* ptr;
    std::memcpy(&ptr, raw + 36, sizeof ptr);
    const KVRawFileCharacter* member = info->characters;
    ASSERT_NE(ptr, nullptr);
    EXPECT_EQ(ptr, member);
    EXPECT_STREQ(ptr[0].name, "Alice");
    EXPECT_STREQ(ptr[1].name, "Bob");
    EXPECT_EQ(ptr[1].combinationMode, 1);
    EXPECT_NE(ptr[0].bound[0], 0);
    EXPECT_EQ(ptr[0].bound[1], 0);
    EXPECT_EQ(ptr[1].accelCode[0], 1);
    const std::string bogus = dir + "/bogus.raw";
    writeFile(bogus, std::vector<uint8_t>(100, 'x'), 100);
    EXPECT_EQ(KVGetRawFileInfo(bogus.c_str()), nullptr);
    EXPECT_EQ(KVOpenRawDataFile(bogus.c_str()), 0);
    EXPECT_EQ(KVGetRawFileInfo((dir + "/missing.raw").c_str()), nullptr);
    // a newer major version is refused
    auto bytes = readFile(path);
    bytes[4] = 2;
    const std::string newer = dir + "/newer.raw";
    writeFile(newer, bytes, bytes.size());
    EXPECT_EQ(KVGetRawFileInfo(newer.c_str()), nullptr);
    EXPECT_EQ(KVOpenRawDataFile(newer.c_str()), 0);
}

TEST_F(KvRaw, RecordingTwiceIsByteIdentical) {
    KVTestSetWallClock(1767225600000000LL);  // fixed clock
    std::vector<std::vector<uint8_t>> live;
    const std::string p1 = record(0, 40, live);
    while (KVGetAvatarCount() > 0) KVRemoveAvatar(0);
    const std::string p2 = record(0, 40, live);
    KVTestSetWallClock(0);
    EXPECT_NE(p1, p2);
    EXPECT_EQ(readFile(p1), readFile(p2));
}

TEST_F(KvRaw, EveryPushIsInTheFile) {
    const int a = makeFullBody();
    const std::string path = KVExportRawData();
    ASSERT_FALSE(path.empty());
    std::vector<uint8_t> block;
    for (int n = 0; n < 240; ++n) {
        const auto f = instantFrames(n);
        block.insert(block.end(), f.begin(), f.end());
    }
    KVPushDataForAvatar(a, block.data(), static_cast<int>(block.size()));
    KVStopExportRawData();
    const auto file = readFile(path);
    EXPECT_NE(std::search(file.begin(), file.end(), block.begin(), block.end()), file.end());
    const KVRawFileInfo* info = KVGetRawFileInfo(path.c_str());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(int32_t{info->totalFrames}, 480);
    // size goal: the file stays close to the pushed bytes
    EXPECT_LT(static_cast<double>(file.size()), 1.12 * block.size() + 40000);
}

// A conversion pushes a capture in 64 KiB pieces as fast as it can, each piece a chunk of
// its own and far more bytes than wake the writer or hold a push back; pieces of a megabyte
// that hold no frame (cheap to push, slow to write) put the writer behind, so that pushes
// wait for it: every piece reaches the file, in order, and no push is left waiting.
TEST_F(KvRaw, PiecesPushedFasterThanTheDiskAllReachTheFile)
{
    const int a = makeFullBody();
    const std::string path = KVExportRawData();
    ASSERT_FALSE(path.empty());
    std::vector<uint8_t> piece, first, last;
    int instants = 0;
    size_t pushed = 0;
    for (int pieces = 1; pieces <= 128; ++pieces) {
        piece.clear();
        while (piece.size() < (64u << 10)) {
            const auto f = instantFrames(instants++);
            piece.insert(piece.end(), f.begin(), f.end());
        }
        ASSERT_EQ(KVPushDataForAvatar(a, piece.data(), static_cast<int>(piece.size())), 1);
        if (first.empty())
            first = piece;
        pushed += piece.size();
        for (int k = 0; pieces % 32 == 0 && k < 8; ++k) {
            const std::vector<uint8_t> filler(1u << 20, uint8_t(0x20 + pieces / 32 + k));
            ASSERT_EQ(KVPushDataForAvatar(a, filler.data(), static_cast<int>(filler.size())), 1);
            pushed += filler.size();
        }
    }
    last = piece;
    KVStopExportRawData();
    const auto file = readFile(path);
    const auto at1 = std::search(file.begin(), file.end(), first.begin(), first.end());
    const auto atN = std::search(file.begin(), file.end(), last.begin(), last.end());
    EXPECT_NE(at1, file.end());
    EXPECT_NE(atN, file.end());
    EXPECT_LT(at1, atN);
    const KVRawFileInfo* info = KVGetRawFileInfo(path.c_str());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(int32_t{info->totalFrames}, 2 * instants);
    EXPECT_GE(file.size(), pushed);
}

// Packets as the file format describes them, read without the library: each packet's
// time in ms since the recording's start, its CRC-8 (polynomial 0x07, start 0xA5) checked.
struct FilePacket {
    int64_t ms;
    bool crcOk;
};
std::vector<FilePacket> filePackets(const std::vector<uint8_t>& f) {
    auto crc8 = [](const uint8_t* p, size_t n) {
        uint8_t c = 0xA5;
        for (size_t i = 0; i < n; ++i) {
            c ^= p[i];
            for (int k = 0; k < 8; ++k) c = static_cast<uint8_t>(c & 0x80 ? (c << 1) ^ 0x07 : c << 1);
        }
        return c;
    };
    std::vector<FilePacket> out;
    int64_t ms = 0;
    for (size_t at = 16; at + 8 <= f.size();) {
        uint32_t len;
        std::memcpy(&len, f.data() + at + 4, 4);
        const size_t body = at + 8, end = std::min(f.size(), body + len);
        if (std::memcmp(f.data() + at, "PKTS", 4) == 0)
            for (size_t p = body; p < end;) {
                size_t h = 2, n = f[p + 1];
                if (n == 0xFF) {
                    uint32_t l;
                    std::memcpy(&l, f.data() + p + 2, 4);
                    n = l;
                    h += 4;
                }
                uint64_t dt = 0;
                for (int shift = 0;; shift += 7) {
                    dt |= static_cast<uint64_t>(f[p + h] & 0x7F) << shift;
                    if (!(f[p + h++] & 0x80)) break;
                }
                ms += static_cast<int64_t>(dt);
                out.push_back({ms, crc8(f.data() + p, h + n) == f[p + h + n]});
                p += h + n + 1;
            }
        at = body + len + (len & 1);
    }
    return out;
}

TEST_F(KvRaw, PacketTimesFollowTheWallClockAndEveryPacketChecks) {
    const int a = makeFullBody();
    const std::string path = KVExportRawData();
    ASSERT_FALSE(path.empty());
    using Clock = std::chrono::steady_clock;
    std::vector<std::pair<Clock::time_point, Clock::time_point>> pushed;
    for (int n = 0; n < 600; ++n) {
        const auto t0 = Clock::now();
        pushInstants(a, n, 1);
        pushed.push_back({t0, Clock::now()});
        // bursts and gaps, more than a second in all
        if (n % 100 == 99) usleep(250000);
    }
    KVStopExportRawData();
    const std::vector<FilePacket> packets = filePackets(readFile(path));
    ASSERT_EQ(packets.size(), pushed.size());
    auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    for (size_t k = 0; k < packets.size(); ++k) {
        EXPECT_TRUE(packets[k].crcOk) << k;
        // against the first packet: within the pushes' own spans, a millisecond of rounding and
        // less than half a frame at 120 Hz (on a virtual machine a preempted clock read shifts
        // the counter's anchor by a fraction of a millisecond)
        const double inFile = static_cast<double>(packets[k].ms - packets[0].ms);
        EXPECT_GE(inFile, ms(pushed[k].first - pushed[0].second) - 4.0) << k;
        EXPECT_LE(inFile, ms(pushed[k].second - pushed[0].first) + 4.0) << k;
    }
}

// The thread-sanitizer tree looks for races, not format cases: it walks a sample of the offsets
// that the other trees walk one by one.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KVRAW_TEST_SPARSE 1
#endif
#endif
#ifdef KVRAW_TEST_SPARSE
constexpr size_t kRawOffsetStride = 13;
#else
constexpr size_t kRawOffsetStride = 1;
#endif

TEST_F(KvRaw, TruncatedAtEveryOffsetPlaysItsCompleteSteps) {
    const std::vector<Bind> two = {{0, 1}, {18, 0x48}};
    std::vector<std::vector<uint8_t>> live;
    const std::string path = record(0, 150, live, two);
    const auto full = replayAll(path);
    ASSERT_EQ(full.size(), 300u);
    KVCloseRawDataFile();
    const auto bytes = readFile(path);
    const std::string cut = dir + "/cut.raw";
    int lastTotal = 0;
    for (size_t n = 16; n <= bytes.size(); n = n == bytes.size() ? n + 1 : std::min(n + kRawOffsetStride, bytes.size())) {
        writeFile(cut, bytes, n);
        // every offset: the file information counts the complete steps
        const KVRawFileInfo* info = KVGetRawFileInfo(cut.c_str());
        if (!info) {
            ASSERT_EQ(lastTotal, 0) << "a longer prefix stopped opening at " << n;
            continue;
        }
        const int total = info->totalFrames;
        ASSERT_GE(total, lastTotal) << n;
        ASSERT_LE(total, 300) << n;
        lastTotal = total;
        if (n % (61 * kRawOffsetStride) >= kRawOffsetStride && n != bytes.size()) continue;
        // a sample of offsets: it opens, counts the same and plays the same frames
        ASSERT_EQ(KVOpenRawDataFile(cut.c_str()), 1) << n;
        ASSERT_EQ(KVRawDataPlayGetTotalFrames(), total) << n;
        if (total > 0) {
            const size_t s0 = sink.size();
            KVRawDataPlaySetPlayingPosition(total - 1);
            ASSERT_EQ(sink.size(), s0 + 1);
            std::lock_guard<std::mutex> lk(sink.m);
            ASSERT_EQ(sink.frames.back(), full[static_cast<size_t>(total - 1)]) << n;
        }
        KVCloseRawDataFile();
    }
    EXPECT_EQ(lastTotal, 300);
}

TEST_F(KvRaw, FlippedByteLosesAtMostTheDamagedRecord) {
    const auto bytes = twoSensorTake();
    const std::string bad = dir + "/flip.raw";
    const size_t packets = chunkAt(bytes, "PKTS");
    ASSERT_LT(packets, bytes.size());
    for (size_t at = 16; at < bytes.size(); at += 29 * kRawOffsetStride) {
        auto copy = bytes;
        copy[at] ^= 0x5A;
        writeFile(bad, copy, copy.size());
        if (KVOpenRawDataFile(bad.c_str()) != 1) continue;  // header records damaged
        const int total = KVRawDataPlayGetTotalFrames();
        EXPECT_LE(total, 300) << at;
        // inside the packet stream one damaged packet costs at most its instant
        if (at >= packets + 8) {
            EXPECT_GE(total, 296) << at;
        }
        KVRawDataPlaySetPlayingPosition(total / 2);
        KVCloseRawDataFile();
    }
}

// A file that goes on past the take (extended with a hole or with zeros, or damaged after
// it) opens with the take's frames; the tail is skipped and the user is told.
TEST_F(KvRaw, AnEmptyOrDamagedTailIsSkippedAndTold)
{
    const auto bytes = twoSensorTake();
    const size_t end = chunkAt(bytes, "END ");
    ASSERT_EQ(end + 12, bytes.size()) << "the end record is the file's last";
    // the same take cut inside its packets (no end record), and cut before its end record
    // with three bytes of a damaged chunk head after it
    const std::vector<uint8_t> torn(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() * 3 / 4));
    std::vector<uint8_t> damaged(bytes.begin(), bytes.begin() + static_cast<long>(end));
    damaged.insert(damaged.end(), {0x01, 0x02, 0x03});
    std::vector<uint8_t> garbage(4096);
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<uint8_t>(i * 131 + 7);
    const struct {
        const char* name;
        std::vector<uint8_t> head;
        std::vector<uint8_t> after;  // written after the head
        off_t holeTo;  // then the file is extended to this size (0: not)
    } cases[] = {
        {"a finished take and a hole of 256 MiB", bytes, {}, off_t(256) << 20},
        {"a finished take and zeros", bytes, std::vector<uint8_t>(300000, 0), 0},
        {"a finished take and other bytes", bytes, garbage, 0},
        {"a torn take, zeros and a hole", torn, std::vector<uint8_t>(300000, 0), off_t(256) << 20},
        {"a damaged chunk head and a hole", damaged, {}, off_t(256) << 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // the take without what follows it: what the padded file must play
        const std::string plain = dir + "/plain.raw";
        writeFile(plain, c.head, c.head.size());
        ASSERT_EQ(KVOpenRawDataFile(plain.c_str()), 1);
        const int frames = KVRawDataPlayGetTotalFrames();
        const std::string plainWarnings = KVGetRawFileWarnings();
        KVCloseRawDataFile();
        ASSERT_GT(frames, 0);

        const std::string padded = dir + "/padded.raw";
        std::vector<uint8_t> all = c.head;
        all.insert(all.end(), c.after.begin(), c.after.end());
        writeFile(padded, all, all.size());
        if (c.holeTo) {
            ASSERT_EQ(::truncate(padded.c_str(), c.holeTo), 0);
        }
        std::string warnings;
        ASSERT_NO_FATAL_FAILURE(playsTheTakeBeforeItsTail(padded, frames, warnings));
        EXPECT_NE(warnings.find("were skipped"), std::string::npos) << warnings;
        EXPECT_EQ(warnings.find("were skipped"), warnings.rfind("were skipped")) << "told once";
        EXPECT_EQ(plainWarnings.find("were skipped"), std::string::npos) << plainWarnings;
    }
}

// A take that ended without its end record (a crash, a copy made while recording), after
// which the file holds random bytes: it opens with the take's frames, and the user is told
// how many bytes were left out. Lengths of 0xFF (a 32-bit length follows) are frequent here.
TEST_F(KvRaw, ARandomTailAfterAnUnfinishedTakeIsSkippedAndTold)
{
    const auto bytes = twoSensorTake();
    const size_t end = chunkAt(bytes, "END ");
    ASSERT_LT(end, bytes.size());
    const std::vector<uint8_t> unfinished(bytes.begin(), bytes.begin() + static_cast<long>(end));
    const std::string plain = dir + "/unfinished.raw";
    writeFile(plain, unfinished, unfinished.size());
    ASSERT_EQ(KVOpenRawDataFile(plain.c_str()), 1);
    const int frames = KVRawDataPlayGetTotalFrames();
    KVCloseRawDataFile();
    ASSERT_GT(frames, 0);

    std::mt19937 gen(79);
    const struct {
        const char* name;
        size_t tail;
        int ffEvery;  // every so many bytes is 0xFF (0: none made on purpose)
    } cases[] = {
        {"4 MiB of random bytes", size_t(4) << 20, 0},
        {"2 MiB of random bytes, a long length at every 16th", size_t(2) << 20, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> all = unfinished;
        for (size_t i = 0; i < c.tail; ++i)
            all.push_back(c.ffEvery && i % c.ffEvery == 0 ? 0xFF : static_cast<uint8_t>(gen()));
        const std::string damaged = dir + "/damaged.raw";
        writeFile(damaged, all, all.size());
        std::string warnings;
        ASSERT_NO_FATAL_FAILURE(playsTheTakeBeforeItsTail(damaged, frames, warnings));
        EXPECT_NE(warnings.find("recording: " + std::to_string(c.tail) + " bytes"), std::string::npos) << warnings;
        EXPECT_NE(warnings.find("were skipped"), std::string::npos) << warnings;
    }
}

TEST_F(KvRaw, KilledWriterLeavesAFileThatOpens) {
    const std::string marker = dir + "/path.txt";
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        KVLibInit(nullptr);
        KVSetDataFolders(dir.c_str(), dir.c_str());
        const int a = KVCreateAvatar();
        for (const Bind& b : fullBody()) KVBindSensor(a, b.bone, b.sensor);
        const std::string p = KVExportRawData();
        for (int n = 0;; ++n) {
            pushInstants(a, n, 1);
            // enough instants for several closed chunks: then the parent may kill
            if (n == 100) writeFile(marker, std::vector<uint8_t>(p.begin(), p.end()), p.size());
            if (n % 50 == 0) usleep(1000);
        }
    }
    for (int i = 0; i < 3000 && readFile(marker).empty(); ++i) usleep(10000);
    {
        // Kill only once the writer has put packets on disk; a loaded machine may take a while.
        const auto m = readFile(marker);
        const std::string written(m.begin(), m.end());
        for (int i = 0; i < 1000 && readFile(written).size() < 16384; ++i) usleep(10000);
    }
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    const auto p = readFile(marker);
    const std::string path(p.begin(), p.end());
    ASSERT_FALSE(path.empty());
    ASSERT_EQ(KVOpenRawDataFile(path.c_str()), 1);
    EXPECT_GT(KVRawDataPlayGetTotalFrames(), 0);
    const KVRawFileInfo* info = KVGetRawFileInfo(path.c_str());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(int32_t{info->totalFrames}, KVRawDataPlayGetTotalFrames());
}

// A take's file that shrinks while it is open (a drive gone, a sync tool, a copy written over
// it) is read as far as it is whole: no read past its new end ends the program, and the user
// is told it changed.
TEST_F(KvRaw, ATakeCutWhileOpenIsToldAndReadAsFarAsItIsWhole)
{
    std::vector<std::vector<uint8_t>> live;
    const std::string recorded = record(0, 600, live);
    const auto bytes = readFile(recorded);
    ASSERT_GT(bytes.size(), size_t(64) << 10) << "pages past the cut to read";
    ASSERT_EQ(KVOpenRawDataFile(recorded.c_str()), 1);
    const int frames = KVRawDataPlayGetTotalFrames();
    KVCloseRawDataFile();
    ASSERT_GT(frames, 0);
    const struct {
        const char* name;
        off_t cutTo;
        bool precalculated;  // the cut comes after the frames were counted
    } cases[] = {
        {"cut to 16 bytes before the frames are counted", 16, false},
        {"cut to 16 bytes, then the last frame shown", 16, true},
        {"cut to a quarter before the frames are counted", off_t(bytes.size() / 4), false},
        {"cut to a quarter, then the last frame shown", off_t(bytes.size() / 4), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/cut.raw";
        writeFile(path, bytes, bytes.size());
        ASSERT_EQ(KVOpenRawDataFile(path.c_str()), 1);
        if (c.precalculated) {
            ASSERT_EQ(KVRawDataPlayGetTotalFrames(), frames);
            KVRawDataPlaySetPlayingPosition(0);
        }
        ASSERT_EQ(::truncate(path.c_str(), c.cutTo), 0);
        KVRawDataPlaySetPlayingPosition(frames - 1);
        EXPECT_LE(KVRawDataPlayGetTotalFrames(), frames);
        const std::string warnings = KVGetRawFileWarnings();
        EXPECT_NE(warnings.find("the file changed while it was open"), std::string::npos) << warnings;
        KVRawDataPlaySetSpeed(FLT_MAX);
        KVRawDataPlayStart();
        KVCloseRawDataFile();
        EXPECT_EQ(KVGetRawFileInfo(path.c_str()) == nullptr, c.cutTo < 64) << "a cut take reads as what is left";
    }
}

namespace {

void put32(std::vector<uint8_t>& v, size_t at, uint32_t x)
{
    std::memcpy(v.data() + at, &x, 4);
}

// Bytes of damage made to cost: `packets` among them check, and every other byte is damage.
struct Stretch {
    std::vector<uint8_t> bytes;
    size_t packets = 0;
};

// A packet that checks, of one empty device frame (0xFD 0xFE), then a head of 7 bytes whose
// 32-bit length claims all that follows it, `pairs` times, and a last packet.
Stretch chainOfClaims(size_t pairs)
{
    Stretch s;
    const size_t n = 13 * pairs + 6;
    s.bytes.resize(n);
    damagegen::chainOfClaims(s.bytes.data(), 0, n, n);
    s.packets = pairs + 1;
    return s;
}

// Regions of `region` bytes with a head every 8 bytes aimed at the one 0xFE at the region's
// end, none of them checking.
Stretch headsAimedFar(size_t regions, size_t region)
{
    Stretch s;
    s.bytes.resize(regions * region);
    for (size_t r = 0; r < regions; ++r)
        damagegen::headsAimedFar(s.bytes.data() + r * region, region);
    return s;
}

Stretch everyByte(size_t n, uint8_t value)
{
    Stretch s;
    s.bytes.assign(n, value);
    return s;
}

// Random bytes with no 0xFE, the byte frames end with: no packet among them checks.
Stretch randomBytes(size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    Stretch s;
    s.bytes.resize(n);
    damagegen::randomWithoutFE(gen, s.bytes.data(), n);
    s.bytes[0] = 0x01;  // no chunk head
    return s;
}

// The chunks of a recording: where each starts.
std::vector<size_t> chunkStarts(const std::vector<uint8_t>& f)
{
    std::vector<size_t> at;
    for (size_t p = 16; p + 8 <= f.size();) {
        at.push_back(p);
        uint32_t len;
        std::memcpy(&len, f.data() + p + 4, 4);
        p += 8 + len + (len & 1);
    }
    return at;
}

}  // namespace

// Damage shaped to cost far more than its bytes (heads that claim what follows them, heads
// aimed at one far 0xFE, bytes that all look like frames' starts) opens with the take's
// frames and the damaged bytes counted, as a tail and as the content of a chunk that looks
// whole in a take that has its end record.
TEST_F(KvRaw, CraftedDamageOpensWithTheTakesFramesAndItsBytesCounted)
{
    const auto bytes = twoSensorTake();
    const size_t end = chunkAt(bytes, "END ");
    ASSERT_EQ(end + 12, bytes.size());
    ASSERT_EQ(KVOpenRawDataFile(writeTo("plain.raw", bytes).c_str()), 1);
    const int frames = KVRawDataPlayGetTotalFrames();
    KVCloseRawDataFile();
    ASSERT_GT(frames, 0);
    const struct {
        const char* name;
        Stretch s;
        bool inChunk;  // inside a PKTS chunk, the end record after it
    } cases[] = {
        {"a chain of packets and heads claiming the rest", chainOfClaims(40000), false},
        {"the chain inside a chunk", chainOfClaims(40000), true},
        {"heads every 8 bytes aimed at a 0xFE 1 MiB away", headsAimedFar(2, size_t(1) << 20), false},
        {"those heads inside a chunk", headsAimedFar(1, size_t(1) << 20), true},
        {"every byte 0xFD", everyByte(size_t(2) << 20, 0xFD), false},
        {"random bytes", randomBytes(size_t(2) << 20, 86), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> all(bytes.begin(), bytes.begin() + static_cast<long>(end));
        if (c.inChunk) {
            ASSERT_EQ(c.s.bytes.size() % 2, 0u);
            const uint8_t head[8] = {'P', 'K', 'T', 'S'};
            all.insert(all.end(), head, head + 8);
            put32(all, all.size() - 4, static_cast<uint32_t>(c.s.bytes.size()));
        }
        all.insert(all.end(), c.s.bytes.begin(), c.s.bytes.end());
        if (c.inChunk)
            all.insert(all.end(), bytes.begin() + static_cast<long>(end), bytes.end());
        std::string warnings;
        ASSERT_NO_FATAL_FAILURE(playsTheTakeBeforeItsTail(writeTo("crafted.raw", all), frames, warnings));
        if (c.inChunk) {
            EXPECT_EQ(warnings, "") << "a take that looks whole";
            continue;
        }
        const size_t skipped = c.s.bytes.size() - 6 * c.s.packets;
        EXPECT_NE(warnings.find("recording: " + std::to_string(skipped) + " bytes"), std::string::npos) << warnings;
    }
}

// A take damaged in its middle, or just before its end record, keeps every chunk after the
// damage, whatever known chunk ids the damage holds by chance or by craft (one in every 8
// bytes) and whatever length follows them.
TEST_F(KvRaw, AChunkIdMetInsideDamageKeepsTheChunksAfterIt)
{
    std::vector<std::vector<uint8_t>> live;
    const auto bytes = readFile(record(0, 600, live));
    ASSERT_EQ(KVOpenRawDataFile(writeTo("plain.raw", bytes).c_str()), 1);
    const int frames = KVRawDataPlayGetTotalFrames();
    KVCloseRawDataFile();
    const std::vector<size_t> starts = chunkStarts(bytes);
    size_t middle = 0;  // a PKTS chunk with as many after it as before it
    for (size_t i = starts.size() / 2; i < starts.size() && middle == 0; ++i)
        if (std::memcmp(bytes.data() + starts[i], "PKTS", 4) == 0)
            middle = starts[i];
    ASSERT_GT(middle, 0u);
    ASSERT_GT(bytes.size() - middle, size_t(64) << 10) << "chunks after the damage to claim";
    constexpr size_t kDamage = 256u << 10;
    const size_t endRecord = chunkAt(bytes, "END ");
    const struct {
        const char* name;
        char id[5];
        uint32_t len;
        size_t at;  // in the damage
        size_t crafted;  // bytes from `at` of CALI heads, one every 8 bytes, claiming `len` bytes
        bool beforeEnd;  // the damage is just before the end record, not in the middle
    } cases[] = {
        {"no id", "", 0, 0, 0, false},
        {"a CALI whose length lands in the chunks after the damage", "CALI", 57339, kDamage - 20000, 0, false},
        {"a PARM whose length is past the end", "PARM", 3360000000u, kDamage / 2, 0, false},
        {"a PKTS whose length lands in the chunks after the damage", "PKTS", 57340, kDamage - 20000, 0, false},
        {"an END whose length lands in the chunks after the damage", "END ", 40000, kDamage - 20000, 0, false},
        {"a CALI every 8 bytes claiming 32 KiB", "", 32764, 8, kDamage - 8, false},
        {"CALIs every 8 bytes claiming the next ones, then the end record", "", 32764, 8, kDamage - 8, true},
        {"no id, then the end record", "", 0, 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Stretch damage = randomBytes(kDamage, 85);
        if (c.id[0]) {
            std::memcpy(damage.bytes.data() + c.at, c.id, 4);
            put32(damage.bytes, c.at + 4, c.len);
        }
        if (c.crafted > 0)
            damagegen::recordHeadsEvery8(damage.bytes.data() + c.at, c.crafted, c.len);
        const size_t cut = c.beforeEnd ? endRecord : middle;
        std::vector<uint8_t> all(bytes.begin(), bytes.begin() + static_cast<long>(cut));
        all.insert(all.end(), damage.bytes.begin(), damage.bytes.end());
        all.insert(all.end(), bytes.begin() + static_cast<long>(cut), bytes.end());
        const std::string path = writeTo("damaged.raw", all);
        ASSERT_EQ(KVOpenRawDataFile(path.c_str()), 1);
        EXPECT_EQ(KVRawDataPlayGetTotalFrames(), frames);
        const std::string warnings = KVGetRawFileWarnings();
        EXPECT_EQ(warnings.find("end record is missing"), std::string::npos) << warnings;
        EXPECT_NE(warnings.find("recording: " + std::to_string(kDamage) + " bytes"), std::string::npos) << warnings;
        KVCloseRawDataFile();
    }
}

// Walks told to stop (the program is ending) end the opening and the summary of a take, with
// a reason; told to go on, the same take opens whole.
TEST_F(KvRaw, StoppedWalksEndTheOpeningOfATake)
{
    const auto bytes = twoSensorTake();
    const size_t end = chunkAt(bytes, "END ");
    std::vector<uint8_t> all(bytes.begin(), bytes.begin() + static_cast<long>(end));
    const Stretch tail = randomBytes(size_t(1) << 20, 87);
    all.insert(all.end(), tail.bytes.begin(), tail.bytes.end());
    const std::string path = writeTo("damaged.raw", all);
    KVStopRawFileWalks(1);
    EXPECT_EQ(KVGetRawFileInfo(path.c_str()), nullptr);
    EXPECT_EQ(KVOpenRawDataFile(path.c_str()), 0);
    const std::string why = KVGetLastErrorMessage();
    KVStopRawFileWalks(0);
    EXPECT_EQ(why, "the opening was stopped: " + path);
    ASSERT_EQ(KVOpenRawDataFile(path.c_str()), 1);
    EXPECT_GT(KVRawDataPlayGetTotalFrames(), 0);
    KVCloseRawDataFile();
}
