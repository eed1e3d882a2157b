#pragma once
// Reads a BVH hierarchy text into a drawable skeleton and the animation that moves it.
#include "external/motionclip/motionclip.h"

#include <osg/Node>
#include <osgDB/Options>

#include <cstdint>
#include <string>

namespace ClipLoader {

class ReaderWriterBVH {
public:
    // Builds an osg::Group named `name`, holding a MotionClip::Skeleton with one Bone per
    // joint named "<name>#<joint>". The MOTION part is ignored. On success *node and
    // *animation are new objects (reference count 0: the caller takes them). False, with
    // nothing made, for text the parser refuses, an empty tree, channel counts other than
    // 0, 3 and 6, unknown channel names and non-finite offsets. drawBones adds a stick per
    // bone so that a bare skeleton is visible.
    static bool readBVHNode(const std::string& bvhText, const osgDB::Options* options, osg::Node** node,
                            MotionClip::Animation** animation, std::string& name, bool drawBones);
    // Forgets what the loader counted.
    static void resetClipLoader();

    static std::uint64_t readCount();
    static std::uint64_t refusedCount();
};

}  // namespace ClipLoader
