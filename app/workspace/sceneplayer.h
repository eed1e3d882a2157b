#pragma once
// What the 3D scene widget asks of the player facade. The program uses the facade itself;
// tests put a recorder in its place.
#include "external/bvhtypes/bvh_records.h"
#include "external/bvhtypes/bvh_types.h"

#include <cstddef>
#include <string>

class QWidget;

class IScenePlayer
{
public:
    virtual ~IScenePlayer() = default;

    // GUI thread, first show; true when the stage is in place.
    virtual bool initialise(QWidget* host, const std::string& appDir) = 0;
    virtual void release() = 0;

    // Provider road (solver threads).
    virtual void requireActorsCount(unsigned n) = 0;
    virtual void buildBvhHierarchy(const char* text, unsigned renderId, const std::string& name) = 0;
    virtual void flushFrame(const BVH_FRAME& frame, unsigned renderId, void* record) = 0;
    virtual void putGravity(const BVH_POSITION& point, int renderId) = 0;
    virtual void stickContact(const BVH_STICKCONTACT* contacts, std::size_t count, unsigned renderId) = 0;
    virtual void lightenJoint(const int* joints, std::size_t count, unsigned renderId) = 0;
    virtual void enableRenderAndDataBufferFlush() = 0;
    virtual void disableRenderAndDataBufferFlush() = 0;
    virtual void changeContactColor(const std::string& joint, const BVH_STICKCONTACT_COLOR& colour) = 0;

    // View operations.
    virtual void changeActorName(unsigned renderId, const std::string& name) = 0;
    virtual void changeGroundVisible(bool on) = 0;
    virtual void changeShadowVisible(bool on) = 0;
    virtual void changeOriginMarkerVisible(bool on) = 0;
    virtual void changeCenterOfMassVisible(bool on, const std::string& actorId) = 0;
    virtual void changeViewLayout(ViewLayout layout) = 0;
    virtual void removeActorById(unsigned renderId) = 0;
    virtual void setCameraTraceState(bool on, const std::string& actorId) = 0;
    virtual void resetCameraTraceOffset() = 0;
};

// The player facade behind the interface (one per process; never deleted).
IScenePlayer* facadeScenePlayer();
