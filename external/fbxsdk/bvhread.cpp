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
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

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
            if ((token == "ROOT") != out.joints.empty() || pending != -2)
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
            if (pending == -2)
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
    if (!floatOf(nextToken(head, at), frames) || !(frames >= 1) || frames > 4294967295.f)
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

}  // namespace bvhread_detail

aiScene* readBvhScene(const std::string& path, Assimp::ProgressHandler* progress)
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
        delete[] track->mRotationKeys;
        track->mRotationKeys = new aiQuatKey[frames];
        track->mNumRotationKeys = frames;
        if (layout.joints[j].channels.size() == 6) {
            delete[] track->mPositionKeys;
            track->mPositionKeys = new aiVectorKey[frames];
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

}  // namespace fbxsdk
