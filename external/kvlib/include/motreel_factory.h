#pragma once
// The player factory KVLib drives for the 3D view (the render road). KVLib calls it on
// its own threads; avatar indices are KVLib's dense indices.
#include "external/bvhtypes/bvh_records.h"

namespace zucore::solver::motreel {

class IMotreelFactory {
public:
    virtual ~IMotreelFactory() = default;
    virtual bool isReady() = 0;                           // answers true
    virtual void idle() = 0;                              // does nothing
    virtual void requireActorsCount(int count) = 0;
    virtual bool buildHierarchy(const char* bvhHierarchyText, int avatarIndex) = 0;
    virtual void flushFrame(const BVH_FRAME* frame, int avatarIndex) = 0;
    virtual void lightenJoint(const int* joints, unsigned count, int avatarIndex) = 0;
    virtual void putGravity(const float* xyz, int avatarIndex) = 0;  // metres
    virtual bool isPaused() = 0;
    virtual void stickContact(const BVH_STICKCONTACT* contacts, unsigned count,
                              int avatarIndex) = 0;
};

}  // namespace zucore::solver::motreel
