#include "external/fbxsdk/fbxsdk.h"

#include <algorithm>
#include <assimp/Exporter.hpp>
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
#include <cstring>
#include <fstream>
#include <mutex>
#include <unistd.h>
#include <vector>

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

// Forwards Assimp's progress to a callback and never asks it to stop.
class Progress : public Assimp::ProgressHandler
{
public:
    Progress(FbxProgressCallback callback, void* args)
        : callback_(callback)
        , args_(args)
    {}
    bool Update(float percentage) override
    {
        if (callback_)
            callback_(args_, percentage < 0.f ? 0.f : percentage * 100.f, "");
        return true;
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

// `keys` resampled at `times` (already converted: each key holds the value of the last one at
// or before it), or as one key at the first of them when `single`.
template <typename Key, typename Value, typename Time>
void resample(Key*& keys, unsigned& count, const std::vector<double>& times, bool single, Value neutral, Time convert)
{
    const unsigned n = times.empty() ? 0u : single ? 1u : static_cast<unsigned>(times.size());
    auto* out = new Key[n];
    unsigned from = 0;
    for (unsigned k = 0; k < n; ++k) {
        while (from + 1 < count && convert(keys[from + 1].mTime) <= times[k])
            ++from;
        out[k].mTime = times[k];
        out[k].mValue = count > 0 ? keys[from].mValue : neutral;
    }
    delete[] keys;
    keys = out;
    count = n;
}

// Times in seconds, ticks per second 1, and keys on every frame of every track that moves;
// a track of one key stays one key (a constant curve for the FBX writers, which write each
// track on its own).
void prepareForExport(aiScene* scene, double frameTime)
{
    aiNode* joint = scene->mRootNode;
    if (!joint)
        return;
    auto* root = new aiNode("RootNode");
    const unsigned children = joint->mNumMeshes > 0 ? 2 : 1;
    root->mChildren = new aiNode*[children];
    root->mNumChildren = children;
    root->mChildren[0] = joint;
    joint->mParent = root;
    if (joint->mNumMeshes > 0) {
        auto* mesh = new aiNode("SkeletonMesh");
        mesh->mMeshes = joint->mMeshes;
        mesh->mNumMeshes = joint->mNumMeshes;
        joint->mMeshes = nullptr;
        joint->mNumMeshes = 0;
        mesh->mParent = root;
        root->mChildren[1] = mesh;
    }
    scene->mRootNode = root;

    std::vector<double> times;
    for (unsigned a = 0; a < scene->mNumAnimations; ++a) {
        aiAnimation* anim = scene->mAnimations[a];
        const double tps = anim->mTicksPerSecond > 0 ? anim->mTicksPerSecond : 1.0;
        // The writer truncates to whole FBX time units: aim at the middle of the nearest one.
        const auto seconds = [&](double ticks) {
            return frameTime > 0 ? (std::round(ticks * frameTime * kFbxSecond) + 0.5) / kFbxSecond : ticks / tps;
        };
        for (unsigned c = 0; c < anim->mNumChannels; ++c) {
            aiNodeAnim* ch = anim->mChannels[c];
            fullestTimes(ch, seconds, &times);
            resample(ch->mPositionKeys, ch->mNumPositionKeys, times, ch->mNumPositionKeys <= 1, aiVector3D(0, 0, 0),
                seconds);
            resample(
                ch->mRotationKeys, ch->mNumRotationKeys, times, ch->mNumRotationKeys <= 1, aiQuaternion(), seconds);
            resample(
                ch->mScalingKeys, ch->mNumScalingKeys, times, ch->mNumScalingKeys <= 1, aiVector3D(1, 1, 1), seconds);
        }
        anim->mDuration = frameTime > 0 ? anim->mDuration * frameTime : anim->mDuration / tps;
        anim->mTicksPerSecond = 1.0;
    }
}

// Every track of a prepared scene on every key time of its channel (the Collada writer
// takes a channel's keys as one transform per key).
void keyEveryTrack(aiScene* scene)
{
    std::vector<double> times;
    const auto same = [](double t) { return t; };
    for (unsigned a = 0; a < scene->mNumAnimations; ++a)
        for (unsigned c = 0; c < scene->mAnimations[a]->mNumChannels; ++c) {
            aiNodeAnim* ch = scene->mAnimations[a]->mChannels[c];
            fullestTimes(ch, same, &times);
            resample(ch->mPositionKeys, ch->mNumPositionKeys, times, false, aiVector3D(0, 0, 0), same);
            resample(ch->mRotationKeys, ch->mNumRotationKeys, times, false, aiQuaternion(), same);
            resample(ch->mScalingKeys, ch->mNumScalingKeys, times, false, aiVector3D(1, 1, 1), same);
        }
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

// The ascii FBX `text` with the take's time in the global settings and every animation stack.
std::string withTakeTime(const std::string& text, const TakeTime& t)
{
    std::string out;
    out.reserve(text.size() + 64);
    bool inStack = false;
    int depth = 0;
    int stackDepth = 0;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        std::string line = text.substr(at, end - at);
        at = end;
        const size_t first = line.find_first_not_of(" \t");
        const std::string body = first == std::string::npos ? std::string() : line.substr(first);
        if (body.rfind("AnimationStack: ", 0) == 0) {
            inStack = true;
            stackDepth = depth;
        }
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
        char rate[64];
        std::snprintf(rate, sizeof rate, "%.17g", t.customRate);
        value("TimeMode", std::to_string(t.mode));
        value("CustomFrameRate", rate);
        value("TimeSpanStart", std::to_string(t.start));
        value("TimeSpanStop", std::to_string(t.stop));
        if (inStack) {
            value("LocalStart", std::to_string(t.start));
            value("ReferenceStart", std::to_string(t.start));
            value("LocalStop", std::to_string(t.stop));
            value("ReferenceStop", std::to_string(t.stop));
        }
        const size_t last = body.find_last_not_of(" \t\r\n");
        if (last != std::string::npos && body[last] == '{')
            ++depth;
        if (!body.empty() && body[0] == '}') {
            --depth;
            if (inStack && depth <= stackDepth)
                inStack = false;
        }
        out += line;
    }
    return out;
}

// ---- binary FBX node records ----
//
// Assimp 5.2's binary writer leaves out the 25-byte null record that ends every nested node
// list; strict readers (Blender's, Assimp's own) refuse such files. The file is read back as
// node records and written again with those records and a footer padded to its 16 bytes.

struct NodeSpan {
    size_t begin = 0;
    size_t headEnd = 0;  // after the name and the properties
    bool scoped = false;  // has a list of children, if only an empty one (an object's scope)
    std::vector<NodeSpan> children;
};

uint64_t readU64(const std::string& d, size_t at)
{
    uint64_t v = 0;
    std::memcpy(&v, d.data() + at, 8);
    return v;
}

void putU64(std::string& d, size_t at, uint64_t v)
{
    std::memcpy(&d[at], &v, 8);
}

constexpr size_t kRecordHead = 25;  // end offset, property count, property bytes, name length
constexpr size_t kMagicSize = 27;  // "Kaydara FBX Binary  \0\x1a\0" and the version

// The node records in [at, limit); `at` is left after the list (and its null record).
bool parseNodes(const std::string& d, size_t& at, size_t limit, int depth, std::vector<NodeSpan>* out)
{
    if (depth > 64)
        return false;
    while (at + kRecordHead <= limit) {
        const uint64_t end = readU64(d, at);
        if (end == 0) {
            at += kRecordHead;
            return true;
        }
        const uint64_t propBytes = readU64(d, at + 16);
        const size_t nameLength = static_cast<unsigned char>(d[at + 24]);
        NodeSpan node;
        node.begin = at;
        if (end > limit || end <= at || propBytes > end - at - kRecordHead - nameLength)
            return false;
        node.headEnd = at + kRecordHead + nameLength + static_cast<size_t>(propBytes);
        size_t child = node.headEnd;
        node.scoped = child < end;
        if (child < end && !parseNodes(d, child, static_cast<size_t>(end), depth + 1, &node.children))
            return false;
        out->push_back(std::move(node));
        at = static_cast<size_t>(end);
    }
    return at == limit;
}

void writeNodes(const std::string& d, const std::vector<NodeSpan>& nodes, std::string& out)
{
    for (const NodeSpan& n : nodes) {
        const size_t start = out.size();
        out.append(d, n.begin, n.headEnd - n.begin);
        // An empty scope stays one: readers take an object without it (an animation layer)
        // for a broken record.
        if (!n.children.empty() || n.scoped) {
            writeNodes(d, n.children, out);
            out.append(kRecordHead, '\0');
        }
        putU64(out, start, out.size());
    }
}

std::string nodeName(const std::string& d, const NodeSpan& n)
{
    return d.substr(n.begin + kRecordHead, static_cast<unsigned char>(d[n.begin + 24]));
}

// Sets the value of a binary "P" record named `name` (its fifth property) in place, when it
// has the type `type` ('I', 'L' or 'D').
void setP70(std::string& d, const NodeSpan& n, const char* name, char type, const void* value)
{
    size_t at = n.begin + kRecordHead + 1;
    std::string first;
    for (int i = 0; i < 4; ++i) {
        if (at + 5 > n.headEnd || (d[at] != 'S' && d[at] != 'R'))
            return;
        uint32_t length = 0;
        std::memcpy(&length, d.data() + at + 1, 4);
        if (length > n.headEnd - at - 5)
            return;
        if (i == 0)
            first = d.substr(at + 5, length);
        at += 5 + length;
    }
    const size_t size = type == 'I' ? 4 : 8;
    if (first != name || at + 1 + size > n.headEnd || d[at] != type)
        return;
    std::memcpy(&d[at + 1], value, size);
}

// The take's time written into the binary FBX `d`: the global settings' time mode, custom
// rate and span, and every animation stack's span.
void putTakeTime(std::string& d, const std::vector<NodeSpan>& nodes, const TakeTime& t, const std::string& owner)
{
    for (const NodeSpan& n : nodes) {
        const std::string name = nodeName(d, n);
        if (name == "P" && owner == "GlobalSettings") {
            const int32_t mode = t.mode;
            setP70(d, n, "TimeMode", 'I', &mode);
            setP70(d, n, "CustomFrameRate", 'D', &t.customRate);
            setP70(d, n, "TimeSpanStart", 'L', &t.start);
            setP70(d, n, "TimeSpanStop", 'L', &t.stop);
        } else if (name == "P" && owner == "AnimationStack") {
            setP70(d, n, "LocalStart", 'L', &t.start);
            setP70(d, n, "ReferenceStart", 'L', &t.start);
            setP70(d, n, "LocalStop", 'L', &t.stop);
            setP70(d, n, "ReferenceStop", 'L', &t.stop);
        } else if (name == "Properties70") {
            putTakeTime(d, n.children, t, owner);
        } else {
            putTakeTime(d, n.children, t, name);
        }
    }
}

// The binary FBX `d` (as the writer made it) with every nested list ended and the take's
// time, written to `path`. False with `why`.
bool writeWithNestedListsEnded(std::string d, const TakeTime& take, const std::string& path, std::string* why)
{
    uint32_t version = 0;
    if (d.size() < kMagicSize + 16 || d.compare(0, 21, "Kaydara FBX Binary  \0", 21) != 0) {
        *why = "the writer's output is not binary FBX";
        return false;
    }
    std::memcpy(&version, d.data() + 23, 4);
    if (version < 7500) {
        *why = "unexpected binary FBX version " + std::to_string(version);
        return false;
    }
    std::vector<NodeSpan> top;
    size_t at = kMagicSize;
    // The top-level list ends with a null record; the footer follows.
    bool ok = true;
    while (ok && at + kRecordHead <= d.size()) {
        if (readU64(d, at) == 0) {
            at += kRecordHead;
            break;
        }
        const uint64_t end = readU64(d, at);
        if (end > d.size() || end <= at) {
            ok = false;
            break;
        }
        size_t one = at;
        std::vector<NodeSpan> node;
        ok = parseNodes(d, one, static_cast<size_t>(end), 0, &node);
        if (ok && node.size() == 1)
            top.push_back(std::move(node[0]));
        at = static_cast<size_t>(end);
    }
    if (!ok || d.size() < at + 16) {
        *why = "the writer's binary FBX could not be read back";
        return false;
    }
    putTakeTime(d, top, take, std::string());
    // Every object has a scope, if an empty one: the writer leaves it off the animation layer,
    // and readers then drop the whole take.
    for (NodeSpan& n : top)
        if (nodeName(d, n) == "Objects")
            for (NodeSpan& object : n.children)
                object.scoped = true;
    std::string out;
    out.reserve(d.size() + d.size() / 16 + 512);
    out.append(d, 0, kMagicSize);
    writeNodes(d, top, out);
    out.append(kRecordHead, '\0');
    // Footer: its id, four zero bytes, zeros to a 16-byte boundary (16 when on one), the
    // version, 120 zero bytes and the closing magic.
    out.append(d, at, 16);
    out.append(4, '\0');
    const size_t pad = 16 - (out.size() % 16);
    out.append(pad, '\0');
    out.append(reinterpret_cast<const char*>(&version), 4);
    out.append(120, '\0');
    out.append(d, d.size() - 16, 16);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    file.close();
    if (!file) {
        *why = "cannot write " + path;
        return false;
    }
    return true;
}

// `text` written to `path`; false with `why`.
bool writeText(const std::string& text, const std::string& path, std::string* why)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    file.close();
    if (!file) {
        *why = "cannot write " + path;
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
    // Assimp's reader leaks what it built of a hierarchy that ends early: such a file is
    // refused here.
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
    Assimp::Importer importer;
    importer.SetProgressHandler(&progress);
    const aiScene* read = importer.ReadFile(path_, 0);
    std::string error = importer.GetErrorString();
    aiScene* owned = read ? importer.GetOrphanedScene() : nullptr;
    importer.SetProgressHandler(nullptr);
    if (!owned) {
        status_.SetCode(FbxStatus::eInvalidFile, error.empty() ? "the file could not be read" : error);
        return false;
    }
    if (!owned->mRootNode || owned->mNumAnimations == 0) {
        delete owned;
        status_.SetCode(FbxStatus::eInvalidFile, path_ + " holds no skeleton with motion");
        return false;
    }
    scene->data_.reset(new FbxScene::Data);
    scene->data_->scene.reset(owned);
    scene->data_->frameTime = frameTime_;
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
    FbxScene::Data& data = *scene->data_;
    if (!data.prepared) {
        prepareForExport(data.scene.get(), data.frameTime);
        data.prepared = true;
    }
    if (!kWriters[writer_].fbx && !data.everyTrackKeyed) {
        keyEveryTrack(data.scene.get());
        data.everyTrackKeyed = true;
    }
    Progress progress(callback_, args_);
    Assimp::Exporter exporter;
    exporter.SetProgressHandler(&progress);
    // The binary writer's output is mended in memory before it reaches the file.
    const aiExportDataBlob* blob = nullptr;
    aiReturn r = aiReturn_FAILURE;
    if (kWriters[writer_].fbx) {
        blob = exporter.ExportToBlob(data.scene.get(), kWriters[writer_].assimpId, 0);
        r = blob && blob->data ? aiReturn_SUCCESS : aiReturn_FAILURE;
    } else {
        r = exporter.Export(data.scene.get(), kWriters[writer_].assimpId, path_, 0);
    }
    const std::string error = exporter.GetErrorString();
    exporter.SetProgressHandler(nullptr);
    if (r != aiReturn_SUCCESS) {
        status_.SetCode(FbxStatus::eFailure, error.empty() ? "the file could not be written" : error);
        return false;
    }
    std::string why;
    if (blob) {
        const TakeTime take = takeTimeOf(data.scene.get(), data.frameTime);
        std::string bytes(static_cast<const char*>(blob->data), blob->size);
        const bool written = writer_ == 0 ? writeWithNestedListsEnded(std::move(bytes), take, path_, &why)
                                          : writeText(withTakeTime(bytes, take), path_, &why);
        if (!written) {
            status_.SetCode(FbxStatus::eFailure, why);
            return false;
        }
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

}  // namespace testing

}  // namespace fbxsdk
