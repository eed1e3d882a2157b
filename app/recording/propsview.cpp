/*
 * Implements the props view interface by handing each call to the player facade's singleton. The
 * singleton is fetched on every call instead of being stored, so the adapter has no state of its
 * own, and the facade's result goes back to the caller unchanged.
 */
#include "app/recording/propsview.h"

#include "external/playbackview/motreel_manager.h"

namespace {

class PlaybackPropsView : public IPropsView
{
public:
    bool IsInitialization() override { return Motreel::MotreelManager::Ins()->IsInitialization(); }
    bool RegistPropsPropertyChangeNotify(FigureStage::IPropsPropertyModifyNotify* listener) override
    {
        return Motreel::MotreelManager::Ins()->RegistPropsPropertyChangeNotify(listener);
    }
    bool UnRegistPropsPropertyChangeNotify(FigureStage::IPropsPropertyModifyNotify* listener) override
    {
        return Motreel::MotreelManager::Ins()->UnRegistPropsPropertyChangeNotify(listener);
    }
    bool EnablePropsPick(bool enable) override { return Motreel::MotreelManager::Ins()->EnablePropsPick(enable); }
    bool ShowPropsDragger(int actorId, const std::string& propName, bool show) override
    {
        return Motreel::MotreelManager::Ins()->ShowPropsDragger(actorId, propName, show);
    }
    bool ShowContactPointDragger(int actorId, const std::string& propName, bool show) override
    {
        return Motreel::MotreelManager::Ins()->ShowContactPointDragger(actorId, propName, show);
    }
    // The pointer goes through as it is; the caller answers for the 16 doubles behind it.
    bool SetPropsGemoetryMat(int actorId, const std::string& propName, const double* matrix) override
    {
        return Motreel::MotreelManager::Ins()->SetPropsGemoetryMat(actorId, propName, matrix);
    }
};

}  // namespace

IPropsView* playbackPropsView()
{
    // Built on the first call and shared by later ones; callers borrow the pointer and must not
    // delete it.
    static PlaybackPropsView view;
    return &view;
}
