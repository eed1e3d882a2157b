/*
 * Forwards the scene player interface to the single MotreelManager of the process. The adapter has
 * no fields, locks or checks of its own, so arguments, return values and the calling thread reach
 * the manager just as the caller supplied them.
 */
#include "app/workspace/sceneplayer.h"

#include "external/playbackview/motreel_manager.h"

namespace {

using Motreel::MotreelManager;

class FacadeScenePlayer final : public IScenePlayer
{
public:
    bool initialise(QWidget* host, const std::string& appDir) override
    {
        return MotreelManager::Ins()->InitalMotreelManager(host, appDir);
    }
    // Uses the static ReleaseIns(), unlike its neighbours, so the adapter does not request an
    // instance merely to release it.
    void release() override { MotreelManager::ReleaseIns(); }
    void requireActorsCount(unsigned n) override { MotreelManager::Ins()->RequireActorsCount(n); }
    void buildBvhHierarchy(const char* text, unsigned id, const std::string& name) override
    {
        MotreelManager::Ins()->BuildBvhHierarchy(text, id, name);
    }
    void flushFrame(const BVH_FRAME& frame, unsigned id, void* record) override
    {
        MotreelManager::Ins()->FlushFrame(frame, id, record);
    }
    void putGravity(const BVH_POSITION& point, int id) override { MotreelManager::Ins()->PutGravity(point, id); }
    // The array travels as pointer and count, so n must not exceed the elements behind c;
    // lightenJoint() has the same rule.
    void stickContact(const BVH_STICKCONTACT* c, std::size_t n, unsigned id) override
    {
        MotreelManager::Ins()->StickContact(c, n, id);
    }
    void lightenJoint(const int* j, std::size_t n, unsigned id) override { MotreelManager::Ins()->LightenJoint(j, n, id); }
    void enableRenderAndDataBufferFlush() override { MotreelManager::Ins()->EnableRenderAndDataBufferFlush(); }
    void disableRenderAndDataBufferFlush() override { MotreelManager::Ins()->DisableRenderAndDataBufferFlush(); }
    void changeContactColor(const std::string& joint, const BVH_STICKCONTACT_COLOR& c) override
    {
        MotreelManager::Ins()->ChangeContactColor(joint, c);
    }
    void changeActorName(unsigned id, const std::string& name) override { MotreelManager::Ins()->ChangeActorName(id, name); }
    void changeGroundVisible(bool on) override { MotreelManager::Ins()->ChangeGroundVisible(on); }
    // The misspelt method name is the one the external manager is called by; correcting it here
    // alone would not compile.
    void changeShadowVisible(bool on) override { MotreelManager::Ins()->ChangeShaowVisible(on); }
    void changeOriginMarkerVisible(bool on) override { MotreelManager::Ins()->ChangeOriginMarkerVisible(on); }
    void changeCenterOfMassVisible(bool on, const std::string& id) override
    {
        MotreelManager::Ins()->ChangeCenterOfMessVisible(on, id);
    }
    void changeViewLayout(ViewLayout layout) override { MotreelManager::Ins()->ChangeViewLayout(layout); }
    void removeActorById(unsigned id) override { MotreelManager::Ins()->RemoveActorById(id); }
    void setCameraTraceState(bool on, const std::string& id) override { MotreelManager::Ins()->setCameraTraceState(on, id); }
    void resetCameraTraceOffset() override { MotreelManager::Ins()->ResetCameraTraceOffset(); }
};

}  // namespace

IScenePlayer* facadeScenePlayer()
{
    // Built on the first call, with initialisation that C++ makes thread-safe, and shared by later
    // calls. Callers get a pointer to a static object and must not delete it.
    static FacadeScenePlayer player;
    return &player;
}
