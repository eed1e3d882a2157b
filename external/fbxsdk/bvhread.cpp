#include "external/fbxsdk/bvhread.h"

#include <assimp/Importer.hpp>
#include <assimp/ProgressHandler.hpp>
#include <assimp/anim.h>
#include <assimp/defs.h>
#include <assimp/fast_atof.h>
#include <assimp/matrix3x3.h>
#include <assimp/matrix4x4.h>
#include <assimp/quaternion.h>
#include <assimp/scene.h>
#include <atomic>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "external/fbxsdk/fbxsdk_test.h"

namespace fbxsdk {

// Named, not anonymous: the library builds as one unit, beside the writer's own helpers.
namespace bvhread_detail {

enum class Channel { PositionX, PositionY, PositionZ, RotationX, RotationY, RotationZ };

struct Joint {
    std::string name;
    std::vector<Channel> channels;
    int position[3] = {-1, -1, -1};  // the value index of X, Y, Z position (the last one named)
};

// The most of a file's start read to find its hierarchy and first frame.
constexpr size_t kHeadLimit = size_t(16) << 20;
// The motion is read this much at a time.
constexpr size_t kPiece = size_t(1) << 20;

// What the number parsing throws where Assimp's reader would throw its import error (a
// number too long for 64 bits).
struct NotANumber {
    template <typename... Args> explicit NotANumber(Args&&...) {}
};

bool space(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// The next token of s from at, split as Assimp's BVH reader splits: white space between
// tokens, and a brace that begins a token is a token of its own.
std::string_view nextToken(std::string_view s, size_t& at)
{
    while (at < s.size() && space(s[at]))
        ++at;
    const size_t begin = at;
    while (at < s.size() && !space(s[at])) {
        ++at;
        if (at - begin == 1 && (s[begin] == '{' || s[begin] == '}'))
            break;
    }
    return s.substr(begin, at - begin);
}

// A whole token as a float, as Assimp's reader takes it; false when it is not one.
bool floatOf(std::string_view token, float& out)
{
    if (token.empty())
        return false;
    const std::string text(token);
    try {
        const char* end = Assimp::fast_atoreal_move<float, NotANumber>(text.c_str(), out);
        return end == text.c_str() + text.size();
    } catch (...) {
        return false;
    }
}

bool channelOf(std::string_view token, Channel& out)
{
    static const struct {
        const char* name;
        Channel channel;
    } kNames[] = {{"Xposition", Channel::PositionX}, {"Yposition", Channel::PositionY},
        {"Zposition", Channel::PositionZ}, {"Xrotation", Channel::RotationX}, {"Yrotation", Channel::RotationY},
        {"Zrotation", Channel::RotationZ}};
    for (const auto& n : kNames)
        if (token == n.name) {
            out = n.channel;
            return true;
        }
    return false;
}

// What the file's start gives: the joints in the reader's order (the hierarchy's), the
// frame count, and where the frame count's token and the motion values lie.
struct Layout {
    std::vector<Joint> joints;
    size_t channels = 0;
    unsigned frames = 0;
    size_t countBegin = 0, countEnd = 0;  // the frame count's token
    size_t valuesBegin = 0;  // the first value's first byte (or white space before it)
    size_t firstFrameEnd = 0;  // one past the first frame's last value
};

// The hierarchy and the motion's head of `head` (the file's start); false when anything is
// not as Assimp's reader would take it, or the first frame does not end within `head`.
bool readLayout(std::string_view head, Layout& out)
{
    size_t at = 0;
    if (nextToken(head, at) != "HIERARCHY")
        return false;
    std::vector<int> open;  // the joints whose braces are open; -1 for an end site
    int pending = -2;  // what the next "{" opens: a joint's index, -1 an end site, -2 nothing
    for (;;) {
        const std::string_view token = nextToken(head, at);
        if (token.empty() || (pending != -2 && token != "{"))
            return false;
        if (token == "MOTION") {
            if (!open.empty() || out.joints.empty())
                return false;
            break;
        }
        if (token == "ROOT" || token == "JOINT") {
            if ((token == "ROOT") != out.joints.empty() || pending != -2 || out.joints.size() >= size_t(kBvhMaxJoints))
                return false;
            const std::string_view name = nextToken(head, at);
            if (name.empty() || name == "{" || name == "}")
                return false;
            out.joints.push_back({std::string(name), {}, {-1, -1, -1}});
            pending = static_cast<int>(out.joints.size()) - 1;
        } else if (token == "End") {
            if (nextToken(head, at) != "Site" || pending != -2 || open.empty() || open.back() < 0)
                return false;
            pending = -1;
        } else if (token == "{") {
            if (pending == -2 || (pending >= 0 && open.size() >= size_t(kBvhMaxNesting)))
                return false;
            open.push_back(pending);
            pending = -2;
        } else if (token == "}") {
            if (open.empty() || pending != -2)
                return false;
            open.pop_back();
        } else if (token == "OFFSET") {
            float v;
            for (int i = 0; i < 3; ++i)
                if (!floatOf(nextToken(head, at), v))
                    return false;
        } else if (token == "CHANNELS") {
            if (open.empty() || open.back() < 0 || pending != -2)
                return false;
            Joint& joint = out.joints[size_t(open.back())];
            float count;
            if (!floatOf(nextToken(head, at), count) || !(count >= 0) || count > 64)
                return false;
            for (unsigned i = 0; i < unsigned(count); ++i) {
                Channel c;
                if (!channelOf(nextToken(head, at), c))
                    return false;
                if (c <= Channel::PositionZ)
                    joint.position[int(c)] = static_cast<int>(joint.channels.size());
                joint.channels.push_back(c);
            }
            out.channels += joint.channels.size();
        } else {
            return false;
        }
    }
    if (nextToken(head, at) != "Frames:")
        return false;
    while (at < head.size() && space(head[at]))
        ++at;
    out.countBegin = at;
    float frames;
    if (!floatOf(nextToken(head, at), frames) || !(frames >= 1) || double(frames) >= 4294967296.0)
        return false;
    out.countEnd = at;
    out.frames = static_cast<unsigned>(frames);
    float frameTime;
    if (nextToken(head, at) != "Frame" || nextToken(head, at) != "Time:" || !floatOf(nextToken(head, at), frameTime))
        return false;
    out.valuesBegin = at;
    if (out.channels == 0)
        return false;
    for (size_t i = 0; i < out.channels; ++i) {
        const std::string_view token = nextToken(head, at);
        if (token.empty() || at == head.size())
            return false;  // not whole within the head
    }
    out.firstFrameEnd = at;
    // a joint read with six channels takes its position from them
    for (const Joint& joint : out.joints)
        if (joint.channels.size() == 6 && (joint.position[0] < 0 || joint.position[1] < 0 || joint.position[2] < 0))
            return false;
    return true;
}

// The file's values from an offset on, a token at a time.
class ValueReader
{
public:
    ValueReader(int fd, off_t from)
        : fd_(fd)
        , offset_(from)
    {
        buf_.resize(kPiece + 1);
    }

    // The next value; false at the end, on a read error or on a token that is no number.
    bool next(float& out)
    {
        for (;;) {
            while (at_ < size_ && space(buf_[at_]))
                ++at_;
            if (at_ == size_) {
                if (!refill(0))
                    return false;
                continue;
            }
            size_t end = at_;
            while (end < size_ && !space(buf_[end]))
                ++end;
            if (end == size_ && !eof_) {
                // the token may go on in the next piece
                if (!refill(size_ - at_))
                    return false;
                continue;
            }
            const char* begin = buf_.data() + at_;
            try {
                const char* stop = Assimp::fast_atoreal_move<float, NotANumber>(begin, out);
                if (stop != buf_.data() + end || end == at_)
                    return false;
            } catch (...) {
                return false;
            }
            at_ = end;
            return true;
        }
    }

private:
    // Keeps the last `keep` bytes at the front and reads behind them; false at the end of
    // the file with nothing kept, or on a read error.
    bool refill(size_t keep)
    {
        if (eof_)
            return false;
        if (keep >= kPiece)
            return false;  // a token longer than a piece is no number
        if (keep)
            std::memmove(buf_.data(), buf_.data() + size_ - keep, keep);
        size_ = keep;
        at_ = 0;
        while (size_ < kPiece) {
            const ssize_t n = ::pread(fd_, buf_.data() + size_, kPiece - size_, offset_);
            if (n < 0)
                return false;
            if (n == 0) {
                eof_ = true;
                break;
            }
            size_ += size_t(n);
            offset_ += n;
        }
        buf_[size_] = '\0';
        return size_ > 0;
    }

    int fd_;
    off_t offset_;
    std::vector<char> buf_;
    size_t size_ = 0;
    size_t at_ = 0;
    bool eof_ = false;
};

struct Fd {
    int fd;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// The most of a token kept: a longer one is no keyword, and no number here.
constexpr size_t kTokenKept = 4096;

// The file's tokens from its start, split as Assimp's reader splits them, a piece at a time.
class TokenStream
{
public:
    struct Token {
        std::string text;  // at most kTokenKept bytes of it
        uint64_t length = 0;
        uint64_t line = 1;
        uint64_t end = 0;  // the file offset one past it
        bool is(const char* word) const { return length == std::strlen(word) && text == word; }
    };

    explicit TokenStream(int fd)
        : fd_(fd)
    {
        buf_.resize(kPiece);
    }

    // The next token; false at the end of the file or on a read error.
    bool next(Token& t)
    {
        for (;;) {
            while (at_ < size_ && space(buf_[at_])) {
                if (buf_[at_] == '\n')
                    ++line_;
                ++at_;
            }
            if (at_ < size_)
                break;
            if (!fill())
                return false;
        }
        t.text.clear();
        t.length = 0;
        t.line = line_;
        for (;;) {
            while (at_ < size_ && !space(buf_[at_])) {
                const char c = buf_[at_++];
                if (t.text.size() < kTokenKept)
                    t.text.push_back(c);
                if (++t.length == 1 && (c == '{' || c == '}'))
                    break;
            }
            if (at_ < size_ || (t.length == 1 && (t.text == "{" || t.text == "}")) || !fill())
                break;
        }
        t.end = offset_ + at_;
        return true;
    }

private:
    bool fill()
    {
        offset_ += size_;
        size_ = at_ = 0;
        if (eof_)
            return false;
        const ssize_t n = ::pread(fd_, buf_.data(), buf_.size(), off_t(offset_));
        if (n <= 0) {
            eof_ = true;
            return false;
        }
        size_ = size_t(n);
        return true;
    }

    int fd_;
    std::vector<char> buf_;
    size_t size_ = 0;
    size_t at_ = 0;
    uint64_t offset_ = 0;  // of buf_[0]
    uint64_t line_ = 1;
    bool eof_ = false;
};

// Whether `frames` frames of `channels` values fit in `left` bytes: each value takes a
// character and the white space before it, a frame without values a line end.
bool framesFit(uint64_t frames, uint64_t channels, uint64_t left)
{
    const uint64_t perFrame = channels == 0 ? 1 : channels > UINT64_MAX / 2 ? UINT64_MAX : 2 * channels;
    return frames <= left / perFrame;
}

// Whether `frames` frames of `joints` joints are no more joint frames than a file of `size`
// bytes may ask for.
bool jointFramesFit(uint64_t frames, uint64_t joints, uint64_t size)
{
    if (joints == 0 || size > UINT64_MAX / kBvhJointFramesPerByte)
        return true;
    return frames <= size * kBvhJointFramesPerByte / joints;
}

std::atomic<bool> g_failKeys{false};

// `n` keys, as the reader's tracks hold them.
template <typename Key> Key* newKeys(unsigned n)
{
    if (g_failKeys.load(std::memory_order_relaxed))
        throw std::bad_alloc();
    return new Key[n];
}

}  // namespace bvhread_detail

std::string bvhExcerpt(std::string_view token, uint64_t length)
{
    constexpr size_t kShown = 32;
    if (length <= kShown && token.size() == length)
        return std::string(token);
    size_t cut = token.size() < kShown ? token.size() : kShown;
    while (cut > 0 && cut < token.size() && (static_cast<unsigned char>(token[cut]) & 0xC0) == 0x80)
        --cut;  // not inside a UTF-8 character
    return std::string(token.substr(0, cut)) + "... (" + std::to_string(length) + " bytes)";
}

std::string shortQuotes(const std::string& reason)
{
    constexpr size_t kLongest = 32;
    constexpr size_t kReasonLimit = 1024;
    std::string out;
    size_t at = 0;
    for (;;) {
        const size_t open = reason.find('"', at);
        const size_t close = open == std::string::npos ? open : reason.find('"', open + 1);
        if (close == std::string::npos)
            break;
        out.append(reason, at, open + 1 - at);
        const std::string_view inner = std::string_view(reason).substr(open + 1, close - open - 1);
        out += inner.size() > kLongest ? bvhExcerpt(inner, inner.size()) : std::string(inner);
        out += '"';
        at = close + 1;
    }
    out.append(reason, at, std::string::npos);
    if (out.size() > kReasonLimit)
        out = bvhExcerpt(out, out.size());
    return out;
}

bool checkBvhFile(const std::string& path, std::string* why)
{
    using namespace bvhread_detail;
    Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    struct stat st;
    if (file.fd < 0 || ::fstat(file.fd, &st) != 0) {
        *why = "cannot open " + path;
        return false;
    }
    TokenStream tokens(file.fd);
    TokenStream::Token t;
    bool more = true;
    const auto next = [&] {
        more = more && tokens.next(t);
        if (!more) {
            t.text.clear();
            t.length = 0;
        }
        return more;
    };
    const auto refuse = [&](const std::string& what) {
        *why = path + (more ? ", line " : " is cut short, at line ") + std::to_string(t.line) + ": " + what;
        return false;
    };
    const auto found = [&] { return more ? ", found \"" + bvhExcerpt(t.text, t.length) + "\"" : std::string(); };
    // The next token as a number, as Assimp's reader reads one.
    float value = 0;
    const auto number = [&] { return next() && t.length <= kTokenKept && floatOf(t.text, value); };

    if (!next() || !t.is("HIERARCHY"))
        return refuse("expected HIERARCHY" + found());
    if (!next() || !t.is("ROOT"))
        return refuse("expected ROOT" + found());
    uint64_t channels = 0;
    uint64_t joints = 0;
    int depth = 0;
    // per depth: the open joint there has its CHANNELS line (Assimp's reader takes a second
    // one as more channels of the joint, and leaks what it made when the motion then fails)
    std::vector<bool> hasChannels(size_t(kBvhMaxNesting) + 1, false);
    // A joint: its name, "{", then its contents up to its "}".
    bool joint = true;
    while (depth > 0 || joint) {
        if (joint) {
            if (!next() || t.is("{"))
                return refuse("expected a joint's name" + found());
            if (!next() || !t.is("{"))
                return refuse("expected \"{\" after a joint's name" + found());
            if (++depth > kBvhMaxNesting)
                return refuse("the joints are nested more than " + std::to_string(kBvhMaxNesting) + " deep");
            hasChannels[size_t(depth)] = false;
            if (++joints > uint64_t(kBvhMaxJoints))
                return refuse("the hierarchy holds more than " + std::to_string(kBvhMaxJoints) + " joints");
            joint = false;
            continue;
        }
        if (!next())
            return refuse("the hierarchy ends before its joints are closed");
        if (t.is("OFFSET")) {
            for (int i = 0; i < 3; ++i)
                if (!number())
                    return refuse("expected a number of the offset" + found());
        } else if (t.is("CHANNELS")) {
            if (hasChannels[size_t(depth)])
                return refuse("a joint holds a second CHANNELS line");
            hasChannels[size_t(depth)] = true;
            if (!number() || !(value >= 0) || double(value) >= 4294967296.0)
                return refuse("expected a channel count" + found());
            const uint32_t count = static_cast<uint32_t>(value);
            for (uint32_t i = 0; i < count; ++i) {
                Channel c;
                if (!next() || t.length > kTokenKept || !channelOf(t.text, c))
                    return refuse("expected a channel" + found());
            }
            channels += count;
        } else if (t.is("JOINT")) {
            joint = true;
        } else if (t.is("End")) {
            if (!next() || !t.is("Site"))
                return refuse("expected \"End Site\"" + found());
            if (!next() || !t.is("{"))
                return refuse("expected \"{\" after \"End Site\"" + found());
            for (;;) {
                if (!next())
                    return refuse("the hierarchy ends inside an end site");
                if (t.is("}"))
                    break;
                if (!t.is("OFFSET"))
                    return refuse("expected OFFSET or \"}\" in an end site" + found());
                for (int i = 0; i < 3; ++i)
                    if (!number())
                        return refuse("expected a number of the offset" + found());
            }
        } else if (t.is("}")) {
            --depth;
        } else {
            return refuse("expected a joint's OFFSET, CHANNELS, JOINT, End Site or \"}\"" + found());
        }
    }
    if (!next() || !t.is("MOTION"))
        return refuse("expected MOTION after the hierarchy" + found());
    if (!next() || !t.is("Frames:"))
        return refuse("expected \"Frames:\"" + found());
    if (!number() || !(value >= 0) || double(value) >= 4294967296.0)
        return refuse("expected a frame count" + found());
    const uint32_t frames = static_cast<uint32_t>(value);
    if (!next() || !t.is("Frame") || !next() || !t.is("Time:"))
        return refuse("expected \"Frame Time:\"" + found());
    if (!number())
        return refuse("expected the frame time" + found());
    const uint64_t size = uint64_t(st.st_size);
    const uint64_t left = size > t.end ? size - t.end : 0;
    if (!framesFit(frames, channels, left))
        return refuse("the file claims " + std::to_string(frames) + " frames of " + std::to_string(channels) +
            " values, more than the " + std::to_string(left) + " bytes after the frame time can hold");
    if (!jointFramesFit(frames, joints, size))
        return refuse("the file claims " + std::to_string(frames) + " frames of " + std::to_string(joints) +
            " joints, " + std::to_string(uint64_t(frames) * joints) + " joint frames, more than the " +
            std::to_string(size * kBvhJointFramesPerByte) + " (" + std::to_string(kBvhJointFramesPerByte) +
            " a byte) read from a file of " + std::to_string(size) + " bytes");
    return true;
}

aiScene* readBvhScene(const std::string& path, Assimp::ProgressHandler* progress, std::string* why)
{
    using namespace bvhread_detail;
    Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0)
        return nullptr;
    // the hierarchy and the first frame
    std::string head;
    Layout layout;
    for (size_t want = size_t(64) << 10;; want *= 4) {
        want = want < kHeadLimit ? want : kHeadLimit;
        head.resize(want);
        size_t got = 0;
        while (got < want) {
            const ssize_t n = ::pread(file.fd, &head[got], want - got, off_t(got));
            if (n <= 0)
                break;
            got += size_t(n);
        }
        head.resize(got);
        layout = Layout();
        if (readLayout(head, layout))
            break;
        if (got < want || want == kHeadLimit)
            return nullptr;
    }

    struct stat st;
    if (::fstat(file.fd, &st) != 0 || uint64_t(st.st_size) < layout.valuesBegin ||
        !framesFit(layout.frames, layout.channels, uint64_t(st.st_size) - layout.valuesBegin))
        return nullptr;
    // every joint's track gets a key a frame, whether the joint has channels or not
    if (!jointFramesFit(layout.frames, layout.joints.size(), uint64_t(st.st_size))) {
        if (why)
            *why = path + ": the file claims " + std::to_string(layout.frames) + " frames of " +
                std::to_string(layout.joints.size()) + " joints, more joint frames than a file of " +
                std::to_string(st.st_size) + " bytes is read into";
        return nullptr;
    }

    // Assimp's reader on the hierarchy and the first frame alone: the nodes, the skeleton
    // mesh and a one-frame animation whose tracks take the keys read below
    std::string first = head.substr(0, layout.countBegin) + "1" +
        head.substr(layout.countEnd, layout.firstFrameEnd - layout.countEnd) + "\n";
    head.clear();
    head.shrink_to_fit();
    Assimp::Importer importer;
    if (!importer.ReadFileFromMemory(first.data(), first.size(), 0, "bvh"))
        return nullptr;
    std::unique_ptr<aiScene> scene(importer.GetOrphanedScene());
    if (!scene || scene->mNumAnimations != 1 || !scene->mAnimations[0] ||
        scene->mAnimations[0]->mNumChannels != layout.joints.size())
        return nullptr;
    aiAnimation* anim = scene->mAnimations[0];
    const unsigned frames = layout.frames;
    for (size_t j = 0; j < layout.joints.size(); ++j) {
        aiNodeAnim* track = anim->mChannels[j];
        if (!track || layout.joints[j].name != track->mNodeName.C_Str() || track->mNumRotationKeys != 1)
            return nullptr;
        // each array replaced only once the new one is had: the track stays whole when memory runs out
        aiQuatKey* rotations = newKeys<aiQuatKey>(frames);
        delete[] track->mRotationKeys;
        track->mRotationKeys = rotations;
        track->mNumRotationKeys = frames;
        if (layout.joints[j].channels.size() == 6) {
            aiVectorKey* positions = newKeys<aiVectorKey>(frames);
            delete[] track->mPositionKeys;
            track->mPositionKeys = positions;
            track->mNumPositionKeys = frames;
        }
    }
    anim->mDuration = double(frames - 1);

    ValueReader values(file.fd, off_t(layout.valuesBegin));
    std::vector<float> frame(layout.channels);
    const unsigned step = frames / 64 + 1;
    for (unsigned fr = 0; fr < frames; ++fr) {
        if (progress && fr % step == 0)
            progress->UpdateFileRead(fr, frames);
        for (float& v : frame)
            if (!values.next(v))
                return nullptr;
        const float* v = frame.data();
        for (size_t j = 0; j < layout.joints.size(); ++j) {
            const Joint& joint = layout.joints[j];
            aiNodeAnim* track = anim->mChannels[j];
            if (joint.channels.size() == 6) {
                aiVectorKey& key = track->mPositionKeys[fr];
                key.mTime = double(fr);
                key.mValue.x = v[joint.position[0]];
                key.mValue.y = v[joint.position[1]];
                key.mValue.z = v[joint.position[2]];
            }
            // the rotations in the order the file names them, as Assimp's reader makes them
            aiMatrix4x4 temp;
            aiMatrix3x3 rotation;
            for (size_t c = 0; c < joint.channels.size(); ++c) {
                using Turn = aiMatrix4x4& (*)(float, aiMatrix4x4&);
                Turn turn = nullptr;
                switch (joint.channels[c]) {
                case Channel::RotationX:
                    turn = &aiMatrix4x4::RotationX;
                    break;
                case Channel::RotationY:
                    turn = &aiMatrix4x4::RotationY;
                    break;
                case Channel::RotationZ:
                    turn = &aiMatrix4x4::RotationZ;
                    break;
                default:
                    break;
                }
                if (turn) {
                    const float angle = v[c] * float(AI_MATH_PI) / 180.0f;
                    turn(angle, temp);
                    rotation *= aiMatrix3x3(temp);
                }
            }
            aiQuatKey& key = track->mRotationKeys[fr];
            key.mTime = double(fr);
            key.mValue = aiQuaternion(rotation);
            v += joint.channels.size();
        }
    }
    if (progress)
        progress->UpdateFileRead(frames, frames);
    return scene.release();
}

namespace testing {

void failKeyAllocations(bool fail)
{
    bvhread_detail::g_failKeys.store(fail);
}

}  // namespace testing

}  // namespace fbxsdk
