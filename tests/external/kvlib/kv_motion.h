#pragma once
// A small scripted motion pushed as device frames, and helpers around recordings.
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "common/bonenames/bonenames.h"
#include "kv_test_util.h"

namespace kvt {

// Global bone rotations of instant n: arms swing, trunk turns slowly.
inline std::map<int, Qd> scriptPose(int n) {
    const double t = n / 60.0;
    const Qd turn = aa(0, 1, 0, 20 * std::sin(t * 0.7));
    std::map<int, Qd> pose;
    for (const Bind& b : fullBody()) pose[b.bone] = turn;
    const Qd la = mul(turn, aa(0, 0, 1, -40 + 30 * std::sin(t * 2)));
    const Qd ra = mul(turn, aa(0, 0, 1, 40 - 30 * std::sin(t * 3)));
    for (int b : {12, 13, 14}) pose[b] = la;
    for (int b : {8, 9, 10}) pose[b] = ra;
    pose[2] = mul(turn, aa(1, 0, 0, 20 * std::sin(t)));
    return pose;
}

// The frames of one instant for the given bindings.
inline std::vector<uint8_t> instantFrames(int n, const std::vector<Bind>& binds = fullBody()) {
    const auto pose = scriptPose(n);
    std::vector<uint8_t> buf;
    for (const Bind& b : binds) {
        auto it = pose.find(b.bone);
        WireSample s[2];
        s[0].q = sensorFor(b.bone, it == pose.end() ? Qd{} : it->second);
        const auto pose2 = scriptPose(n + 1);
        auto it2 = pose2.find(b.bone);
        s[1].q = sensorFor(b.bone, it2 == pose2.end() ? Qd{} : it2->second);
        s[0].acc[2] = s[1].acc[2] = 1.0;
        s[0].gyro[0] = n % 50;
        uint8_t f[37];
        packFrame(f, static_cast<uint8_t>(n), b.sensor, s);
        buf.insert(buf.end(), f, f + 37);
    }
    return buf;
}

inline void pushInstants(int avatar, int from, int count, const std::vector<Bind>& binds = fullBody()) {
    for (int n = from; n < from + count; ++n) {
        const auto buf = instantFrames(n, binds);
        KVPushDataForAvatar(avatar, buf.data(), static_cast<int>(buf.size()));
    }
}

inline std::string tempDir() {
    char tmpl[] = "/tmp/kvlib-test-XXXXXX";
    const char* d = mkdtemp(tmpl);
    return d ? d : "/tmp";
}

inline std::vector<uint8_t> readFile(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& p, const std::vector<uint8_t>& d, size_t n) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(d.data()), static_cast<std::streamsize>(n));
}

// A chunk of a "KVRW" recording: id, payload offset and length.
struct Chunk {
    std::string id;
    size_t at = 0, len = 0;
};

// The chunks of a recording, read from their heads, up to the first that does not fit.
inline std::vector<Chunk> chunksOf(const std::vector<uint8_t>& f)
{
    std::vector<Chunk> out;
    size_t at = 16;
    while (at + 8 <= f.size()) {
        uint32_t len;
        std::memcpy(&len, f.data() + at + 4, 4);
        if (len > f.size() - at - 8)
            break;
        out.push_back({std::string(reinterpret_cast<const char*>(f.data() + at), 4), at + 8, len});
        at += 8 + len + (len & 1);
    }
    return out;
}

// Progress collector for playback.
struct PlayLog {
    std::mutex m;
    std::condition_variable cv;
    std::vector<int> frames;
    int total = 0;
    std::function<void(int)> hook;
    static void onProgress(void* user, int frame, int total) {
        auto* l = static_cast<PlayLog*>(user);
        if (l->hook) l->hook(frame);
        std::lock_guard<std::mutex> lk(l->m);
        l->frames.push_back(frame);
        l->total = total;
        l->cv.notify_all();
    }
    bool waitFor(int frame, int seconds = 60) {
        std::unique_lock<std::mutex> lk(m);
        return cv.wait_for(lk, std::chrono::seconds(seconds), [&] {
            return !frames.empty() && frames.back() == frame;
        });
    }
    size_t size() {
        std::lock_guard<std::mutex> lk(m);
        return frames.size();
    }
};

// Waits until the player stopped moving (paused itself).
inline void waitPaused(PlayLog& log, int lastFrame) {
    ASSERT_TRUE(log.waitFor(lastFrame));
    for (int i = 0; i < 100; ++i) {
        const size_t n = log.size();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (log.size() == n) break;
    }
}

// A session whose data folders are a temporary folder of its own, removed at the end, with
// the BVH broadcast on and its frames collected in `sink`.
class KvFolderFixture : public KvFixture
{
protected:
    void SetUp() override
    {
        KvFixture::SetUp();
        dir = tempDir();
        KVSetDataFolders(dir.c_str(), dir.c_str());
        KVRegisterBvhDataBoardcastHandle(&FrameSink::onFrame, &sink);
        KVEnableBvhDataBoardcast(1);
    }
    void TearDown() override
    {
        KVRegisterBvhDataBoardcastHandle(nullptr, nullptr);
        KvFixture::TearDown();
        std::string cmd = "rm -rf " + dir;
        (void)std::system(cmd.c_str());
    }
    std::string dir;
    FrameSink sink;
};

// The same, with the playback's progress collected in `log`.
class KvPlayFixture : public KvFolderFixture
{
protected:
    void SetUp() override
    {
        KvFolderFixture::SetUp();
        KVRegisterRawDataPlayingProgressHandle(&PlayLog::onProgress, &log);
    }
    void TearDown() override
    {
        KVRegisterRawDataPlayingProgressHandle(nullptr, nullptr);
        KvFolderFixture::TearDown();
    }
    PlayLog log;
};

}  // namespace kvt
