#include "external/fbxsdk/fbxsdk.h"

#include <algorithm>
#include <assimp/Exporter.hpp>
#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>
#include <assimp/Importer.hpp>
#include <assimp/ProgressHandler.hpp>
#include <assimp/anim.h>
#include <assimp/scene.h>
#include <assimp/version.h>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "external/fbxsdk/bvhread.h"
#include "external/fbxsdk/fbxsdk_test.h"

namespace fbxsdk {

namespace {

struct Writer {
    const char* description;
    const char* assimpId;  // null: not written here
    bool fbx;
};

const Writer kWriters[] = {
    {"FBX binary (*.fbx)", "fbx", true},
    {"FBX ascii (*.fbx)", "fbxa", true},
    {"FBX encrypted (*.fbx)", nullptr, true},
    {"FBX 6.0 binary (*.fbx)", nullptr, true},
    {"FBX 6.0 ascii (*.fbx)", nullptr, true},
    {"FBX 6.0 encrypted (*.fbx)", nullptr, true},
    {"Collada DAE (*.dae)", "collada", false},
    {"Motion Analysis TRC (*.trc)", nullptr, false},
    {"Adaptive Optics AOA (*.aoa)", nullptr, false},
    {"Superfluo MCD (*.mcd)", nullptr, false},
};
constexpr int kWriterCount = static_cast<int>(sizeof kWriters / sizeof kWriters[0]);

std::mutex g_hookMutex;
std::string g_refused;
std::atomic<int> g_lastWriter{-1};
std::atomic<size_t> g_writePiece{0};
// Arrays of keys the export's preparation may still make before the next fails (-1: no limit).
std::atomic<int> g_preparedTracksLeft{-1};

// Forwards Assimp's progress to a callback, and the callback's answer (false: stop) back.
class Progress : public Assimp::ProgressHandler
{
public:
    Progress(FbxProgressCallback callback, void* args)
        : callback_(callback)
        , args_(args)
    {}
    bool Update(float percentage) override
    {
        return !callback_ || callback_(args_, percentage < 0.f ? 0.f : percentage * 100.f, "");
    }

private:
    FbxProgressCallback callback_;
    void* args_;
};

// Whether the file's first word is HIERARCHY (after white space and a UTF-8 mark).
bool looksLikeBvh(const std::string& path, std::string* why)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *why = "cannot open " + path;
        return false;
    }
    char head[64] = {};
    in.read(head, sizeof head - 1);
    std::string text(head, static_cast<size_t>(in.gcount()));
    if (text.rfind("\xEF\xBB\xBF", 0) == 0)
        text.erase(0, 3);
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    if (text.compare(at, 9, "HIERARCHY") != 0) {
        *why = path + " is not a BVH file (it does not begin with HIERARCHY)";
        return false;
    }
    return true;
}

// The exporter's needs of an imported BVH scene: the root joint below a node of its own (the
// scene's root is not written as a model), the skeleton mesh on a node beside it, keys on
// every frame of every moving track, times in seconds.
// FBX time units per second.
constexpr double kFbxSecond = 46186158000.0;

// The "Frame Time:" of a BVH file as its text gives it (Assimp keeps single precision), or
// the period of the whole rate it rounds; 0 when there is none before the first frame.
double frameTimeOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        const size_t at = line.find("Frame Time:");
        if (at == std::string::npos)
            continue;
        const double written = std::strtod(line.c_str() + at + 11, nullptr);
        // Eight decimals stand for a whole rate when they are its period rounded: the keys
        // then fall on that rate's frames however long the take.
        const double whole = written > 0 ? std::round(1.0 / written) : 0;
        return whole >= 1 && std::fabs(written - 1.0 / whole) <= 5.1e-9 ? 1.0 / whole : written;
    }
    return 0;
}

// The key times of a channel's fullest track.
template <typename Time> void fullestTimes(const aiNodeAnim* ch, Time convert, std::vector<double>* times)
{
    times->clear();
    if (ch->mNumRotationKeys >= ch->mNumPositionKeys && ch->mNumRotationKeys >= ch->mNumScalingKeys)
        for (unsigned k = 0; k < ch->mNumRotationKeys; ++k)
            times->push_back(convert(ch->mRotationKeys[k].mTime));
    else if (ch->mNumPositionKeys >= ch->mNumScalingKeys)
        for (unsigned k = 0; k < ch->mNumPositionKeys; ++k)
            times->push_back(convert(ch->mPositionKeys[k].mTime));
    else
        for (unsigned k = 0; k < ch->mNumScalingKeys; ++k)
            times->push_back(convert(ch->mScalingKeys[k].mTime));
}

// `n` keys of a track the preparation makes.
template <typename Key> std::unique_ptr<Key[]> newTrack(unsigned n)
{
    const int left = g_preparedTracksLeft.load();
    if (left == 0)
        throw std::bad_alloc();
    if (left > 0)
        g_preparedTracksLeft.store(left - 1);
    return std::unique_ptr<Key[]>(new Key[n]);
}

// `keys` resampled at `times` (already converted: each key holds the value of the last one at
// or before it), or as one key at the first of them when `single`; `n` is their number.
template <typename Key, typename Value, typename Time>
std::unique_ptr<Key[]> resampled(const Key* keys, unsigned count, const std::vector<double>& times, bool single,
    Value neutral, Time convert, unsigned* n)
{
    *n = times.empty() ? 0u : single ? 1u : static_cast<unsigned>(times.size());
    std::unique_ptr<Key[]> out = newTrack<Key>(*n);
    unsigned from = 0;
    for (unsigned k = 0; k < *n; ++k) {
        while (from + 1 < count && convert(keys[from + 1].mTime) <= times[k])
            ++from;
        out[k].mTime = times[k];
        out[k].mValue = count > 0 ? keys[from].mValue : neutral;
    }
    return out;
}

// A channel's tracks as they are to be. They replace the channel's own only once every channel
// has its new ones: a preparation that runs out of memory halfway leaves the scene as it was.
struct Tracks {
    aiNodeAnim* channel = nullptr;
    std::unique_ptr<aiVectorKey[]> positions;
    std::unique_ptr<aiQuatKey[]> rotations;
    std::unique_ptr<aiVectorKey[]> scalings;
    unsigned positionCount = 0;
    unsigned rotationCount = 0;
    unsigned scalingCount = 0;

    // The tracks of `ch` resampled at `times` (see resampled()), those of one key kept one key
    // when `keepSingle`.
    template <typename Time>
    Tracks(aiNodeAnim* ch, const std::vector<double>& times, bool keepSingle, Time convert)
        : channel(ch)
    {
        positions = resampled(ch->mPositionKeys, ch->mNumPositionKeys, times, keepSingle && ch->mNumPositionKeys <= 1,
            aiVector3D(0, 0, 0), convert, &positionCount);
        rotations = resampled(ch->mRotationKeys, ch->mNumRotationKeys, times, keepSingle && ch->mNumRotationKeys <= 1,
            aiQuaternion(), convert, &rotationCount);
        scalings = resampled(ch->mScalingKeys, ch->mNumScalingKeys, times, keepSingle && ch->mNumScalingKeys <= 1,
            aiVector3D(1, 1, 1), convert, &scalingCount);
    }

    void put() noexcept
    {
        delete[] channel->mPositionKeys;
        channel->mPositionKeys = positions.release();
        channel->mNumPositionKeys = positionCount;
        delete[] channel->mRotationKeys;
        channel->mRotationKeys = rotations.release();
        channel->mNumRotationKeys = rotationCount;
        delete[] channel->mScalingKeys;
        channel->mScalingKeys = scalings.release();
        channel->mNumScalingKeys = scalingCount;
    }
};

size_t channelCount(const aiScene* scene)
{
    size_t n = 0;
    for (unsigned a = 0; a < scene->mNumAnimations; ++a)
        n += scene->mAnimations[a]->mNumChannels;
    return n;
}

// Times in seconds, ticks per second 1, and keys on every frame of every track that moves;
// a track of one key stays one key (a constant curve for the FBX writers, which write each
// track on its own). Everything is made before the scene changes: a failed allocation
// (std::bad_alloc) leaves it as it was.
void prepareForExport(aiScene* scene, double frameTime)
{
    aiNode* joint = scene->mRootNode;
    if (!joint)
        return;
    // No children counted until they are put in: a root dropped here deletes none.
    std::unique_ptr<aiNode> root(new aiNode("RootNode"));
    const unsigned children = joint->mNumMeshes > 0 ? 2 : 1;
    root->mChildren = new aiNode*[children];
    std::unique_ptr<aiNode> mesh(joint->mNumMeshes > 0 ? new aiNode("SkeletonMesh") : nullptr);

    std::vector<Tracks> tracks;
    tracks.reserve(channelCount(scene));
    std::vector<double> times;
    for (unsigned a = 0; a < scene->mNumAnimations; ++a) {
        const aiAnimation* anim = scene->mAnimations[a];
        const double tps = anim->mTicksPerSecond > 0 ? anim->mTicksPerSecond : 1.0;
        // The writer truncates to whole FBX time units: aim at the middle of the nearest one.
        const auto seconds = [&](double ticks) {
            return frameTime > 0 ? (std::round(ticks * frameTime * kFbxSecond) + 0.5) / kFbxSecond : ticks / tps;
        };
        for (unsigned c = 0; c < anim->mNumChannels; ++c) {
            fullestTimes(anim->mChannels[c], seconds, &times);
            tracks.emplace_back(anim->mChannels[c], times, true, seconds);
        }
    }

    root->mChildren[0] = joint;
    joint->mParent = root.get();
    if (mesh) {
        mesh->mMeshes = joint->mMeshes;
        mesh->mNumMeshes = joint->mNumMeshes;
        joint->mMeshes = nullptr;
        joint->mNumMeshes = 0;
        mesh->mParent = root.get();
        root->mChildren[1] = mesh.release();
    }
    root->mNumChildren = children;
    scene->mRootNode = root.release();
    for (Tracks& t : tracks)
        t.put();
    for (unsigned a = 0; a < scene->mNumAnimations; ++a) {
        aiAnimation* anim = scene->mAnimations[a];
        const double tps = anim->mTicksPerSecond > 0 ? anim->mTicksPerSecond : 1.0;
        anim->mDuration = frameTime > 0 ? anim->mDuration * frameTime : anim->mDuration / tps;
        anim->mTicksPerSecond = 1.0;
    }
}

// Every track of a prepared scene on every key time of its channel (the Collada writer
// takes a channel's keys as one transform per key); like the preparation, all or nothing.
void keyEveryTrack(aiScene* scene)
{
    std::vector<Tracks> tracks;
    tracks.reserve(channelCount(scene));
    std::vector<double> times;
    const auto same = [](double t) { return t; };
    for (unsigned a = 0; a < scene->mNumAnimations; ++a)
        for (unsigned c = 0; c < scene->mAnimations[a]->mNumChannels; ++c) {
            aiNodeAnim* ch = scene->mAnimations[a]->mChannels[c];
            fullestTimes(ch, same, &times);
            tracks.emplace_back(ch, times, false, same);
        }
    for (Tracks& t : tracks)
        t.put();
}

// ---- the take's time ----
//
// The FBX writers state a 24-frame time mode and a stack span of whole seconds rounded down,
// whatever the motion. What a file states instead: the time mode of the motion's frequency
// (custom, with that rate, when FBX has no mode of its own for it) and a span from the first
// key to the last, in the units the keys are written in.

struct TakeTime {
    int mode = 11;  // FBX time mode: 24 frames a second
    double customRate = -1;  // frames a second when the mode is custom (14)
    int64_t start = 0;  // FBX time units
    int64_t stop = 0;
};

// The FBX time mode of a whole frequency; 14 (custom) when FBX names none.
int timeModeFor(double hz)
{
    static const struct {
        int hz;
        int mode;
    } kModes[] = {{120, 1}, {100, 2}, {60, 3}, {50, 4}, {48, 5}, {30, 6}, {24, 11}, {1000, 12}, {96, 15}, {72, 16}};
    for (const auto& m : kModes)
        if (std::fabs(hz - m.hz) < 1e-3 * m.hz)
            return m.mode;
    return 14;
}

// The take's time of a prepared scene (key times in seconds) whose frames are `frameTime`
// seconds apart.
TakeTime takeTimeOf(const aiScene* scene, double frameTime)
{
    TakeTime t;
    if (frameTime > 0) {
        const double hz = 1.0 / frameTime;
        const double whole = std::round(hz);
        t.mode = timeModeFor(std::fabs(hz - whole) < 1e-3 * whole ? whole : hz);
        if (t.mode == 14)
            t.customRate = hz;
    }
    bool any = false;
    // As the writers turn a key's seconds into FBX time units.
    const auto units = [](double seconds) { return static_cast<int64_t>(seconds * kFbxSecond); };
    const auto take = [&](double seconds) {
        const int64_t u = units(seconds);
        t.start = any ? std::min(t.start, u) : u;
        t.stop = any ? std::max(t.stop, u) : u;
        any = true;
    };
    for (unsigned a = 0; a < scene->mNumAnimations; ++a)
        for (unsigned c = 0; c < scene->mAnimations[a]->mNumChannels; ++c) {
            const aiNodeAnim* ch = scene->mAnimations[a]->mChannels[c];
            for (unsigned k = 0; k < ch->mNumPositionKeys; ++k)
                take(ch->mPositionKeys[k].mTime);
            for (unsigned k = 0; k < ch->mNumRotationKeys; ++k)
                take(ch->mRotationKeys[k].mTime);
            for (unsigned k = 0; k < ch->mNumScalingKeys; ++k)
                take(ch->mScalingKeys[k].mTime);
        }
    return t;
}

// The ascii FBX with the take's time in the global settings and every animation stack, one
// line at a time as the writer hands the text over.
class TakeTimeLines
{
public:
    explicit TakeTimeLines(const TakeTime& t)
        : mode_(std::to_string(t.mode))
        , start_(std::to_string(t.start))
        , stop_(std::to_string(t.stop))
    {
        char rate[64];
        std::snprintf(rate, sizeof rate, "%.17g", t.customRate);
        rate_ = rate;
    }

    // Whether `line` (up to and with its '\n', when it has one) is written as it is; false
    // when mend() has a value to put in it. Either way the line counts for the nesting.
    bool keeps(std::string_view line)
    {
        const size_t first = line.find_first_not_of(" \t");
        const std::string_view body = first == std::string_view::npos ? std::string_view() : line.substr(first);
        if (body.substr(0, 16) == "AnimationStack: ") {
            inStack_ = true;
            stackDepth_ = depth_;
        }
        const bool keep = body.substr(0, 4) != "P: \"";
        const size_t last = body.find_last_not_of(" \t\r\n");
        if (last != std::string_view::npos && body[last] == '{')
            ++depth_;
        // Inside a stack its own values are put before the line closes it.
        wasInStack_ = inStack_;
        if (!body.empty() && body[0] == '}') {
            --depth_;
            if (inStack_ && depth_ <= stackDepth_)
                inStack_ = false;
        }
        return keep;
    }

    // `line`, which keeps() refused, with the take's value in it.
    void mend(std::string& line) const
    {
        const size_t first = line.find_first_not_of(" \t");
        const std::string body = first == std::string::npos ? std::string() : line.substr(first);
        const auto value = [&](const char* name, const std::string& v) {
            const std::string head = std::string("P: \"") + name + "\",";
            if (body.rfind(head, 0) != 0)
                return;
            // the value follows the fourth comma
            size_t comma = first;
            for (int i = 0; i < 4 && comma != std::string::npos; ++i)
                comma = line.find(',', comma + 1);
            if (comma == std::string::npos)
                return;
            size_t tail = line.find_last_not_of("\r\n");
            tail = tail == std::string::npos ? line.size() : tail + 1;
            line = line.substr(0, comma + 1) + ' ' + v + line.substr(tail);
        };
        value("TimeMode", mode_);
        value("CustomFrameRate", rate_);
        value("TimeSpanStart", start_);
        value("TimeSpanStop", stop_);
        if (wasInStack_) {
            value("LocalStart", start_);
            value("ReferenceStart", start_);
            value("LocalStop", stop_);
            value("ReferenceStop", stop_);
        }
    }

private:
    std::string mode_;
    std::string rate_;
    std::string start_;
    std::string stop_;
    bool inStack_ = false;
    bool wasInStack_ = false;
    int depth_ = 0;
    int stackDepth_ = 0;
};

// ---- the writers' file ----
//
// The FBX writers write through an Assimp IO system of ours: the file goes straight to disk
// (the binary writer seeks back to fill in each record's sizes), the ascii text through the
// take's time a line at a time. Nothing of the file is held in memory.

struct OutFile {
    std::string path;
    TakeTimeLines* lines = nullptr;  // the ascii writer's filter; null: bytes as written
    bool opened = false;
    bool failed = false;
    int error = 0;  // errno of the first failure

    void fail()
    {
        if (!failed)
            error = errno != 0 ? errno : EIO;
        failed = true;
    }
};

// The reason of a failed write of `path`, with the system's text for errno `err`.
std::string cannotWrite(const std::string& path, int err)
{
    return "cannot write " + path + ": " + std::strerror(err != 0 ? err : EIO);
}

class OutStream : public Assimp::IOStream
{
public:
    OutStream(std::FILE* file, OutFile* out)
        : file_(file)
        , out_(out)
    {}
    ~OutStream() override
    {
        // A line that cannot be mended for want of memory fails the file (ENOMEM).
        try {
            if (!pending_.empty())
                put(pending_);
        } catch (const std::bad_alloc&) {
            errno = ENOMEM;
            out_->fail();
        }
        errno = 0;
        if (std::fclose(file_) != 0)
            out_->fail();
    }

    size_t Read(void*, size_t, size_t) override { return 0; }

    size_t Write(const void* buffer, size_t size, size_t count) override
    {
        const size_t n = size * count;
        if (n == 0)
            return 0;
        const size_t piece = g_writePiece.load();
        for (size_t done = 0; done < n; done += piece ? piece : n)
            write(static_cast<const char*>(buffer) + done, piece ? std::min(piece, n - done) : n);
        at_ += n;
        size_ = std::max(size_, at_);
        return count;
    }

    aiReturn Seek(size_t offset, aiOrigin origin) override
    {
        const int64_t base = origin == aiOrigin_SET ? 0 : origin == aiOrigin_CUR ? int64_t(at_) : int64_t(size_);
        const int64_t to = base + static_cast<int64_t>(offset);
        // A filtered text is only ever written from start to end.
        errno = 0;
        if (to < 0 || out_->lines || ::fseeko(file_, static_cast<off_t>(to), SEEK_SET) != 0) {
            out_->fail();
            return aiReturn_FAILURE;
        }
        at_ = static_cast<uint64_t>(to);
        return aiReturn_SUCCESS;
    }

    size_t Tell() const override { return static_cast<size_t>(at_); }
    size_t FileSize() const override { return static_cast<size_t>(size_); }
    // The stream is flushed when it closes: the writer flushes after every record.
    void Flush() override {}

private:
    void write(const char* p, size_t n)
    {
        if (!out_->lines) {
            errno = 0;
            if (std::fwrite(p, 1, n, file_) != n)
                out_->fail();
            return;
        }
        const char* end = p + n;
        while (p < end) {
            const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
            if (!eol) {
                pending_.append(p, end);
                return;
            }
            const size_t length = static_cast<size_t>(eol + 1 - p);
            if (pending_.empty()) {
                put(std::string_view(p, length));
            } else {
                pending_.append(p, length);
                put(pending_);
                pending_.clear();
            }
            p = eol + 1;
        }
    }

    // One line of the ascii text, with the take's time put in.
    void put(std::string_view line)
    {
        errno = 0;
        if (out_->lines->keeps(line)) {
            if (std::fwrite(line.data(), 1, line.size(), file_) != line.size())
                out_->fail();
            return;
        }
        std::string mended(line);
        out_->lines->mend(mended);
        if (std::fwrite(mended.data(), 1, mended.size(), file_) != mended.size())
            out_->fail();
    }

    std::FILE* file_;
    OutFile* out_;
    std::string pending_;  // the start of a line not yet ended
    uint64_t at_ = 0;
    uint64_t size_ = 0;
};

// Opens only the one file it is given; the exporter owns (and deletes) it.
class OutSystem : public Assimp::IOSystem
{
public:
    explicit OutSystem(OutFile* out)
        : out_(out)
    {}
    bool Exists(const char* path) const override { return path && out_->path == path && out_->opened; }
    char getOsSeparator() const override { return '/'; }
    Assimp::IOStream* Open(const char* path, const char* mode) override
    {
        if (!path || out_->path != path || !mode || std::strchr(mode, 'w') == nullptr || out_->opened)
            return nullptr;
        errno = 0;
        std::FILE* file = std::fopen(path, "wb");
        if (!file) {
            out_->fail();
            return nullptr;
        }
        out_->opened = true;
        return new OutStream(file, out_);
    }
    void Close(Assimp::IOStream* stream) override { delete stream; }

private:
    OutFile* out_;
};

// ---- binary FBX node records ----
//
// Assimp 5.2's binary writer leaves out the 25-byte null record that ends every nested node
// list; strict readers (Blender's, Assimp's own) refuse such files. The file's node records
// are read back and moved apart in place, with those records and a footer padded to its 16
// bytes; only the records' heads are read into memory.

struct NodeSpan {
    uint64_t begin = 0;
    uint64_t headEnd = 0;  // after the name and the properties
    bool scoped = false;  // has a list of children, if only an empty one (an object's scope)
    std::string name;
    std::vector<NodeSpan> children;
};

constexpr size_t kRecordHead = 25;  // end offset, property count, property bytes, name length
constexpr size_t kMagicSize = 27;  // "Kaydara FBX Binary  \0\x1a\0" and the version

// A file's bytes read and written at any offset; reads go through a window, as the records'
// heads lie close together.
class FileBytes
{
public:
    explicit FileBytes(int fd)
        : fd_(fd)
    {
        struct stat st = {};
        size_ = ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
    }
    uint64_t size() const { return size_; }

    // False past the end or when the file cannot be read.
    bool read(uint64_t at, size_t n, void* out)
    {
        if (at > size_ || n > size_ - at)
            return false;
        if (at < windowAt_ || at + n > windowAt_ + window_.size()) {
            if (n > kWindow)
                return readAll(at, n, static_cast<char*>(out));
            window_.resize(static_cast<size_t>(std::min<uint64_t>(kWindow, size_ - at)));
            windowAt_ = at;
            if (!readAll(at, window_.size(), window_.data())) {
                window_.clear();
                return false;
            }
        }
        std::memcpy(out, window_.data() + (at - windowAt_), n);
        return true;
    }

    uint64_t readU64(uint64_t at, bool* ok)
    {
        uint64_t v = 0;
        *ok = *ok && read(at, 8, &v);
        return v;
    }

    bool write(uint64_t at, const void* data, size_t n)
    {
        window_.clear();
        const char* p = static_cast<const char*>(data);
        while (n > 0) {
            const ssize_t w = ::pwrite(fd_, p, n, static_cast<off_t>(at));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return false;
            p += w;
            at += static_cast<uint64_t>(w);
            n -= static_cast<size_t>(w);
        }
        return true;
    }

    // `length` bytes from `from` to `to`, the ranges possibly overlapping.
    bool move(uint64_t from, uint64_t to, uint64_t length)
    {
        if (from == to || length == 0)
            return true;
        std::vector<char>& buf = moveBuffer_;
        buf.resize(kMoveChunk);
        // Forwards the last piece goes first, so nothing is overwritten before it is read.
        for (uint64_t done = 0; done < length;) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(kMoveChunk, length - done));
            const uint64_t offset = to > from ? length - done - n : done;
            if (!readAll(from + offset, n, buf.data()) || !write(to + offset, buf.data(), n))
                return false;
            done += n;
        }
        return true;
    }

private:
    static constexpr size_t kWindow = 64 * 1024;
    static constexpr size_t kMoveChunk = 1024 * 1024;

    bool readAll(uint64_t at, size_t n, char* out) const
    {
        while (n > 0) {
            const ssize_t r = ::pread(fd_, out, n, static_cast<off_t>(at));
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                return false;
            out += r;
            at += static_cast<uint64_t>(r);
            n -= static_cast<size_t>(r);
        }
        return true;
    }

    int fd_;
    uint64_t size_ = 0;
    uint64_t windowAt_ = 0;
    std::vector<char> window_;
    std::vector<char> moveBuffer_;
};

// The node records in [at, limit); `at` is left after the list (and its null record).
bool parseNodes(FileBytes& f, uint64_t& at, uint64_t limit, int depth, std::vector<NodeSpan>* out)
{
    if (depth > 64)
        return false;
    while (at + kRecordHead <= limit) {
        bool ok = true;
        const uint64_t end = f.readU64(at, &ok);
        if (!ok)
            return false;
        if (end == 0) {
            at += kRecordHead;
            return true;
        }
        const uint64_t propBytes = f.readU64(at + 16, &ok);
        unsigned char nameLength = 0;
        if (!ok || !f.read(at + 24, 1, &nameLength))
            return false;
        NodeSpan node;
        node.begin = at;
        if (end > limit || end <= at || end - at < kRecordHead + nameLength ||
            propBytes > end - at - kRecordHead - nameLength)
            return false;
        node.name.resize(nameLength);
        if (!f.read(at + kRecordHead, nameLength, &node.name[0]))
            return false;
        node.headEnd = at + kRecordHead + nameLength + propBytes;
        uint64_t child = node.headEnd;
        node.scoped = child < end;
        if (child < end && !parseNodes(f, child, end, depth + 1, &node.children))
            return false;
        out->push_back(std::move(node));
        at = end;
    }
    return at == limit;
}

// Sets the value of a binary "P" record named `name` (its fifth property) in `head` (the
// record up to the end of its properties), when it has the type `type` ('I', 'L' or 'D').
void setP70(std::string& head, const char* name, char type, const void* value)
{
    size_t at = kRecordHead + 1;
    std::string first;
    for (int i = 0; i < 4; ++i) {
        if (at + 5 > head.size() || (head[at] != 'S' && head[at] != 'R'))
            return;
        uint32_t length = 0;
        std::memcpy(&length, head.data() + at + 1, 4);
        if (length > head.size() - at - 5)
            return;
        if (i == 0)
            first = head.substr(at + 5, length);
        at += 5 + length;
    }
    const size_t size = type == 'I' ? 4 : 8;
    if (first != name || at + 1 + size > head.size() || head[at] != type)
        return;
    std::memcpy(&head[at + 1], value, size);
}

// The take's time written into the binary FBX file: the global settings' time mode, custom
// rate and span, and every animation stack's span.
bool putTakeTime(FileBytes& f, const std::vector<NodeSpan>& nodes, const TakeTime& t, const std::string& owner)
{
    for (const NodeSpan& n : nodes) {
        const bool global = n.name == "P" && owner == "GlobalSettings";
        const bool stack = n.name == "P" && owner == "AnimationStack";
        if (global || stack) {
            std::string head(static_cast<size_t>(n.headEnd - n.begin), '\0');
            if (!f.read(n.begin, head.size(), &head[0]))
                return false;
            const std::string before = head;
            if (global) {
                const int32_t mode = t.mode;
                setP70(head, "TimeMode", 'I', &mode);
                setP70(head, "CustomFrameRate", 'D', &t.customRate);
                setP70(head, "TimeSpanStart", 'L', &t.start);
                setP70(head, "TimeSpanStop", 'L', &t.stop);
            } else {
                setP70(head, "LocalStart", 'L', &t.start);
                setP70(head, "ReferenceStart", 'L', &t.start);
                setP70(head, "LocalStop", 'L', &t.stop);
                setP70(head, "ReferenceStop", 'L', &t.stop);
            }
            if (head != before && !f.write(n.begin, head.data(), head.size()))
                return false;
        } else if (!putTakeTime(f, n.children, t, n.name == "Properties70" ? owner : n.name)) {
            return false;
        }
    }
    return true;
}

// Where the records go: each record's head moves from where the writer put it, and gets its
// new end offset; a null record ends each list.
struct Layout {
    struct Move {
        uint64_t from, to, length;
    };
    std::vector<Move> moves;  // in the file's order, neighbours joined
    std::vector<std::pair<uint64_t, uint64_t>> ends;  // record start, its end offset
    std::vector<uint64_t> nulls;
    uint64_t size = 0;

    void add(uint64_t from, uint64_t length)
    {
        if (!moves.empty() && moves.back().from + moves.back().length == from &&
            moves.back().to + moves.back().length == size)
            moves.back().length += length;
        else
            moves.push_back({from, size, length});
        size += length;
    }
};

void layOut(const std::vector<NodeSpan>& nodes, Layout& layout)
{
    for (const NodeSpan& n : nodes) {
        const uint64_t start = layout.size;
        layout.add(n.begin, n.headEnd - n.begin);
        // An empty scope stays one: readers take an object without it (an animation layer)
        // for a broken record.
        if (!n.children.empty() || n.scoped) {
            layOut(n.children, layout);
            layout.nulls.push_back(layout.size);
            layout.size += kRecordHead;
        }
        layout.ends.emplace_back(start, layout.size);
    }
}

// The binary FBX at `path` (as the writer made it) with every nested list ended and the
// take's time, in place. False with `why`.
bool endNestedLists(const std::string& path, const TakeTime& take, std::string* why)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        *why = cannotWrite(path, errno);
        return false;
    }
    FileBytes f(fd);
    const auto fail = [&](const std::string& text) {
        ::close(fd);
        *why = text;
        return false;
    };
    char magic[kMagicSize];
    uint32_t version = 0;
    if (f.size() < kMagicSize + 16 || !f.read(0, kMagicSize, magic) ||
        std::memcmp(magic, "Kaydara FBX Binary  \0", 21) != 0)
        return fail("the writer's output is not binary FBX");
    std::memcpy(&version, magic + 23, 4);
    if (version < 7500)
        return fail("unexpected binary FBX version " + std::to_string(version));
    std::vector<NodeSpan> top;
    uint64_t at = kMagicSize;
    // The top-level list ends with a null record; the footer follows.
    bool ok = true;
    while (ok && at + kRecordHead <= f.size()) {
        const uint64_t end = f.readU64(at, &ok);
        if (!ok)
            break;
        if (end == 0) {
            at += kRecordHead;
            break;
        }
        if (end > f.size() || end <= at) {
            ok = false;
            break;
        }
        uint64_t one = at;
        std::vector<NodeSpan> node;
        ok = parseNodes(f, one, end, 0, &node);
        if (ok && node.size() == 1)
            top.push_back(std::move(node[0]));
        at = end;
    }
    char footerId[16];
    char closing[16];
    if (!ok || f.size() < at + 16 || !f.read(at, 16, footerId) || !f.read(f.size() - 16, 16, closing))
        return fail("the writer's binary FBX could not be read back");
    errno = 0;
    if (!putTakeTime(f, top, take, std::string()))
        return fail(cannotWrite(path, errno));
    // Every object has a scope, if an empty one: the writer leaves it off the animation layer,
    // and readers then drop the whole take.
    for (NodeSpan& n : top)
        if (n.name == "Objects")
            for (NodeSpan& object : n.children)
                object.scoped = true;
    Layout layout;
    errno = 0;
    layout.size = kMagicSize;
    layOut(top, layout);
    top.clear();
    layout.nulls.push_back(layout.size);
    layout.size += kRecordHead;
    // Records that move towards the end go last first, those that move towards the start
    // first first: none is overwritten before it has moved.
    for (auto m = layout.moves.rbegin(); ok && m != layout.moves.rend(); ++m)
        if (m->to > m->from)
            ok = f.move(m->from, m->to, m->length);
    for (auto m = layout.moves.begin(); ok && m != layout.moves.end(); ++m)
        if (m->to < m->from)
            ok = f.move(m->from, m->to, m->length);
    const char zeros[kRecordHead] = {};
    for (size_t i = 0; ok && i < layout.ends.size(); ++i)
        ok = f.write(layout.ends[i].first, &layout.ends[i].second, 8);
    for (size_t i = 0; ok && i < layout.nulls.size(); ++i)
        ok = f.write(layout.nulls[i], zeros, kRecordHead);
    // Footer: its id, four zero bytes, zeros to a 16-byte boundary (16 when on one), the
    // version, 120 zero bytes and the closing magic.
    std::string footer(footerId, sizeof footerId);
    footer.append(4, '\0');
    footer.append(16 - ((layout.size + footer.size()) % 16), '\0');
    footer.append(reinterpret_cast<const char*>(&version), 4);
    footer.append(120, '\0');
    footer.append(closing, sizeof closing);
    ok = ok && f.write(layout.size, footer.data(), footer.size()) &&
        ::ftruncate(fd, static_cast<off_t>(layout.size + footer.size())) == 0;
    if (!ok)
        return fail(cannotWrite(path, errno));
    if (::close(fd) != 0) {
        *why = cannotWrite(path, errno);
        return false;
    }
    return true;
}
}  // namespace

struct FbxScene::Data {
    std::unique_ptr<aiScene> scene;
    double frameTime = 0;  // seconds; key times are frame numbers
    bool prepared = false;
    bool everyTrackKeyed = false;
};

// ---- IO settings ----

FbxIOSettings* FbxIOSettings::Create(FbxManager*, const char* name)
{
    return new FbxIOSettings(name ? name : "");
}

void FbxIOSettings::Destroy()
{
    delete this;
}

bool FbxIOSettings::GetBoolProp(const char* name, bool fallback) const
{
    const auto it = bools_.find(name);
    return it == bools_.end() ? fallback : it->second;
}

// ---- registry ----

int FbxIOPluginRegistry::GetWriterFormatCount() const
{
    return kWriterCount;
}

int FbxIOPluginRegistry::GetNativeWriterFormat() const
{
    return 0;
}

bool FbxIOPluginRegistry::WriterIsFBX(int index) const
{
    return index >= 0 && index < kWriterCount && kWriters[index].fbx;
}

const char* FbxIOPluginRegistry::GetWriterFormatDescription(int index) const
{
    return index >= 0 && index < kWriterCount ? kWriters[index].description : nullptr;
}

// ---- manager ----

FbxManager* FbxManager::Create()
{
    return new FbxManager;
}

void FbxManager::Destroy()
{
    delete this;
}

FbxManager::~FbxManager()
{
    if (settings_)
        settings_->Destroy();
}

const char* FbxManager::GetVersion(bool)
{
    static const std::string version = "vexo-fbx 1.0 (Assimp " + std::to_string(aiGetVersionMajor()) + "." +
        std::to_string(aiGetVersionMinor()) + "." + std::to_string(aiGetVersionRevision()) + ")";
    return version.c_str();
}

void FbxManager::GetFileFormatVersion(int& major, int& minor, int& revision)
{
    major = 7;
    minor = 5;
    revision = 0;
}

void FbxManager::SetIOSettings(FbxIOSettings* settings)
{
    if (settings_ && settings_ != settings)
        settings_->Destroy();
    settings_ = settings;
}

bool FbxManager::LoadPluginsDirectory(const char*, const char*)
{
    return false;
}

std::string FbxGetApplicationDirectory()
{
    std::vector<char> buf(4096);
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0)
        return "./";
    std::string path(buf.data(), static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

// ---- scene ----

FbxScene::FbxScene(std::string name)
    : name_(std::move(name))
{}
FbxScene::~FbxScene() = default;

FbxScene* FbxScene::Create(FbxManager*, const char* name)
{
    return new FbxScene(name ? name : "");
}

void FbxScene::Destroy()
{
    delete this;
}

// ---- importer ----

FbxImporter* FbxImporter::Create(FbxManager*, const char*)
{
    return new FbxImporter;
}

void FbxImporter::Destroy()
{
    delete this;
}

bool FbxImporter::Initialize(const char* path, int format, FbxIOSettings*)
{
    initialized_ = false;
    status_.Clear();
    path_ = path ? path : "";
    {
        std::lock_guard<std::mutex> lk(g_hookMutex);
        if (!g_refused.empty() && path_.find(g_refused) != std::string::npos) {
            status_.SetCode(FbxStatus::eFailure, "the import of " + path_ + " was refused (test)");
            return false;
        }
    }
    if (format != -1) {
        status_.SetCode(FbxStatus::eInvalidParameter, "only BVH input (format -1) is read");
        return false;
    }
    std::string why;
    if (!looksLikeBvh(path_, &why)) {
        status_.SetCode(FbxStatus::eInvalidFile, why);
        return false;
    }
    // Assimp's reader leaks what it built of a hierarchy it cannot read, and trusts the depth
    // of the joints and the frame count: such a file is refused here.
    if (!checkBvhFile(path_, &why)) {
        status_.SetCode(FbxStatus::eInvalidFile, why);
        return false;
    }
    frameTime_ = frameTimeOf(path_);
    if (!(frameTime_ > 0)) {
        status_.SetCode(FbxStatus::eInvalidFile, path_ + " is cut short: it has no motion with a frame time");
        return false;
    }
    initialized_ = true;
    return true;
}

void FbxImporter::GetFileVersion(int& major, int& minor, int& revision) const
{
    major = minor = revision = 0;
}

void FbxImporter::SetProgressCallback(FbxProgressCallback callback, void* args)
{
    callback_ = callback;
    args_ = args;
}

bool FbxImporter::Import(FbxScene* scene)
{
    if (!scene || !initialized_) {
        status_.SetCode(FbxStatus::eFailure, "the importer was not initialized");
        return false;
    }
    Progress progress(callback_, args_);
    // A failed allocation fails the import; it never leaves this layer.
    try {
        // The motion read here, the rest by Assimp; a file in any other form is Assimp's whole.
        std::string error;
        std::unique_ptr<aiScene> owned(readBvhScene(path_, &progress, &error));
        if (!owned && !error.empty()) {
            status_.SetCode(FbxStatus::eInvalidFile, error);
            return false;
        }
        if (!owned) {
            Assimp::Importer importer;
            importer.SetProgressHandler(&progress);
            const aiScene* read = importer.ReadFile(path_, 0);
            error = shortQuotes(importer.GetErrorString());
            owned.reset(read ? importer.GetOrphanedScene() : nullptr);
            importer.SetProgressHandler(nullptr);
        }
        if (!owned) {
            status_.SetCode(FbxStatus::eInvalidFile, error.empty() ? "the file could not be read" : error);
            return false;
        }
        if (!owned->mRootNode || owned->mNumAnimations == 0) {
            status_.SetCode(FbxStatus::eInvalidFile, path_ + " holds no skeleton with motion");
            return false;
        }
        auto data = std::make_unique<FbxScene::Data>();
        data->scene = std::move(owned);
        data->frameTime = frameTime_;
        scene->data_ = std::move(data);
    } catch (const std::bad_alloc&) {
        status_.SetCode(FbxStatus::eInsufficientMemory, path_ + ": there is not enough memory to read it");
        return false;
    }
    status_.Clear();
    return true;
}

// ---- exporter ----

FbxExporter* FbxExporter::Create(FbxManager*, const char*)
{
    return new FbxExporter;
}

void FbxExporter::Destroy()
{
    delete this;
}

bool FbxExporter::Initialize(const char* path, int writerIndex, FbxIOSettings*)
{
    g_lastWriter.store(writerIndex);
    status_.Clear();
    writer_ = -1;
    path_ = path ? path : "";
    if (writerIndex < 0 || writerIndex >= kWriterCount) {
        status_.SetCode(FbxStatus::eIndexOutOfRange, "no writer " + std::to_string(writerIndex));
        return false;
    }
    if (!kWriters[writerIndex].assimpId) {
        status_.SetCode(FbxStatus::eFailure,
            std::string(kWriters[writerIndex].description) +
                " cannot be written here; available: FBX binary (*.fbx), FBX ascii (*.fbx), Collada DAE (*.dae)");
        return false;
    }
    if (path_.empty()) {
        status_.SetCode(FbxStatus::eInvalidParameter, "no output path");
        return false;
    }
    writer_ = writerIndex;
    return true;
}

void FbxExporter::SetProgressCallback(FbxProgressCallback callback, void* args)
{
    callback_ = callback;
    args_ = args;
}

bool FbxExporter::Export(FbxScene* scene)
{
    if (writer_ < 0) {
        status_.SetCode(FbxStatus::eFailure, "the exporter was not initialized");
        return false;
    }
    if (!scene || scene->IsEmpty()) {
        status_.SetCode(FbxStatus::eFailure, "the scene is empty");
        return false;
    }
    if (callback_ && !callback_(args_, 0.f, "")) {
        status_.SetCode(FbxStatus::eFailure, "the export was cancelled");
        return false;
    }
    FbxScene::Data& data = *scene->data_;
    const bool fbx = kWriters[writer_].fbx;
    OutFile out;
    FbxStatus::EStatusCode code = FbxStatus::eFailure;
    std::string why;
    // A failed allocation fails the export; it never leaves this layer. A preparation cut
    // short leaves the scene as it was and unmarked: the next export prepares it again.
    try {
        if (!data.prepared) {
            prepareForExport(data.scene.get(), data.frameTime);
            data.prepared = true;
        }
        if (!fbx && !data.everyTrackKeyed) {
            keyEveryTrack(data.scene.get());
            data.everyTrackKeyed = true;
        }
        const TakeTime take = fbx ? takeTimeOf(data.scene.get(), data.frameTime) : TakeTime();
        TakeTimeLines lines(take);
        // The FBX writers write through our IO system: the ascii text gets the take's time on
        // its way to the file, the binary file is mended in place once written.
        out.path = path_;
        out.lines = writer_ == 1 ? &lines : nullptr;
        aiReturn r = aiReturn_FAILURE;
        std::string error;
        {
            // The exporter deletes its progress handler and IO system, however the export ends.
            Assimp::Exporter exporter;
            exporter.SetProgressHandler(new Progress(callback_, args_));
            if (fbx)
                exporter.SetIOHandler(new OutSystem(&out));
            r = exporter.Export(data.scene.get(), kWriters[writer_].assimpId, path_, 0);
            error = exporter.GetErrorString();
        }
        // The ascii text's last line could not be mended for want of memory (see ~OutStream).
        if (out.failed && out.error == ENOMEM)
            throw std::bad_alloc();
        if (out.failed)
            why = cannotWrite(path_, out.error);
        else if (r != aiReturn_SUCCESS)
            why = error.empty() ? "the file could not be written" : error;
        else if (writer_ == 0)
            endNestedLists(path_, take, &why);
    } catch (const std::bad_alloc&) {
        code = FbxStatus::eInsufficientMemory;
        why = path_ + ": there is not enough memory to write it";
    }
    if (!why.empty()) {
        // No half-written file is left behind.
        if (out.opened)
            std::remove(path_.c_str());
        status_.SetCode(code, why);
        return false;
    }
    status_.Clear();
    return true;
}

namespace testing {

void refuseImportOf(const std::string& part)
{
    std::lock_guard<std::mutex> lk(g_hookMutex);
    g_refused = part;
}

int lastWriterIndex()
{
    return g_lastWriter.load();
}

void resetLastWriterIndex()
{
    g_lastWriter.store(-1);
}

void splitWrites(size_t bytes)
{
    g_writePiece.store(bytes);
}

void failPreparationAfter(int tracks)
{
    g_preparedTracksLeft.store(tracks);
}

}  // namespace testing

}  // namespace fbxsdk
