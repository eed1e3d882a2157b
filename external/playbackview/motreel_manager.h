#pragma once
// The player facade: what the capture program calls to show solved actors in the stage.
// Provider members may be called from any thread; the others on the GUI thread.
#include "external/bvhtypes/bvh_types.h"
#include "stage/figurestage/props_manager.h"

#include <osg/ref_ptr>

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>

class QWidget;

// An actor id as the facade knows the actor: the number in decimal.
inline std::string uintToStdString(unsigned value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%u", value);
    return text;
}

namespace MotionClip { class BasicAnimationManager; }

namespace Motreel {

class MotreelManager {
public:
    static MotreelManager* Ins();
    static void ReleaseIns();

    // GUI thread, once the host widget is shown. True only when the render widget, the
    // avatar, the font and the animation manager are all in place.
    bool InitalMotreelManager(QWidget* host, const std::string& appDir);
    bool IsInitialization() const { return m_initialised; }

    // provider
    bool RequireActorsCount(unsigned n);
    bool BuildBvhHierarchy(const char* bvhText, unsigned renderId, const std::string& name);
    bool FlushFrame(const BVH_FRAME& frame, unsigned renderId, void* record);
    bool PutGravity(const BVH_POSITION& point, int renderId);
    bool StickContact(const BVH_STICKCONTACT* contacts, std::size_t count, unsigned renderId);
    bool LightenJoint(const int* joints, std::size_t count, unsigned renderId);
    bool EnableRenderAndDataBufferFlush();
    bool DisableRenderAndDataBufferFlush();
    bool ChangeContactColor(const std::string& jointName, const BVH_STICKCONTACT_COLOR& colour);

    // view operations
    bool ChangeActorName(unsigned renderId, const std::string& name);
    bool ChangeGroundVisible(bool visible);
    bool ChangeShaowVisible(bool visible);
    bool ChangeOriginMarkerVisible(bool visible);
    bool ChangeCenterOfMessVisible(bool visible, const std::string& actorId);
    bool ChangeViewLayout(ViewLayout layout);
    bool RemoveActorById(unsigned renderId);
    bool setCameraTraceState(bool on, const std::string& actorId);
    bool ResetCameraTraceOffset();

    // props panel
    bool RegistPropsPropertyChangeNotify(FigureStage::IPropsPropertyModifyNotify* listener);
    bool UnRegistPropsPropertyChangeNotify(FigureStage::IPropsPropertyModifyNotify* listener);
    bool EnablePropsPick(bool enable);
    bool ShowPropsDragger(int id, const std::string& name, bool show);
    bool ShowContactPointDragger(int id, const std::string& name, bool show);
    bool SetPropsGemoetryMat(int id, const std::string& name, const double* matrix);

    MotionClip::BasicAnimationManager* animationManager() const { return m_animation.get(); }

private:
    MotreelManager();
    ~MotreelManager();
    MotreelManager(const MotreelManager&) = delete;
    MotreelManager& operator=(const MotreelManager&) = delete;

    // A new command marked "release when ended": attach a handler, then queue it. A
    // refused attach or push frees it.
    bool queue(const std::function<bool(BVHTaskCommand::TaskCommand*)>& attach);

    bool m_initialised = false;
    osg::ref_ptr<MotionClip::BasicAnimationManager> m_animation;

    static MotreelManager* m_pIns;
};

}  // namespace Motreel
