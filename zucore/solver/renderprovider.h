#pragma once
// The render provider of the 3D scene: where the render road delivers hierarchies, frames,
// contacts, centre of mass and highlighted joints. Called on the solver library's threads
// (and, for the buffer switches, on the GUI thread by the exporters).
#include "external/bvhtypes/bvh_records.h"

namespace zucore::solver {

class AbstractRenderProvider {
public:
    virtual void RequireActorsCount(int count) = 0;
    virtual bool BuildBvhHierarchy(const char* bvhHierarchyText, int avatarIndex) = 0;
    virtual void StickContact(const BVH_STICKCONTACT* contacts, unsigned count, int avatarIndex) = 0;
    virtual void FlushFrame(const BVH_FRAME* frame, int avatarIndex) = 0;
    virtual void PutGravity(const float* xyz, int avatarIndex) = 0;  // metres
    virtual void LightenJoint(const int* joints, unsigned count, int avatarIndex) = 0;

protected:
    ~AbstractRenderProvider() = default;
};

class AbstractRenderProviderEx : public AbstractRenderProvider {
public:
    virtual void EnableRenderAndDataBufferFlush() = 0;
    virtual void DisableRenderAndDataBufferFlush() = 0;
    // Colour of one contact point (index 3, 6, 10 or 14), 0 to 255 per channel.
    virtual void ChangeContactColor(int contact, int red, int green, int blue) { (void)contact, (void)red, (void)green, (void)blue; }

protected:
    ~AbstractRenderProviderEx() = default;
};

}  // namespace zucore::solver
