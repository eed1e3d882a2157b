#pragma once
// Raw recordings "KVRW" v1: writer, reader and player.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "external/kvlib/src/lib.h"

namespace kvlib {

// ---- file format -------------------------------------------------------------------
constexpr char kRawMagic[4] = {'K', 'V', 'R', 'W'};
constexpr uint16_t kRawMajor = 1, kRawMinor = 0;
constexpr size_t kRawHeaderLen = 16;
constexpr size_t kInfoLen = 36;
constexpr size_t kCharLen = 1432;

uint32_t rawCrc32(const uint8_t* p, size_t n, uint32_t crc = 0);
// The walks of recordings' bytes were told to stop (KVStopRawFileWalks): the program is ending.
bool rawWalksStopped();

// ---- writer ------------------------------------------------------------------------
class Recorder {
public:
    ~Recorder();
    // Opens the file and writes the head (state lock held). Empty path on failure.
    bool start(Lib& L, const std::string& path);
    void packet(int avatar, const uint8_t* data, size_t len);  // lock held
    void event(int avatar, int type, const std::vector<uint8_t>& payload);   // lock held
    // Ends the file; called without the state lock.
    void finish(Lib& L);
    const std::string& path() const { return path_; }
    // What became of the file so far: a failed write, and what was kept then.
    KVRawExportFault fault() const;
    std::vector<int64_t> startSteps;

private:
    // A whole chunk (id, length, payload, padding) in the first `n` bytes of `b`.
    struct Chunk {
        std::vector<uint8_t> b;
        size_t n = 0;
        bool packets = false;  // a PKTS chunk whose packets' CRC-8 are still to fill in
        int frames = 0;  // the take's frames once this chunk is in the file
    };
    // The end of a chunk in the file, and the take's frames up to there.
    struct Mark {
        off_t end = 0;
        int frames = 0;
    };
    int64_t clockMs();
    int framesSoFar() const;  // lock held
    void queueChunk(const char* id, const uint8_t* p, size_t n, bool crc);
    void queue(Chunk&& c);
    void flushPackets();
    Chunk spare();
    void loop();
    bool writeAll(const uint8_t* p, size_t n, int* error);
    void failed(int error);
    bool closeAt(const Mark& m, int* error);
    void setFault(int error, bool closed, const Mark& kept);
    Lib* lib_ = nullptr;
    int fd_ = -1;
    std::string path_;
    Chunk cur_;  // PKTS chunk being filled, its head left for the flush
    int64_t lastMs_ = 0;
    int curPackets_ = 0;
    std::mutex qm_;
    std::condition_variable qcv_;
    std::condition_variable roomCv_;  // pushes waiting for the writer to take q_
    std::vector<Chunk> q_;      // chunks waiting for the disk, oldest first
    size_t qBytes_ = 0;  // the bytes of the chunks in q_
    std::vector<Chunk> spare_;  // written chunks' buffers, for reuse
    bool stop_ = false;
    std::thread th_;
    // packet times: the time stamp counter scaled to the wall clock (clockMs)
    uint64_t tsc0_ = 0, calTsc_ = 0, span_ = 0;
    int64_t us0_ = 0, calUs_ = 0;
    double usPerTick_ = 0;
    off_t infoAt_ = 0;
    uint8_t infoHead_[16] = {};
    uint8_t infoStart_[kInfoLen] = {};  // the header as the recording started
    int framesNow_ = 0;  // frames at the last chunk closed (lock held)
    // The writer's side: the ends of the chunks written last, newest last, the first being
    // the end of the head; after a failed write nothing more is written.
    std::vector<Mark> marks_;
    std::atomic<bool> failed_{false};
    mutable std::mutex faultM_;
    KVRawExportFault fault_{};
};

// ---- reader ------------------------------------------------------------------------
struct RawChunk {
    char id[4];
    size_t at, len;  // payload
    // packets found after damage, with damage between them: every walk holds them to what is
    // believed among damaged bytes
    bool afterDamage = false;
};

struct RawCharacter {
    std::string name;
    std::vector<uint8_t> charRec, binding, calib, params, state;
};

struct RawFile {
    ~RawFile();
    bool open(const std::string& path);
    const uint8_t* data = nullptr;
    size_t size = 0;
    uint8_t info[kInfoLen] = {};
    bool hasInfo = false, hasEnd = false;
    // Bytes left out at the end: everything after the end record, and a run of zeros (or a
    // hole) that a damaged or torn chunk ran into up to the end of the file. They are looked
    // at through reads of a fixed size, never through the mapping.
    size_t skippedTail = 0;
    // Bytes of damaged stretches (a damaged chunk head, the torn last chunk) in which no
    // packet checks: the stream keeps only the runs of packets between them.
    size_t skippedDamaged = 0;
    std::vector<RawCharacter> chars;
    std::vector<RawChunk> stream;  // PKTS and EVNT chunks in file order
    // per stream chunk: a full pass found every packet whole and checked, so later passes
    // step over its packets without checking them again (set after pre-calculation)
    std::vector<uint8_t> clean;
    // The file shrank while it was open and a read went past its new end: what lay there
    // reads as zeros.
    bool changed() const;
    // Names this open of the file among all others.
    uint64_t serial() const { return serial_; }

private:
    int guard_ = -1;
    uint64_t serial_ = 0;
};

struct StreamPos {
    size_t chunk = 0, off = 0;
    bool damaged = false;  // the current chunk needed resynchronising
};

struct StreamItem {
    bool event = false;
    int avatar = -1;
    int type = 0;
    const uint8_t* p = nullptr;
    size_t n = 0;
};

// Next packet or event at or after pos; false at the end. With `clean`, every chunk left
// behind without damage is marked there (one entry per stream chunk).
bool rawNext(const RawFile& f, StreamPos& pos, StreamItem& it, std::vector<uint8_t>* clean = nullptr);

// ---- player ------------------------------------------------------------------------
struct Checkpoint {
    int64_t frame;
    StreamPos pos;
    std::vector<uint8_t> state;
};

struct Cursor {
    std::unique_ptr<Avatar> av;
    StreamPos pos;
    std::deque<StepOut> ready;
    int64_t nextFrame = 0;  // frame index of ready.front()
    bool ended = false;
    std::vector<Checkpoint> cps;
    int64_t frames = 0;
    std::vector<uint8_t> own;  // the solver's own contact decisions, per frame x 5
};

class Player {
public:
    ~Player();
    std::unique_ptr<RawFile> file;
    std::string path;
    std::vector<Cursor> cursors;
    bool precalculated = false;
    bool precalcBusy = false;  // a pre-calculation pass is under way
    std::thread::id precalcOwner;
    int total = 0;
    int position = 0;
    bool playing = false, reverse = false, deliverCurrent = true;
    float speed = 1.0f;
    int hz = 120;
    std::thread th;
    std::condition_variable cv;  // with the state lock
    bool quit = false;
    uint64_t wake = 0;           // bumped by every control call
    // contacts, per avatar, per frame x 5 (hips, right foot, left foot, right hand, left hand)
    std::vector<std::vector<int8_t>> edits;    // the user's edits: -1 none, 0 cleared, 1 set
    std::vector<std::vector<int8_t>> applied;  // the edits the solver uses (last recalculation)
    bool editsChanged = false, sideFileDamaged = false;
    bool changedTold = false;  // the file shrank while it was open, and that was told
    std::vector<std::string> warnings;  // refused parts of the recording, one line each
    // how each avatar's frames are shown: rotations and zero-out made while the recording
    // is open act on the delivered frames, not on the recorded solve
    struct View {
        double face0 = 0, pitch0 = 0, roll0 = 0;  // the avatar's values when it opened
        Q rot;
        V3 shift;
        bool active = false;
    };
    std::vector<View> views;
    // reception of the played frames: per avatar and bone, the steps whose sensor reported,
    // over each second of playing (player clock); ratio 1 = every step at speed 1
    std::vector<std::array<uint32_t, KV_BONE_COUNT>> recvSteps;
    std::vector<std::array<float, KV_BONE_COUNT>> recvRatio;
    int64_t recvSince = 0;
};

// Player internals shared with the export and contact calls (player.cpp).
std::vector<uint8_t> playerSave(const Avatar& a);
// Reception ratios of avatar `index` of the open recording (state lock held); false when
// no recording is open or it has no such avatar.
bool playerReception(const Lib& L, int index, float* ratios);
void playerRestore(Cursor& c, const Checkpoint& cp);
void playerEnsurePrecalc();
std::string playerTempFolder(Lib& L);
// A rotation or zero-out of avatar `index` while a recording is open (state lock held).
void playerViewChanged(Lib& L, int index, const Avatar& a, bool zeroOut);
// Side file of contact edits: "<recording without .raw>.fcd" (export.cpp).
std::string contactSidePath(const std::string& recording);
// Reads a side file's bytes into per-avatar edit arrays; false when it is not a valid one.
bool readContactEdits(const uint8_t* p, size_t n, size_t avatars, std::vector<std::vector<int8_t>>& out);
void loadContactEdits(Player& P);
// Writes the contact edits of an open recording to its side file when they changed.
void saveContactEdits(Player& P);
// Contact-data record of frame k of avatar i (state lock held); false when out of range.
bool contactRecord(const Player& P, int i, int k, KVContactRecord& rec);

}  // namespace kvlib
