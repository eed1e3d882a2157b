#pragma once
// A BVH clip read to feed the stage: the whole text, one row of values per MOTION line,
// and the root's rotation order as the frame record's code (0 XZY, 1 YXZ, 2 XYZ, 3 YZX,
// 4 ZXY, 5 ZYX).
#include "common/bvhtext/bvhtext.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace stageclip {

struct ClipFile {
    std::string text;
    std::vector<std::vector<float>> frames;
    int orderCode = 1;
};

// The value rows after "Frame Time:" (none when the text has no MOTION part).
inline std::vector<std::vector<float>> motionFrames(const std::string& text)
{
    std::vector<std::vector<float>> frames;
    const std::size_t ft = text.find("Frame Time:");
    if (ft == std::string::npos)
        return frames;
    std::istringstream in(text.substr(ft));
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::vector<float> v;
        float x;
        while (ls >> x)
            v.push_back(x);
        if (!v.empty())
            frames.push_back(v);
    }
    return frames;
}

inline bool readClipFile(const std::string& path, ClipFile& clip)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    clip.text = ss.str();
    clip.frames = motionFrames(clip.text);
    bvhtext::BvhStreamParser parser;
    parser.feed(clip.text.data(), clip.text.size());
    const int code = parser.rootJoint() ? bvhtext::rotationOrderCode(parser.rootJoint()->channels) : -1;
    if (code >= 0)
        clip.orderCode = code;
    return !clip.frames.empty();
}

} // namespace stageclip
