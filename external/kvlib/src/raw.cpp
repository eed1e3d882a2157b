// Raw recordings: the writer thread, the reader, pre-calculation and the player thread.
#include "external/kvlib/src/raw.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sched.h>
#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>

#include "external/kvlib/src/bytes.h"
#include "zucore/comm/internal/crc8.h"

namespace kvlib {

// Packets carry a CRC-8 that starts from a non-zero value, so runs of zeros never check.
constexpr uint8_t kPacketCrcStart = 0xA5;

// ---- helpers -------------------------------------------------------------------------

uint32_t rawCrc32(const uint8_t* p, size_t n, uint32_t crc) {
    static uint32_t table[256];
    static const bool built = [] {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
        return true;
    }();
    (void)built;
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

namespace {
std::atomic<bool> gRawWalksStopped{false};
}  // namespace

bool rawWalksStopped()
{
    return gRawWalksStopped.load(std::memory_order_relaxed);
}

int64_t wallClockMicros() {
    Lib& L = lib();
    if (L.wallClockUs) return L.wallClockUs;
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

namespace {

void rawPutChunk(std::vector<uint8_t>& out, const char* id, const uint8_t* p, size_t n, bool crc) {
    const uint32_t len = static_cast<uint32_t>(n + (crc ? 4 : 0));
    out.insert(out.end(), id, id + 4);
    const uint8_t* l = reinterpret_cast<const uint8_t*>(&len);
    out.insert(out.end(), l, l + 4);
    out.insert(out.end(), p, p + n);
    if (crc) {
        const uint32_t c = rawCrc32(p, n);
        const uint8_t* cp = reinterpret_cast<const uint8_t*>(&c);
        out.insert(out.end(), cp, cp + 4);
    }
    if (len & 1) out.push_back(0);
}

void rawCharRecord(const Avatar& a, uint8_t rec[kCharLen]) {
    KVRawFileCharacter c;
    std::memset(&c, 0, sizeof c);
    std::strncpy(c.name, a.name.c_str(), 31);
    c.combinationMode = a.combination;
    std::memcpy(c.frontDirection, a.calib.faceDirection, sizeof c.frontDirection);
    std::memcpy(c.dimensions, a.dims, sizeof c.dimensions);
    for (int b = 0; b < kBones; ++b) {
        c.bound[b] = a.sensorOf[b] != 0 || (b >= 160 && b <= 164 && a.props[b - 160].sensor);
        c.accelCode[b] = a.accelCode[b];
    }
    std::memcpy(rec, &c, kCharLen);
}

void rawInfo(Lib& L, uint8_t info[kInfoLen], int totalFrames, int hz, int chars) {
    std::memset(info, 0, kInfoLen);
    const std::time_t t = static_cast<std::time_t>(wallClockMicros() / 1000000);
    std::tm tm{};
    gmtime_r(&t, &tm);
    info[1] = static_cast<uint8_t>(tm.tm_sec);
    info[2] = static_cast<uint8_t>(tm.tm_min);
    info[3] = static_cast<uint8_t>(tm.tm_hour);
    info[4] = static_cast<uint8_t>(tm.tm_mday);
    info[5] = static_cast<uint8_t>(tm.tm_mon + 1);
    const uint16_t year = static_cast<uint16_t>(tm.tm_year + 1900);
    std::memcpy(info + 6, &year, 2);
    for (int i = 0; i < 4; ++i) {
        const uint16_t part = static_cast<uint16_t>(L.version >> (16 * i));
        std::memcpy(info + 8 + 2 * i, &part, 2);
    }
    const int32_t vals[5] = {L.suitType, hz, totalFrames, hz > 0 ? totalFrames / hz : 0, chars};
    std::memcpy(info + 16, vals, sizeof vals);
}

const char* const kIds[] = {"INFO", "CHAR", "BIND", "CALI", "PARM", "STAT", "PKTS", "EVNT", "END "};

bool rawKnownId(const uint8_t* id)
{
    for (const char* k : kIds)
        if (std::memcmp(id, k, 4) == 0) return true;
    return false;
}

bool rawPrintableId(const uint8_t* id) {
    for (int i = 0; i < 4; ++i)
        if (id[i] < 0x20 || id[i] > 0x7E) return false;
    return true;
}

// Parses one packet at p (n bytes available); 0 when incomplete or damaged. A packet that
// claims more than `most` bytes, or (with `framed`) whose payload is not whole device frames,
// is refused before its CRC-8 is summed.
size_t rawPacketAt(const uint8_t* p, size_t n, StreamItem& it, bool* incomplete, bool check = true,
    size_t most = SIZE_MAX, bool framed = false)
{
    *incomplete = false;
    if (n < 4) {
        *incomplete = true;
        return 0;
    }
    size_t at = 0;
    const int avatar = p[at++];
    size_t len = p[at++];
    if (len == 0xFF) {
        if (n < at + 4) {
            *incomplete = true;
            return 0;
        }
        uint32_t l;
        std::memcpy(&l, p + at, 4);
        at += 4;
        len = l;
    }
    for (int k = 0;; ++k) {  // time delta
        if (at >= n) {
            *incomplete = true;
            return 0;
        }
        if (k > 9) return 0;
        if (!(p[at++] & 0x80)) break;
    }
    if (len > n - at || n - at - len < 1) {
        *incomplete = true;
        return 0;
    }
    if (len > most || (framed && (len < 2 || p[at] != 0xFD || p[at + len - 1] != 0xFE)))
        return 0;
    if (check && zucore::comm::crc8(p, at + len, kPacketCrcStart) != p[at + len]) return 0;
    it.event = false;
    it.avatar = avatar;
    it.p = p + at;
    it.n = len;
    return at + len + 1;
}

}  // namespace

// ---- writer ------------------------------------------------------------------------

namespace {
// Closed chunks wait for the writer thread, which writes what has queued up every
// kWriteEvery, or at once when kWakeAt chunks wait. It writes a chunk a system call and
// gives the CPU back between them (larger writes cost no less): on a busy machine pushes
// at capture pace never wait behind a long write, and no push pays for waking the writer.
// Each wake-up of the writer disturbs the pushing and delivering threads' hand-overs far
// more than its writes cost (at W's real pace, waking every 10 ms made the library's CPU
// time a quarter larger), so at capture pace it wakes twice a second; full-speed pushes
// fill kWakeAt chunks sooner.
constexpr auto kWriteEvery = std::chrono::milliseconds(500);
constexpr size_t kWakeAt = 96;
constexpr size_t kChunkHead = 8;
// a PKTS chunk closes at 256 packets or this many bytes
constexpr size_t kPacketChunkBytes = 1u << 16;
// Buffers for closed chunks, made and touched when the recording starts, so that pushes
// neither allocate nor fault pages in: 256 packets of a 37-byte frame take about 11 KB.
constexpr size_t kBufferBytes = 16u << 10;
constexpr size_t kBuffers = kWakeAt * 2;
// A push of a whole piece of a capture (a conversion pushes 64 KiB at a time) is a packet
// and a chunk of its own, so the writer is woken by the bytes that wait as well: as many
// as kWakeAt chunks of kBufferBytes. At capture pace that is more than a second of eight
// actors, so the writer still wakes twice a second.
constexpr size_t kWakeAtBytes = kWakeAt * kBufferBytes;
// Pushes faster than the disk (a conversion) wait for the writer once this many bytes
// wait: the memory the recording takes has a bound however long it is (what waits and
// the batch being written, twice this at most), and a push at capture pace only ever
// waits for a disk seconds behind.
constexpr size_t kMostWaitingBytes = 2 * kWakeAtBytes;

// Fills in the CRC-8 of every packet of a closed PKTS chunk (the writer thread does this,
// not the push).
void packetCrcs(uint8_t* chunk, size_t n) {
    uint32_t len;
    std::memcpy(&len, chunk + 4, 4);
    uint8_t* p = chunk + kChunkHead;
    const uint8_t* const end = chunk + std::min<size_t>(n, kChunkHead + len);
    StreamItem it;
    bool incomplete;
    while (const size_t used = rawPacketAt(p, static_cast<size_t>(end - p), it, &incomplete, false)) {
        p[used - 1] = zucore::comm::crc8(p, used - 1, kPacketCrcStart);
        p += used;
    }
}
}  // namespace

Recorder::~Recorder() {
    if (th_.joinable()) {
        {
            std::lock_guard<std::mutex> lk(qm_);
            stop_ = true;
        }
        qcv_.notify_all();
        roomCv_.notify_all();
        th_.join();
    }
    if (fd_ >= 0) ::close(fd_);
}

// False with the system's error number when not all of it was written (a full disk).
bool Recorder::writeAll(const uint8_t* p, size_t n, int* error)
{
    while (n > 0) {
        const ssize_t w = ::write(fd_, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            *error = w < 0 ? errno : EIO;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

bool Recorder::start(Lib& L, const std::string& path) {
    // a document like any other: the user's umask decides who may read it
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0) return false;
    path_ = path;
    lib_ = &L;
    std::vector<uint8_t> head;
    uint8_t h[kRawHeaderLen] = {};
    std::memcpy(h, kRawMagic, 4);
    std::memcpy(h + 4, &kRawMajor, 2);
    std::memcpy(h + 6, &kRawMinor, 2);
    head.insert(head.end(), h, h + kRawHeaderLen);
    uint8_t info[kInfoLen];
    const int hz = L.avatars.empty() ? 120 : L.avatars[0]->hz;
    rawInfo(L, info, 0, hz, static_cast<int>(L.avatars.size()));
    infoAt_ = static_cast<off_t>(head.size() + kChunkHead);
    std::memcpy(infoHead_, info, sizeof infoHead_);
    std::memcpy(infoStart_, info, sizeof infoStart_);
    rawPutChunk(head, "INFO", info, kInfoLen, true);
    startSteps.clear();
    for (size_t i = 0; i < L.avatars.size(); ++i) {
        const Avatar& a = *L.avatars[i];
        std::vector<uint8_t> p;
        ByteWriter w(p);
        w.put(static_cast<int32_t>(i));
        const size_t base = p.size();
        p.resize(base + kCharLen);
        rawCharRecord(a, p.data() + base);
        rawPutChunk(head, "CHAR", p.data(), p.size(), true);
        auto chunk = [&](const char* id, auto&& fill) {
            std::vector<uint8_t> q;
            ByteWriter wq(q);
            wq.put(static_cast<int32_t>(i));
            fill(q);
            rawPutChunk(head, id, q.data(), q.size(), true);
        };
        chunk("BIND", [&](std::vector<uint8_t>& q) { saveBinding(a, q); });
        chunk("CALI", [&](std::vector<uint8_t>& q) {
            ByteWriter wq(q);
            wq.put(a.calib);
            wq.raw(a.dims, sizeof a.dims);
            wq.put(a.heading);
        });
        chunk("PARM", [&](std::vector<uint8_t>& q) { saveParams(a, q); });
        chunk("STAT", [&](std::vector<uint8_t>& q) { saveDynamic(a, q); });
        startSteps.push_back(a.stepIndex);
    }
    int error = 0;
    if (!writeAll(head.data(), head.size(), &error)) {
        ::close(fd_);
        fd_ = -1;
        ::unlink(path.c_str());
        errno = error;
        return false;
    }
    marks_.reserve(17);
    marks_.push_back({static_cast<off_t>(head.size()), 0});
    lastMs_ = wallClockMicros() / 1000;
    q_.reserve(kBuffers * 2);
    spare_.resize(kBuffers);
    for (Chunk& c : spare_) c.b.resize(kBufferBytes);
    cur_ = spare();
    cur_.n = kChunkHead;
    th_ = std::thread([this] { loop(); });
    return true;
}

Recorder::Chunk Recorder::spare() {
    Chunk c;
    {
        std::lock_guard<std::mutex> lk(qm_);
        if (!spare_.empty()) {
            c = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    if (c.b.size() < kBufferBytes) c.b.resize(kBufferBytes);  // the disk lags: one buffer more
    c.n = 0;
    c.packets = false;
    return c;
}

// Wall-clock milliseconds for packet times. Reading the wall clock costs about as much as
// the rest of recording a packet, so where there is a time stamp counter it stands in,
// scaled by the wall clock's own pace and re-anchored to it every tenth of a second. A wall clock set
// for tests is used as it is.
int64_t Recorder::clockMs() {
#if defined(__x86_64__) || defined(__i386__)
    if (lib().wallClockUs != 0) return wallClockMicros() / 1000;
    const uint64_t t = __rdtsc();
    if (usPerTick_ > 0 && t - tsc0_ < span_)
        return (us0_ + static_cast<int64_t>(static_cast<double>(t - tsc0_) * usPerTick_)) / 1000;
    // An anchor pairs a counter value with the wall clock read between two counter reads
    // close together; a thread descheduled between them would skew every later time.
    constexpr uint64_t kPairTicks = 20000;  // a few microseconds
    int64_t us = 0;
    uint64_t mid = 0;
    for (int tries = 0; tries < 4 && mid == 0; ++tries) {
        const uint64_t a = __rdtsc();
        us = wallClockMicros();
        const uint64_t b = __rdtsc();
        if (b >= a && b - a < kPairTicks) mid = a + (b - a) / 2;
    }
    if (mid == 0) return us / 1000;  // no clean pair now: the wall clock alone, anchors kept
    if (calTsc_ == 0 || mid <= calTsc_ || us < calUs_) {
        calTsc_ = mid;
        calUs_ = us;
    } else if (us - calUs_ >= 100000) {  // the pace from at least 100 ms
        usPerTick_ = static_cast<double>(us - calUs_) / static_cast<double>(mid - calTsc_);
        span_ = static_cast<uint64_t>(1e5 / usPerTick_);
        calTsc_ = mid;
        calUs_ = us;
    }
    tsc0_ = mid;
    us0_ = us;
    return us / 1000;
#else
    return wallClockMicros() / 1000;
#endif
}

void Recorder::packet(int avatar, const uint8_t* data, size_t len) {
    if (failed_.load(std::memory_order_relaxed))
        return;  // the take ended at a failed write
    // chunks close after a fixed amount of packets, so a recording made twice from the
    // same pushes is the same file, and a killed writer loses at most one open chunk; a
    // full chunk closes when the next packet comes, once the frames its packets make are
    // counted
    if (curPackets_ >= 256 || cur_.n - kChunkHead >= kPacketChunkBytes)
        flushPackets();
    const int64_t nowMs = clockMs();
    uint8_t head[1 + 5 + 10];  // avatar, length, time (LEB128 of up to 64 bits)
    size_t h = 0;
    head[h++] = static_cast<uint8_t>(avatar);
    if (len < 255) {
        head[h++] = static_cast<uint8_t>(len);
    } else {
        const uint32_t l = static_cast<uint32_t>(std::min<size_t>(len, 0xFFFFFFFFu));
        head[h++] = 0xFF;
        std::memcpy(head + h, &l, 4);
        h += 4;
    }
    uint64_t dt = nowMs > lastMs_ ? static_cast<uint64_t>(nowMs - lastMs_) : 0;
    lastMs_ = std::max(lastMs_, nowMs);
    do {
        uint8_t b = dt & 0x7F;
        dt >>= 7;
        if (dt) b |= 0x80;
        head[h++] = b;
    } while (dt);
    const size_t need = h + len + 1;
    // room for the packet and the chunk's padding byte
    if (cur_.n + need + 1 > cur_.b.size()) cur_.b.resize(std::max(cur_.n + need + 1, 2 * cur_.b.size()));
    uint8_t* p = cur_.b.data() + cur_.n;
    std::memcpy(p, head, h);
    std::memcpy(p + h, data, len);
    cur_.n += need;  // the CRC-8 is filled in by the writer thread
    ++curPackets_;
}

int Recorder::framesSoFar() const
{
    int frames = 0;
    for (size_t i = 0; i < lib_->avatars.size() && i < startSteps.size(); ++i)
        frames = std::max<int>(frames, static_cast<int>(lib_->avatars[i]->stepIndex - startSteps[i]));
    return frames;
}

void Recorder::flushPackets() {
    framesNow_ = framesSoFar();
    if (cur_.n <= kChunkHead) return;
    const uint32_t len = static_cast<uint32_t>(cur_.n - kChunkHead);
    std::memcpy(cur_.b.data(), "PKTS", 4);
    std::memcpy(cur_.b.data() + 4, &len, 4);
    if (len & 1) cur_.b[cur_.n++] = 0;
    cur_.packets = true;
    cur_.frames = framesNow_;
    queue(std::move(cur_));
    cur_ = spare();
    cur_.n = kChunkHead;
    curPackets_ = 0;
}

void Recorder::event(int avatar, int type, const std::vector<uint8_t>& payload) {
    flushPackets();
    std::vector<uint8_t> p;
    ByteWriter w(p);
    w.put(static_cast<int32_t>(avatar));
    w.put(static_cast<int32_t>(type));
    w.raw(payload.data(), payload.size());
    queueChunk("EVNT", p.data(), p.size(), true);
}

void Recorder::queueChunk(const char* id, const uint8_t* p, size_t n, bool crc) {
    std::vector<uint8_t> c;
    rawPutChunk(c, id, p, n, crc);
    Chunk k;
    k.n = c.size();
    k.b = std::move(c);
    k.frames = framesNow_;
    queue(std::move(k));
}

void Recorder::queue(Chunk&& c) {
    const size_t n = c.n;
    bool wake;
    {
        std::unique_lock<std::mutex> lk(qm_);
        // the writer is awake (woken on the way here) or writing: it takes what waits soon
        if (qBytes_ >= kMostWaitingBytes)
            roomCv_.wait(lk, [&] { return stop_ || qBytes_ < kMostWaitingBytes; });
        const bool wasDue = q_.size() >= kWakeAt || qBytes_ >= kWakeAtBytes;
        q_.push_back(std::move(c));
        qBytes_ += n;
        wake = !wasDue && (q_.size() >= kWakeAt || qBytes_ >= kWakeAtBytes);
    }
    if (wake) qcv_.notify_all();
}

void Recorder::loop() {
    std::vector<Chunk> batch;
    std::unique_lock<std::mutex> lk(qm_);
    for (;;) {
        if (!stop_ && q_.size() < kWakeAt && qBytes_ < kWakeAtBytes)
            qcv_.wait_for(lk, kWriteEvery, [&] { return stop_ || q_.size() >= kWakeAt || qBytes_ >= kWakeAtBytes; });
        const bool last = stop_;
        batch.swap(q_);
        qBytes_ = 0;
        lk.unlock();
        roomCv_.notify_all();  // a push waiting for room goes on while this batch is written
        for (size_t i = 0; i < batch.size() && !failed_; ++i) {
            if (i > 0) sched_yield();
            if (batch[i].packets) packetCrcs(batch[i].b.data(), batch[i].n);
            int error = 0;
            if (!writeAll(batch[i].b.data(), batch[i].n, &error)) {
                failed(error);
                break;
            }
            if (marks_.size() >= 16)
                marks_.erase(marks_.begin() + 1);  // the head's end stays
            marks_.push_back({marks_.back().end + static_cast<off_t>(batch[i].n), batch[i].frames});
        }
        lk.lock();
        for (Chunk& c : batch)  // events' own buffers and what a lagging disk needed go
            if (spare_.size() < kBuffers && c.b.size() >= kBufferBytes && c.b.size() <= 2 * kPacketChunkBytes)
                spare_.push_back(std::move(c));
        batch.clear();
        if (last && q_.empty()) return;
    }
}

void Recorder::finish(Lib& L) {
    int frames = 0, hz = 120, chars = 0;
    {
        CountedLock sl(L.m);
        flushPackets();
        for (size_t i = 0; i < L.avatars.size() && i < startSteps.size(); ++i)
            frames = std::max<int>(frames, static_cast<int>(L.avatars[i]->stepIndex - startSteps[i]));
        if (!L.avatars.empty()) hz = L.avatars[0]->hz;
        chars = static_cast<int>(startSteps.size());
    }
    queueChunk("END ", nullptr, 0, true);
    {
        std::lock_guard<std::mutex> lk(qm_);
        stop_ = true;
    }
    qcv_.notify_all();
    roomCv_.notify_all();
    if (th_.joinable()) th_.join();
    if (failed_) {  // what was kept was closed when the write failed
        ::close(fd_);
        fd_ = -1;
        return;
    }
    uint8_t info[kInfoLen + 4];
    {
        CountedLock sl(L.m);
        rawInfo(L, info, frames, hz, chars);
    }
    std::memcpy(info, infoHead_, sizeof infoHead_);  // the creation time stays
    const uint32_t c = rawCrc32(info, kInfoLen);
    std::memcpy(info + kInfoLen, &c, 4);
    ssize_t w;
    do w = ::pwrite(fd_, info, sizeof info, infoAt_);
    while (w < 0 && errno == EINTR);
    int error = w == static_cast<ssize_t>(sizeof info) ? 0 : w < 0 ? errno : EIO;
    if (::fsync(fd_) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        failed_ = true;
        setFault(error, false, {marks_.back().end, frames});
    }
    ::close(fd_);
    fd_ = -1;
}

// Back to the end of chunk `m`, then the end record and the header's count of frames; false
// with the system's error number when that cannot be written.
bool Recorder::closeAt(const Mark& m, int* error)
{
    if (::ftruncate(fd_, m.end) != 0 || ::lseek(fd_, m.end, SEEK_SET) != m.end) {
        *error = errno;
        return false;
    }
    std::vector<uint8_t> end;
    rawPutChunk(end, "END ", nullptr, 0, true);
    if (!writeAll(end.data(), end.size(), error)) {
        (void)::ftruncate(fd_, m.end);  // no torn end record after the last whole chunk
        return false;
    }
    uint8_t info[kInfoLen + 4];
    std::memcpy(info, infoStart_, kInfoLen);
    int32_t hz;
    std::memcpy(&hz, info + 20, 4);
    const int32_t counts[2] = {m.frames, hz > 0 ? m.frames / hz : 0};
    std::memcpy(info + 24, counts, sizeof counts);
    const uint32_t c = rawCrc32(info, kInfoLen);
    std::memcpy(info + kInfoLen, &c, 4);
    ssize_t w;
    do
        w = ::pwrite(fd_, info, sizeof info, infoAt_);
    while (w < 0 && errno == EINTR);
    if (w != static_cast<ssize_t>(sizeof info)) {
        *error = w < 0 ? errno : EIO;
        return false;
    }
    if (::fsync(fd_) != 0) {
        *error = errno;
        return false;
    }
    return true;
}

// The first failed write ends the take: what was written up to the last whole chunk is
// closed so that it opens as a take, and whoever asked is told.
void Recorder::failed(int error)
{
    failed_ = true;
    Mark kept = marks_.back();
    int closeError = 0;
    bool closed = closeAt(kept, &closeError);
    if (!closed && (closeError == ENOSPC || closeError == EDQUOT || closeError == EFBIG)) {
        // No room for the twelve bytes of the end record: the newest chunks are given back,
        // at least two pages of them, so that it fits.
        constexpr off_t kRoom = 8192;
        size_t i = marks_.size() - 1;
        while (i > 0 && kept.end - marks_[i].end < kRoom)
            --i;
        if (marks_[i].end < kept.end) {
            kept = marks_[i];
            closed = closeAt(kept, &closeError);
        }
    }
    setFault(error, closed, kept);
    lib_->reg.invoke(kSlotRawFault, [](void* fn, void* user) { reinterpret_cast<KVNoticeCallback>(fn)(user); });
}

void Recorder::setFault(int error, bool closed, const Mark& kept)
{
    std::lock_guard<std::mutex> lk(faultM_);
    if (fault_.failed)
        return;  // the first failure is the one told
    fault_.failed = 1;
    fault_.error = error;
    fault_.closed = closed ? 1 : 0;
    fault_.frames = kept.frames;
    std::memcpy(&fault_.frequency, infoStart_ + 20, 4);
    struct stat st;
    fault_.bytes = ::fstat(fd_, &st) == 0 ? static_cast<int64_t>(st.st_size) : static_cast<int64_t>(kept.end);
    char text[sizeof fault_.reason];
    const char* reason = strerror_r(error, text, sizeof text);
    std::snprintf(fault_.reason, sizeof fault_.reason, "%s", reason);
}

KVRawExportFault Recorder::fault() const
{
    std::lock_guard<std::mutex> lk(faultM_);
    return fault_;
}

// ---- reader ------------------------------------------------------------------------

namespace {

// Reads [at, at + n) of the file; false when it cannot.
bool readAt(int fd, uint8_t* p, size_t n, size_t at)
{
    while (n > 0) {
        const ssize_t r = ::pread(fd, p, n, static_cast<off_t>(at));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        p += r;
        at += static_cast<size_t>(r);
        n -= static_cast<size_t>(r);
    }
    return true;
}

// The next place at or after `at` (before `end`) that may hold bytes other than zero: holes
// of a sparse file are passed over without reading them.
size_t nextData(int fd, size_t at, size_t end)
{
    const off_t d = ::lseek(fd, static_cast<off_t>(at), SEEK_DATA);
    if (d < 0)
        return errno == ENXIO ? end : at;  // ENXIO: a hole up to the end
    return std::min(end, std::max(at, static_cast<size_t>(d)));
}

// The end of the last byte other than zero in b[0, n); 0 when all are zero.
size_t lastNonZeroEnd(const uint8_t* b, size_t n)
{
    while (n >= 8) {
        uint64_t w;
        std::memcpy(&w, b + n - 8, 8);
        if (w != 0)
            break;
        n -= 8;
    }
    while (n > 0 && b[n - 1] == 0)
        --n;
    return n;
}

// The first place in [at, end) of the mapping, looked through for one block of at most 1 MiB
// (holes passed over without reading them), where a known chunk id begins with a whole chunk
// head (8 bytes) before `end`; `end` when there is none in the block. `*searched` is where the
// block ended: no id begins in [at, *searched) but the one returned. `*content` is raised to
// the end of the last byte other than zero before what it returns.
struct RawIdSearch {
    size_t block = 4096;  // to look through next, grown from 4 KiB: the next id is usually close
    size_t dataTo = 0;  // the file holds data, no hole, up to here
};
size_t rawFindId(int fd, const uint8_t* map, size_t at, size_t end, size_t* content, size_t* searched, RawIdSearch& s)
{
    constexpr size_t kMostBlock = 1u << 20;
    static const std::array<bool, 256> inId = [] {
        std::array<bool, 256> t{};
        for (const char* k : kIds)
            for (int j = 0; j < 4; ++j)
                t[static_cast<uint8_t>(k[j])] = true;
        return t;
    }();
    if (at >= s.dataTo) {  // a hole is passed over
        at = nextData(fd, at, end);
        const off_t h = at < end ? ::lseek(fd, static_cast<off_t>(at), SEEK_HOLE) : -1;
        s.dataTo = h < 0 ? end : std::max(at + 1, static_cast<size_t>(h));
    }
    *searched = end;
    if (at >= end)
        return end;
    // up to the hole, and the 7 bytes of a head that begins before it
    const size_t n = std::min({s.block, end - at, s.dataTo + 8 - at});
    s.block = std::min(kMostBlock, s.block * 2);
    const uint8_t* b = map + at;
    // ids wholly in this block; one starting in its last 7 bytes is looked at again from
    // the next block's start
    for (size_t i = 0; i + 8 <= n;) {
        uint64_t w;
        std::memcpy(&w, b + i, 8);
        if (w == 0) {  // no id starts in a word of zeros (ids hold no zero byte)
            i += 8;
            continue;
        }
        // an id starting in b[i, i + 4) holds b[i + 3]: a byte that is in no id rules out
        // four places at once
        if (!inId[b[i + 3]]) {
            i += 4;
            continue;
        }
        const uint8_t c = b[i];
        if ((c == 'P' || c == 'E' || c == 'I' || c == 'C' || c == 'B' || c == 'S') && rawKnownId(b + i)) {
            if (const size_t k = lastNonZeroEnd(b, i))
                *content = std::max(*content, at + k);
            *searched = at + i;
            return at + i;
        }
        ++i;
    }
    if (const size_t k = lastNonZeroEnd(b, n))
        *content = std::max(*content, at + k);
    *searched = (n < 8 || at + n >= end) ? at + n : at + n - 7;
    return end;
}

// The end of the last byte other than zero in [from, end) of the file, looked for from the
// end (holes passed over), so that only the zeros a stretch ends with are read, and the block
// that ends them: `from` when there is none.
size_t rawContentEnd(int fd, size_t from, size_t end)
{
    // the file's stretches of data in [from, end): a file that is not sparse has one
    std::vector<std::pair<size_t, size_t>> data;
    for (size_t at = from; at < end;) {
        const off_t d = ::lseek(fd, static_cast<off_t>(at), SEEK_DATA);
        if (d < 0) {
            if (errno != ENXIO)  // holes not known here: all of it is read
                data.emplace_back(at, end);
            break;
        }
        if (static_cast<size_t>(d) >= end)
            break;
        const off_t h = ::lseek(fd, d, SEEK_HOLE);
        const size_t e = h < 0 ? end : std::min(end, std::max(static_cast<size_t>(h), static_cast<size_t>(d) + 1));
        data.emplace_back(static_cast<size_t>(d), e);
        at = e;
    }
    constexpr size_t kBlock = 64u << 10;
    static thread_local std::vector<uint8_t> buf;
    buf.resize(kBlock);
    for (auto r = data.rbegin(); r != data.rend(); ++r)
        for (size_t e = r->second; e > r->first;) {
            if (rawWalksStopped())
                return e;  // the opening ends without it
            const size_t n = std::min(kBlock, e - r->first);
            if (!readAt(fd, buf.data(), n, e - n))
                return e;  // what cannot be read is kept, and found damaged as it is walked
            if (const size_t k = lastNonZeroEnd(buf.data(), n))
                return e - n + k;
            e -= n;
        }
    return from;
}

// The longest packet believed among damaged bytes. A push the program records is a device
// frame, or a piece of a card capture of about 64 KiB that ends with a frame; a longer length
// read among damaged bytes is damage itself, and summing what it claims at every byte would
// make the walk of a damaged stretch cost the square of its length.
constexpr size_t kMostResyncPacket = 1u << 20;

// One packet at `at` of chunk `c`, parsed as a walk of the stream does: while resynchronising
// after damage only a packet of whole device frames, of a length the program records, is
// believed.
size_t rawChunkPacket(const uint8_t* data, const RawChunk& c, size_t at, bool resync, bool check, StreamItem& it)
{
    bool incomplete;
    return rawPacketAt(
        data + c.at + at, c.len - at, it, &incomplete, check, resync ? kMostResyncPacket : SIZE_MAX, resync);
}

// The CRC-8 is linear: with Q(i) the state after the bytes [o, i) summed from 0, the CRC of
// [s, e) from `start` is Z^(e-s)(start ^ Q(s)) ^ Q(e), where Z is a step over a zero byte.
// Z^n is applied as three look-ups, of Z to the powers of n's three 7-bit digits (tables of
// 96 KiB in all, which stay in the cache); a longer n (never a packet's) in steps of the longest.
struct RawCrcSteps {
    static constexpr int kDigit = 7, kDigits = 3;
    static constexpr size_t kBase = size_t(1) << kDigit;
    uint8_t pow[kDigits][kBase][256];
    RawCrcSteps()
    {
        uint8_t step[256];  // Z^(kBase^d) for the digit d being built
        for (int x = 0; x < 256; ++x)
            step[x] = zucore::comm::kCrc8Table[x];
        for (int d = 0; d < kDigits; ++d) {
            for (int x = 0; x < 256; ++x)
                pow[d][0][x] = static_cast<uint8_t>(x);
            for (size_t k = 1; k < kBase; ++k)
                for (int x = 0; x < 256; ++x)
                    pow[d][k][x] = step[pow[d][k - 1][x]];
            uint8_t next[256];
            for (int x = 0; x < 256; ++x)
                next[x] = step[pow[d][kBase - 1][x]];
            std::memcpy(step, next, sizeof step);
        }
    }
    // Z^n for n < kBase^kDigits
    uint8_t digits(uint8_t x, size_t n) const
    {
        x = pow[0][n & (kBase - 1)][x];
        x = pow[1][(n >> kDigit) & (kBase - 1)][x];
        return pow[2][(n >> 2 * kDigit) & (kBase - 1)][x];
    }
    uint8_t over(uint8_t x, size_t n) const
    {
        constexpr size_t kMost = (size_t(1) << kDigits * kDigit) - 1;
        for (; n > kMost; n -= kMost)  // longer than any packet
            x = digits(x, kMost);
        return digits(x, n);
    }
};

const RawCrcSteps& rawCrcSteps()
{
    static const RawCrcSteps steps;
    return steps;
}

// Gives back the mapping's pages wholly in [from, to): read through once, a long damaged
// stretch would otherwise stay resident as long as the take is open. What is read again later
// is read from the file again (the mapping is never written).
void rawRelease(const uint8_t* from, const uint8_t* to)
{
    static const uintptr_t page = [] {
        const long p = ::sysconf(_SC_PAGESIZE);
        return p > 0 ? static_cast<uintptr_t>(p) : uintptr_t(4096);
    }();
    const uintptr_t a = (reinterpret_cast<uintptr_t>(from) + page - 1) / page * page;
    const uintptr_t b = reinterpret_cast<uintptr_t>(to) / page * page;
    if (b > a)
        (void)::madvise(reinterpret_cast<void*>(a), b - a, MADV_DONTNEED);
}

// Finds the packets among damaged bytes. Only a packet of whole device frames, of a length
// the program records, is believed there; a packet carries frames, whose first byte is 0xFD,
// after a head of 3 to 16 bytes (avatar, length, time), so only places that many bytes before
// a 0xFD are looked at, and random bytes pass at about the pace of a search for that byte.
// Each place's CRC-8 comes from the states of a single sum over the bytes, kept for a window
// longer than any packet believed: a byte is summed once however many heads claim it.
class RawScan {
public:
    // The first place in [from, until) of base[0, len) where such a packet checks, with its
    // length in `*used`; `until` when there is none. `serial` names the bytes: a later call on
    // the same bytes goes on from the sums made so far.
    size_t next(
        uint64_t serial, const uint8_t* base, size_t len, size_t from, size_t until, size_t* used, StreamItem& it);

private:
    static constexpr size_t kLeastHead = 3, kMostHead = 16;
    static constexpr size_t kWindow = size_t(2) << 20;  // > kMostResyncPacket + kMostHead + 2
    // The walk gives back the pages it has left this far behind, as it goes.
    static constexpr size_t kReleaseEvery = size_t(16) << 20, kBehind = size_t(4) << 20;
    void sweepTo(size_t e);
    uint64_t serial_ = 0;
    size_t released_ = 0;  // the pages before it are given back
    const uint8_t* base_ = nullptr;
    size_t len_ = 0;
    size_t origin_ = 0, swept_ = 0;  // Q(i) is known for i in [origin_, swept_], the last kWindow
    size_t nextStart_ = 0;  // the first 0xFD at or after the last place looked for one
    size_t lookedFrom_ = SIZE_MAX;
    size_t highFrom_ = SIZE_MAX, highTo_ = SIZE_MAX;  // base[highFrom_, highTo_) have the top bit set
    size_t noneFrom_ = 0, noneTo_ = 0;  // base[noneFrom_, noneTo_) holds no 0xFD
    std::vector<uint8_t> q_;
};

void RawScan::sweepTo(size_t e)
{
    const uint8_t* t = zucore::comm::kCrc8Table;
    uint8_t st = q_[swept_ & (kWindow - 1)];
    for (size_t i = swept_; i < e; ++i) {
        st = t[st ^ base_[i]];
        q_[(i + 1) & (kWindow - 1)] = st;
    }
    swept_ = std::max(swept_, e);
}

size_t RawScan::next(
    uint64_t serial, const uint8_t* base, size_t len, size_t from, size_t until, size_t* used, StreamItem& it)
{
    if (q_.empty())
        q_.resize(kWindow);
    const bool same = serial == serial_ && base == base_;
    if (same && len != len_) {
        // the same bytes, known to reach further (or less far): the sums hold, the places of
        // 0xFD are looked for again
        len_ = len;
        lookedFrom_ = SIZE_MAX;
    }
    if (!same) {  // other bytes: nothing known of them
        serial_ = serial;
        base_ = base;
        len_ = len;
        highFrom_ = highTo_ = SIZE_MAX;
        noneFrom_ = noneTo_ = 0;
    }
    if (!same || from < origin_ || from > swept_ || swept_ - from >= kWindow - kMostResyncPacket - kMostHead - 2) {
        released_ = same ? std::min(released_, from) : from;
        origin_ = swept_ = from;
        q_[from & (kWindow - 1)] = 0;
        lookedFrom_ = SIZE_MAX;
    }
    until = std::min(until, len);
    size_t at = from;
    while (at < until) {
        if (at >= released_ + kReleaseEvery + kBehind) {
            rawRelease(base + released_, base + at - kBehind);
            released_ = at - kBehind;
            if (rawWalksStopped())
                return until;
        }
        if (lookedFrom_ == SIZE_MAX || lookedFrom_ > at + kLeastHead ||
            (nextStart_ < at + kLeastHead && nextStart_ < len)) {
            if (at + kLeastHead < len && base[at + kLeastHead] == 0xFD) {
                // found without a search (where 0xFD is every other byte, a call a byte would
                // cost more than all the rest)
                lookedFrom_ = nextStart_ = at + kLeastHead;
            } else {
                // searched a step at a time, so that the pages behind are given back, and not
                // again where it found none before
                const size_t look = std::min(len, at + kLeastHead);
                const size_t most = std::min(len, look + kReleaseEvery);
                const bool inNone = look >= noneFrom_ && look <= noneTo_;
                const size_t start = inNone ? std::min(noneTo_, most) : look;
                const void* fd = start < most ? std::memchr(base + start, 0xFD, most - start) : nullptr;
                const size_t none = fd ? static_cast<size_t>(static_cast<const uint8_t*>(fd) - base) : most;
                if (inNone) {
                    noneTo_ = std::max(noneTo_, none);
                } else {
                    noneFrom_ = look;
                    noneTo_ = none;
                }
                if (!fd && most < len) {  // no place before this one's head can be a packet
                    lookedFrom_ = SIZE_MAX;
                    at = std::max(at, most - kMostHead);
                    continue;
                }
                nextStart_ = fd ? static_cast<size_t>(static_cast<const uint8_t*>(fd) - base) : len;
                lookedFrom_ = look;
            }
        }
        if (nextStart_ >= len)
            return until;
        at = std::max(at, nextStart_ - std::min(nextStart_, kMostHead));
        if (at >= until)
            return until;
        if (at > swept_) {  // no sum over bytes that no place looked at needs
            origin_ = swept_ = at;
            q_[at & (kWindow - 1)] = 0;
        }
        // where this place's head would put the payload; no 0xFD there, no packet
        const uint8_t* p = base + at;
        const size_t room = std::min(len - at, kMostHead + 1);
        size_t h = room > 1 && p[1] == 0xFF ? 6 : 2;
        // the time's bytes: all but its last have the top bit set. A run of such bytes is
        // looked through once for all the places whose time lies in it.
        const size_t x = at + h, lim = at + room;
        size_t y = x >= highFrom_ && x <= highTo_ ? highTo_ : x;
        if (y == x)
            highFrom_ = x;
        while (y < lim && (base[y] & 0x80))
            ++y;
        highTo_ = y;
        h = std::max(h, y - at);
        bool incomplete;
        size_t n = 0;
        if (h + 1 < room && p[h + 1] == 0xFD)
            n = rawPacketAt(p, len - at, it, &incomplete, false, kMostResyncPacket, true);
        if (n != 0) {
            const size_t e = at + n - 1;  // the CRC-8's byte
            if (e > swept_)
                sweepTo(e);
            const uint8_t qs = q_[at & (kWindow - 1)];
            const uint8_t qe = q_[e & (kWindow - 1)];
            if ((rawCrcSteps().over(kPacketCrcStart ^ qs, e - at) ^ qe) == base[e]) {
                *used = n;
                return at;
            }
        }
        ++at;
    }
    return until;
}

RawScan& rawThreadScan()
{
    static thread_local RawScan scan;
    return scan;
}

std::atomic<uint64_t> gRawSerial{0};

// A damaged stretch (a chunk whose head is damaged, or the torn last chunk) is walked once,
// as a replay walks it, and kept as the runs of packets that check: no later pass looks at
// its damaged bytes again. The bytes left out are added to `*skipped`, except a packet cut
// off by the end of the stretch (where a take was cut short), which is no damage. A torn
// chunk is read as packets up to its first damage (`whole`); after it, and in a stretch
// that starts with a damaged head, only what RawScan believes is taken.
//
// A stretch after a damaged head is walked while the search for the chunk that ends it goes
// on ahead (walk), each byte read from the file once by the two together: the places whose
// packets lie wholly in what is known to be the stretch are walked as it grows.
class RawSplit {
public:
    RawSplit(uint64_t serial, const uint8_t* data, size_t from, bool whole, std::vector<RawChunk>& out, size_t* skipped)
        : serial_(serial), data_(data), from_(from), whole_(whole), out_(out), firstOut_(out.size()), skipped_(skipped)
    {
    }
    // The places before `until` (of the file), where [from, known) is the stretch's for
    // certain. Only after a damaged head.
    void walk(size_t until, size_t known)
    {
        if (whole_ || known < from_ + kReach || until <= from_)
            return;
        step(std::min(until, known - kReach) - from_, known - from_);
    }
    // The stretch is [from, end): the rest is walked.
    void finish(size_t end)
    {
        const size_t len = std::max(end, from_) - from_;
        step(len, len);
        endRun();
        if (cutFrom_ != SIZE_MAX && cutFrom_ < len) {
            // a packet cut off by the end may start there, after a packet that checks
            const uint8_t* p = data_ + from_ + cutFrom_;
            const size_t left = len - cutFrom_;
            size_t claimed = left > 1 ? p[1] : 0;
            if (claimed == 0xFF && left >= 6) {
                uint32_t l;
                std::memcpy(&l, p + 2, 4);
                claimed = l;
            }
            if (claimed >= left && claimed <= kMostResyncPacket)
                *skipped_ -= left;
        }
        rawRelease(data_ + from_, data_ + from_ + len);  // the walks of the stream read only what was kept
    }

    // the most a packet believed after damage reaches past its place
    static constexpr size_t kReach = kMostResyncPacket + 64;

private:
    // Runs found after damage close together are kept as one, the damage between them found
    // again by the walks of the stream: the stream of a long stretch of damage does not grow
    // with the packets found in it.
    static constexpr size_t kJoinGap = 64u << 10;
    static constexpr size_t kStep = size_t(16) << 20;

    void endRun()
    {
        if (runFrom_ == SIZE_MAX)
            return;
        RawChunk r;
        std::memcpy(r.id, "PKTS", 4);
        r.at = from_ + runFrom_;
        r.len = at_ - runFrom_;
        r.afterDamage = runAfterDamage_;
        runFrom_ = SIZE_MAX;
        if (r.afterDamage && out_.size() > firstOut_ && out_.back().afterDamage &&
            r.at - (out_.back().at + out_.back().len) <= kJoinGap) {
            out_.back().len = r.at + r.len - out_.back().at;
            return;
        }
        out_.push_back(r);
    }
    void damageFrom()
    {
        if (afterPacket_)
            cutFrom_ = at_;
        endRun();
        afterPacket_ = false;
    }
    // Walks the places in [at_, until) of the stretch's first `len` bytes.
    void step(size_t until, size_t len)
    {
        const uint8_t* const base = data_ + from_;
        RawScan& scan = rawThreadScan();
        StreamItem it;
        while (at_ < until) {
            size_t used = 0;
            if (whole_) {
                bool incomplete;
                used = rawPacketAt(base + at_, len - at_, it, &incomplete);
                if (used == 0) {
                    damageFrom();
                    whole_ = false;
                    ++at_;
                    ++*skipped_;
                    continue;
                }
            } else {
                if (rawWalksStopped())
                    return;
                const size_t stop = std::min(until, at_ + kStep);
                const size_t found = scan.next(serial_, base, len, at_, stop, &used, it);
                if (found != at_) {
                    damageFrom();
                    *skipped_ += found - at_;
                    at_ = found;
                    if (found >= stop)
                        continue;
                }
            }
            if (runFrom_ == SIZE_MAX) {
                runFrom_ = at_;
                runAfterDamage_ = !whole_;
            }
            at_ += used;
            afterPacket_ = true;
            cutFrom_ = SIZE_MAX;
        }
    }

    const uint64_t serial_;
    const uint8_t* const data_;
    const size_t from_;
    bool whole_;
    std::vector<RawChunk>& out_;
    const size_t firstOut_;
    size_t* const skipped_;
    size_t at_ = 0, runFrom_ = SIZE_MAX, cutFrom_ = SIZE_MAX;
    bool afterPacket_ = true;  // the stretch's start, or the end of a packet that checks
    bool runAfterDamage_ = false;
};

// A hash of [p, p + n), at about the pace of reading the bytes.
uint64_t rawBytesHash(const uint8_t* p, size_t n)
{
    constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;
    uint64_t lane[4] = {n, 1, 2, 3};
    size_t i = 0;
    for (; i + 32 <= n; i += 32)
        for (int k = 0; k < 4; ++k) {
            uint64_t w;
            std::memcpy(&w, p + i + 8 * k, 8);
            lane[k] = (lane[k] ^ w) * kMul;
            lane[k] ^= lane[k] >> 29;
        }
    uint64_t h = lane[0] ^ (lane[1] << 1) ^ (lane[2] << 2) ^ (lane[3] << 3);
    for (; i < n; ++i)
        h = (h ^ p[i]) * kMul;
    return h ^ (h >> 31);
}

// The layout of the last file opened that held a damaged stretch, which its walk had to look
// through byte by byte: opening the same file again (the program reads a take's summary and
// opens it, often on different threads) takes it from here, once the bytes the layout was
// read from are still the same (a file rewritten within a tick of the clock keeps its times).
struct RawLayout {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    struct timespec mtime = {}, ctime = {};
    size_t extent = 0;  // the layout was read from [0, extent)
    uint64_t hash = 0;  // of those bytes
    uint8_t info[kInfoLen] = {};
    bool hasInfo = false, hasEnd = false;
    size_t skippedTail = 0, skippedDamaged = 0;
    std::vector<RawCharacter> chars;
    std::vector<RawChunk> stream;
    bool same(const struct stat& st, int fd) const
    {
        uint64_t h = 0;
        return dev == st.st_dev && ino == st.st_ino && size == st.st_size && mtime.tv_sec == st.st_mtim.tv_sec &&
            mtime.tv_nsec == st.st_mtim.tv_nsec && ctime.tv_sec == st.st_ctim.tv_sec &&
            ctime.tv_nsec == st.st_ctim.tv_nsec && hashOf(extent, fd, &h) && h == hash;
    }
    // Of a sample of the bytes, not all of them: the file's identity, size and times are the
    // same already, and reading all of a long damaged stretch again at every open would cost
    // as much as walking it. The sample is the first and the last block and blocks spread
    // evenly between, read with pread (faulting the mapping's pages in costs more).
    static bool hashOf(size_t extent, int fd, uint64_t* out)
    {
        constexpr size_t kBlock = 4096, kBlocks = 64;
        uint8_t buf[kBlock];
        uint64_t h = extent;
        const size_t blocks = (extent + kBlock - 1) / kBlock;
        for (size_t k = 0; k < std::min(blocks, kBlocks); ++k) {
            const size_t b = blocks <= kBlocks ? k : k * (blocks - 1) / (kBlocks - 1);
            const size_t at = b * kBlock, n = std::min(kBlock, extent - at);
            if (!readAt(fd, buf, n, at))
                return false;  // what cannot be read is not known
            h = h * 31 + rawBytesHash(buf, n);
        }
        *out = h;
        return true;
    }
};

std::mutex& rawLayoutMutex()
{
    static std::mutex m;
    return m;
}

std::unique_ptr<RawLayout>& rawLastLayout()
{
    static std::unique_ptr<RawLayout> last;
    return last;
}

}  // namespace

// ---- the mapping's guard --------------------------------------------------------------

namespace {

// A take is read through a mapping of its file. A file that shrinks while it is open (a drive
// that went away, a sync tool, a copy written over it) raises SIGBUS at the first touch of a
// page past its new end. Such a page of a take's mapping is replaced by a page of zeros,
// which holds no record that checks, and the file is marked as changed; any other SIGBUS goes
// to the handler that was there before.
struct RawGuardSlot {
    std::atomic<uintptr_t> from{0}, to{0};
    std::atomic<bool> hit{false};
};
constexpr int kRawGuardSlots = 64;
RawGuardSlot gRawGuard[kRawGuardSlots];
struct sigaction gRawPrevBus;
uintptr_t gRawPage = 4096;

void rawBusHandler(int sig, siginfo_t* si, void* ctx)
{
    const uintptr_t a = reinterpret_cast<uintptr_t>(si->si_addr);
    if (si->si_code > 0)  // a fault, not a signal sent
        for (RawGuardSlot& s : gRawGuard) {
            const uintptr_t from = s.from.load(std::memory_order_acquire);
            if (from == 0 || a < from || a >= s.to.load(std::memory_order_acquire))
                continue;
            void* page = reinterpret_cast<void*>(a & ~(gRawPage - 1));
            if (::mmap(page, gRawPage, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED)
                break;
            s.hit.store(true, std::memory_order_release);
            return;
        }
    if (gRawPrevBus.sa_flags & SA_SIGINFO) {
        if (gRawPrevBus.sa_sigaction) {
            gRawPrevBus.sa_sigaction(sig, si, ctx);
            return;
        }
    } else if (gRawPrevBus.sa_handler != SIG_DFL && gRawPrevBus.sa_handler != SIG_IGN) {
        gRawPrevBus.sa_handler(sig);
        return;
    }
    // no handler before: the signal ends the process as it would have
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

int rawGuard(const uint8_t* data, size_t size)
{
    static const bool installed = [] {
        const long page = ::sysconf(_SC_PAGESIZE);
        if (page > 0)
            gRawPage = static_cast<uintptr_t>(page);
        struct sigaction sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sa_sigaction = rawBusHandler;
        sa.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
        sigemptyset(&sa.sa_mask);
        return ::sigaction(SIGBUS, &sa, &gRawPrevBus) == 0;
    }();
    if (!installed)
        return -1;
    const uintptr_t from = reinterpret_cast<uintptr_t>(data);
    for (int i = 0; i < kRawGuardSlots; ++i) {
        uintptr_t none = 0;
        if (gRawGuard[i].from.compare_exchange_strong(none, from, std::memory_order_acq_rel)) {
            gRawGuard[i].hit.store(false, std::memory_order_relaxed);
            gRawGuard[i].to.store((from + size + gRawPage - 1) & ~(gRawPage - 1), std::memory_order_release);
            return i;
        }
    }
    return -1;  // more takes open than slots: read unguarded
}

void rawUnguard(int slot)
{
    if (slot < 0)
        return;
    gRawGuard[slot].to.store(0, std::memory_order_release);
    gRawGuard[slot].from.store(0, std::memory_order_release);
}

}  // namespace

bool RawFile::changed() const
{
    return guard_ >= 0 && gRawGuard[guard_].hit.load(std::memory_order_acquire);
}

namespace {

// The longest record other than packets believed inside damage: the writer's records are a
// few KiB at most.
constexpr size_t kMostRecordInDamage = 32u << 10;

// The CRC-32 of records met inside damage, where a crafted file may put a known chunk id every
// few bytes, each claiming a record of up to kMostRecordInDamage after it. Like the packets'
// CRC-8, the CRC-32 is linear: with P(i) the register after the bytes [o, i) summed from 0,
// the register after [s, e) summed from r is Z^(e-s)(r ^ P(s)) ^ P(e), Z a step over a zero
// byte. P is kept every kEvery bytes for a window longer than any record believed, so a byte
// is summed about once however many ids claim it.
class RawRecordSums {
public:
    explicit RawRecordSums(const uint8_t* data) : data_(data), marks_(kMarks) {}
    // rawCrc32 of data[s, e), for `s` that do not go back between calls (else it starts over)
    uint32_t crc(size_t s, size_t e)
    {
        if (e - s >= (size_t(1) << kPowers) || e - s > kMostRecordInDamage + 64)
            return rawCrc32(data_ + s, e - s);  // no record believed is this long
        if (s < at(first_) || s > at(last_)) {  // before the window, or past what was summed
            origin_ = s;
            first_ = last_ = 0;
            marks_[0] = 0;
        }
        while (first_ < last_ && at(first_ + 1) <= s)
            ++first_;
        const size_t want = (e - origin_) / kEvery;
        for (; last_ < want; ++last_)
            marks_[(last_ + 1) % kMarks] = step(marks_[last_ % kMarks], at(last_), kEvery);
        const uint32_t ps = stateAt(s), pe = stateAt(e);
        return ~(powers().over(~0u ^ ps, e - s) ^ pe);
    }

private:
    static constexpr size_t kEvery = 8;
    static constexpr int kPowers = 17;  // Z^(2^j) for j < kPowers: records of less than 128 KiB
    static constexpr size_t kMarks = 2 * (kMostRecordInDamage + 64) / kEvery + 4;
    // Z^(2^j) as four tables, one a byte of the register
    struct Powers {
        uint32_t t[kPowers][4][256];
        Powers()
        {
            const uint8_t zero = 0;
            auto z = [&](uint32_t v) { return ~rawCrc32(&zero, 1, ~v); };
            for (int k = 0; k < 4; ++k)
                for (uint32_t b = 0; b < 256; ++b)
                    t[0][k][b] = z(b << (8 * k));
            for (int j = 1; j < kPowers; ++j)
                for (int k = 0; k < 4; ++k)
                    for (uint32_t b = 0; b < 256; ++b)
                        t[j][k][b] = apply(j - 1, apply(j - 1, b << (8 * k)));
        }
        uint32_t apply(int j, uint32_t v) const
        {
            return t[j][0][v & 0xFF] ^ t[j][1][(v >> 8) & 0xFF] ^ t[j][2][(v >> 16) & 0xFF] ^ t[j][3][v >> 24];
        }
        uint32_t over(uint32_t v, size_t n) const
        {
            for (int j = 0; n != 0; ++j, n >>= 1)
                if (n & 1)
                    v = apply(j, v);
            return v;
        }
    };
    static const Powers& powers()
    {
        static const Powers p;
        return p;
    }
    // the register after data[from, from + n) summed from `v`
    uint32_t step(uint32_t v, size_t from, size_t n) const { return ~rawCrc32(data_ + from, n, ~v); }
    size_t at(size_t mark) const { return origin_ + mark * kEvery; }
    uint32_t stateAt(size_t x) const
    {
        const size_t m = (x - origin_) / kEvery;
        return step(marks_[m % kMarks], at(m), x - at(m));
    }

    const uint8_t* const data_;
    std::vector<uint32_t> marks_;  // P(at(m)) for m in [first_, last_], a ring
    size_t origin_ = 0, first_ = 0, last_ = 0;
};

// A known chunk id met inside damage (by chance in random bytes about every 0.5 GB) begins a
// chunk only when that chunk is whole and checks: a record whose CRC holds, or packets that
// end where another known chunk or the file begins. Anything else is damage, and the walk
// goes on at the next byte. What follows a PKTS chunk is read with pread; a record's CRC is
// taken through `sums`, whose bytes the walk reads next.
bool rawHoldsInDamage(int fd, const uint8_t* data, size_t at, size_t size, RawRecordSums& sums)
{
    if (at + 8 > size)
        return false;
    const uint8_t* const h = data + at;  // just looked through by the search for ids
    uint32_t len;
    std::memcpy(&len, h + 4, 4);
    const size_t pay = at + 8;
    if (len > size - pay)
        return false;
    const size_t end = pay + len + (len & 1);
    if (std::memcmp(h, "PKTS", 4) == 0) {
        if (end >= size)
            return true;
        uint8_t next[4];
        return end + 4 <= size && readAt(fd, next, 4, end) && rawKnownId(next);
    }
    if (len < 4 || len > kMostRecordInDamage)
        return false;
    uint32_t crc;
    std::memcpy(&crc, data + pay + len - 4, 4);
    return sums.crc(pay, pay + len - 4) == crc;
}

}  // namespace

RawFile::~RawFile() {
    rawUnguard(guard_);
    if (data) ::munmap(const_cast<uint8_t*>(data), size);
}

// Zeros kept after the last byte other than zero of a damaged or torn stretch: the last
// packet of a stretch may end in zeros itself (its CRC-8 may be 0). Walked a byte at a
// time as packets, they cost nothing to speak of; a longer run of zeros is left out.
constexpr size_t kZeroSlack = kPacketChunkBytes + 64;

bool RawFile::open(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < static_cast<off_t>(kRawHeaderLen)) {
        ::close(fd);
        return false;
    }
    size = static_cast<size_t>(st.st_size);
    void* m = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (m == MAP_FAILED) {
        ::close(fd);
        size = 0;
        return false;
    }
    // chunk headers are read with pread: touching one page of the mapping per chunk
    // costs a page fault each
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    data = static_cast<const uint8_t*>(m);
    guard_ = rawGuard(data, size);
    serial_ = ++gRawSerial;
    uint16_t major;
    std::memcpy(&major, data + 4, 2);
    if (std::memcmp(data, kRawMagic, 4) != 0 || major > kRawMajor || major == 0) return false;
    bool known = false;
    {
        std::lock_guard<std::mutex> lk(rawLayoutMutex());
        const std::unique_ptr<RawLayout>& l = rawLastLayout();
        if (l && l->same(st, fd)) {
            known = true;
            std::memcpy(info, l->info, kInfoLen);
            hasInfo = l->hasInfo;
            hasEnd = l->hasEnd;
            skippedTail = l->skippedTail;
            skippedDamaged = l->skippedDamaged;
            chars = l->chars;
            stream = l->stream;
        }
    }
    size_t at = known ? size : kRawHeaderLen;
    // what the layout was read from: up to the end of the last packets or damaged stretch
    // (not a hole or zeros after it)
    size_t extent = kRawHeaderLen;
    bool walkedDamage = false;
    while (at + 8 <= size) {
        uint8_t head[8];
        if (::pread(fd, head, 8, static_cast<off_t>(at)) != 8) std::memcpy(head, data + at, 8);
        const uint8_t* id = head;
        uint32_t len;
        std::memcpy(&len, head + 4, 4);
        if (!rawPrintableId(id)) {
            // damaged chunk header: what lies up to the next known chunk is read as
            // packets, so only the damaged bytes are lost; zeros it ends with (a file
            // padded or extended past its end) are no packets and are not walked again
            const size_t from = at;
            size_t content = head[0] != 0 ? from + 1 : from;
            walkedDamage = true;
            RawSplit split(serial_, data, from, false, stream, &skippedDamaged);
            RawRecordSums sums(data);
            RawIdSearch search;
            size_t walked = from, given = from;
            for (size_t look = from + 1;;) {
                size_t searched = size;
                at = rawFindId(fd, data, look, size, &content, &searched, search);
                if (at < size && rawHoldsInDamage(fd, data, at, size, sums))
                    break;
                if (at < size)
                    searched = at + 1;  // no chunk begins here either
                else if (searched >= size)
                    break;
                // no chunk begins in [from, searched): the places before the last byte other
                // than zero, whose packets end there, are the stretch's (walked a step at a
                // time: ids met every few bytes do not call it each)
                if (searched >= walked + (64u << 10)) {
                    // the walk reads no further than a packet reaches past the last byte
                    // other than zero
                    split.walk(content, std::min(searched, content + RawSplit::kReach));
                    walked = searched;
                    // Zeros the search has passed beyond that are given back as it goes: a
                    // stretch that ends in a long run of them (a file padded past a torn take)
                    // would stay resident otherwise. Damage after them reads them again.
                    const size_t needed = std::max(given, content + kZeroSlack + RawSplit::kReach);
                    if (searched > needed + (16u << 20)) {
                        rawRelease(data + needed, data + searched - 8);
                        given = searched - 8;
                    }
                }
                look = searched;
                if (rawWalksStopped()) {
                    at = size;
                    break;
                }
            }
            const size_t keep = std::min(at, content + kZeroSlack);
            split.finish(keep);
            extent = std::max(extent, std::min(size, keep + 1));
            if (at >= size)
                skippedTail += size - std::max(keep, from);
            continue;
        }
        const size_t pay = at + 8;
        size_t avail = size - pay;
        const bool torn = len > avail;
        if (torn && std::memcmp(id, "PKTS", 4) != 0) {  // a torn tail
            skippedTail += size - at;
            break;
        }
        size_t n = torn ? avail : len;
        if (torn) {  // packets up to the zeros it may end with
            n = std::min(avail, rawContentEnd(fd, pay, size) - pay + kZeroSlack);
            skippedTail += avail - n;
        }
        auto crcOk = [&] {
            if (n < 4) return false;
            uint32_t c;
            std::memcpy(&c, data + pay + n - 4, 4);
            return rawCrc32(data + pay, n - 4) == c;
        };
        auto avatarOf = [&]() -> int {
            int32_t i;
            std::memcpy(&i, data + pay, 4);
            return i;
        };
        auto slot = [&](int i) -> RawCharacter* {
            if (i < 0 || i >= KV_MAX_AVATARS) return nullptr;
            if (static_cast<int>(chars.size()) <= i) chars.resize(static_cast<size_t>(i) + 1);
            return &chars[static_cast<size_t>(i)];
        };
        if (std::memcmp(id, "INFO", 4) == 0) {
            if (n == kInfoLen + 4 && crcOk()) {
                std::memcpy(info, data + pay, kInfoLen);
                hasInfo = true;
            }
        } else if (std::memcmp(id, "PKTS", 4) == 0 || std::memcmp(id, "EVNT", 4) == 0) {
            if (std::memcmp(id, "PKTS", 4) == 0 || crcOk()) {
                RawChunk c;
                std::memcpy(c.id, id, 4);
                c.at = pay;
                c.len = std::memcmp(id, "EVNT", 4) == 0 ? n - 4 : n;
                if (torn) {
                    walkedDamage = true;
                    extent = std::max(extent, std::min(size, pay + n + 1));
                    RawSplit(serial_, data, pay, true, stream, &skippedDamaged).finish(pay + n);
                } else {
                    stream.push_back(c);
                }
            }
        } else if (std::memcmp(id, "END ", 4) == 0) {
            hasEnd = true;
            // The writer's last record: what follows it (a file extended with zeros, copied
            // onto a larger one, or damaged) is no part of the take.
            if (crcOk()) {
                skippedTail += size - std::min(size, pay + n + (n & 1));
                break;
            }
        } else if (rawKnownId(id) && n >= 8 && crcOk()) {
            RawCharacter* c = slot(avatarOf());
            if (c) {
                std::vector<uint8_t> body(data + pay + 4, data + pay + n - 4);
                if (std::memcmp(id, "CHAR", 4) == 0 && body.size() == kCharLen) {
                    c->charRec = body;
                    c->name.assign(reinterpret_cast<const char*>(body.data()), strnlen(reinterpret_cast<const char*>(body.data()), 32));
                } else if (std::memcmp(id, "BIND", 4) == 0) c->binding = body;
                else if (std::memcmp(id, "CALI", 4) == 0) c->calib = body;
                else if (std::memcmp(id, "PARM", 4) == 0) c->params = body;
                else if (std::memcmp(id, "STAT", 4) == 0) c->state = body;
            }
        }
        if (torn) break;
        at = pay + n + (n & 1);
    }
    for (const RawChunk& c : stream)
        extent = std::max(extent, std::min(size, c.at + c.len + 1));
    if (changed())
        return false;  // what was read past the file's new end is no part of it
    if (rawWalksStopped())
        return false;  // not walked to its end
    auto l = std::make_unique<RawLayout>();
    if (!known && walkedDamage && RawLayout::hashOf(extent, fd, &l->hash)) {
        l->extent = extent;
        l->dev = st.st_dev;
        l->ino = st.st_ino;
        l->size = st.st_size;
        l->mtime = st.st_mtim;
        l->ctime = st.st_ctim;
        std::memcpy(l->info, info, kInfoLen);
        l->hasInfo = hasInfo;
        l->hasEnd = hasEnd;
        l->skippedTail = skippedTail;
        l->skippedDamaged = skippedDamaged;
        l->chars = chars;
        l->stream = stream;
        std::lock_guard<std::mutex> lk(rawLayoutMutex());
        rawLastLayout() = std::move(l);
    }
    // characters without a record are dropped from the end
    while (!chars.empty() && chars.back().charRec.empty()) chars.pop_back();
    for (const RawCharacter& c : chars)
        if (c.charRec.empty()) return false;
    return hasInfo;
}


bool rawNext(const RawFile& f, StreamPos& pos, StreamItem& it, std::vector<uint8_t>* clean) {
    while (pos.chunk < f.stream.size()) {
        const RawChunk& c = f.stream[pos.chunk];
        if (std::memcmp(c.id, "EVNT", 4) == 0) {
            ++pos.chunk;
            pos.off = 0;
            pos.damaged = false;
            if (c.len < 8) continue;
            int32_t av, type;
            std::memcpy(&av, f.data + c.at, 4);
            std::memcpy(&type, f.data + c.at + 4, 4);
            it.event = true;
            it.avatar = av;
            it.type = type;
            it.p = f.data + c.at + 8;
            it.n = c.len - 8;
            return true;
        }
        const bool trusted = pos.chunk < f.clean.size() && f.clean[pos.chunk];
        if (pos.off == 0 && c.afterDamage)
            pos.damaged = true;
        while (pos.off < c.len && !pos.damaged) {
            if (const size_t used = rawChunkPacket(f.data, c, pos.off, false, !trusted, it)) {
                pos.off += used;
                return true;
            }
            // a damaged packet, or a torn tail: what follows in this chunk is found as after
            // damage
            pos.damaged = true;
            ++pos.off;
        }
        if (pos.off < c.len) {
            size_t used = 0;
            pos.off = rawThreadScan().next(f.serial(), f.data + c.at, c.len, pos.off, c.len, &used, it);
            if (pos.off < c.len) {
                pos.off += used;
                return true;
            }
        }
        if (clean && !pos.damaged && pos.chunk < clean->size()) (*clean)[pos.chunk] = 1;
        ++pos.chunk;
        pos.off = 0;
        pos.damaged = false;
    }
    return false;
}

// ---- events ------------------------------------------------------------------------

void recordEvent(Lib& L, int index, int type, int arg) {
    if (!L.recorder) return;
    Avatar* a = L.at(index);
    if (!a) return;
    std::vector<uint8_t> p;
    ByteWriter w(p);
    switch (type) {
    case kEvRotation:
        w.put(a->faceAngle);
        w.put(a->pitch);
        w.put(a->roll);
        break;
    case kEvCalibration:
        w.put(a->calib);
        w.raw(a->dims, sizeof a->dims);
        w.put(a->heading);
        break;
    case kEvParams: saveParams(*a, p); break;
    case kEvCalibrateStep: w.put(static_cast<int32_t>(arg)); break;
    case kEvBinding: saveBinding(*a, p); break;
    case kEvDimensions:
        w.raw(a->dims, sizeof a->dims);
        saveParams(*a, p);
        break;
    default: break;
    }
    L.recorder->event(index, type, p);
}

void applyEvent(Avatar& a, int type, const uint8_t* p, size_t n) {
    ByteReader r(p, n);
    switch (type) {
    case kEvZeroOut: zeroOutPosition(a); break;
    case kEvRotation:
        r.get(a.faceAngle);
        r.get(a.pitch);
        r.get(a.roll);
        break;
    case kEvCalibration: {
        KVCalibrationData c;
        float d[12];
        double heading;
        if (r.get(c) && r.raw(d, sizeof d) && r.get(heading) && dimensionsInRange(d) && std::isfinite(heading)) {
            a.calib = c;
            a.applyCalibrationRecord();
            a.heading = heading;
            a.calibrated = true;
        }
        break;
    }
    case kEvParams: loadParams(a, p, n); break;
    case kEvCalibrateStep: {
        int32_t step;
        if (r.get(step) && step >= 0 && step <= 2)
            startCalibration(a, step);
        break;
    }
    case kEvResetSteps: resetCalibration(a); break;
    case kEvBinding: loadBinding(a, p, n); break;
    case kEvDimensions: {
        float d[12];
        if (r.raw(d, sizeof d) && dimensionsInRange(d)) {
            std::memcpy(a.dims, d, sizeof d);
            loadParams(a, p + r.at, n - r.at);
            a.rebuildSkeleton();
        }
        break;
    }
    default: break;
    }
}

void recordPush(Lib& L, int index, const uint8_t* data, size_t len) {
    if (L.recorder) L.recorder->packet(index, data, len);
}

}  // namespace kvlib

extern "C" void KVStopRawFileWalks(int stop)
{
    kvlib::gRawWalksStopped.store(stop != 0, std::memory_order_relaxed);
}
