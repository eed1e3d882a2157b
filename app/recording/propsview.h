#pragma once
// What the props panel asks of the 3D view: whether it is initialised, its listener registry,
// picking, the two draggers and the props geometry matrix. The program passes the view over
// the player facade; tests pass a fake of their own.
#include <string>

namespace FigureStage {
class IPropsPropertyModifyNotify;
}

class IPropsView
{
public:
    virtual ~IPropsView() = default;
    virtual bool IsInitialization() = 0;
    virtual bool RegistPropsPropertyChangeNotify(FigureStage::IPropsPropertyModifyNotify* listener) = 0;
    virtual bool UnRegistPropsPropertyChangeNotify(FigureStage::IPropsPropertyModifyNotify* listener) = 0;
    virtual bool EnablePropsPick(bool enable) = 0;
    virtual bool ShowPropsDragger(int actorId, const std::string& propName, bool show) = 0;
    virtual bool ShowContactPointDragger(int actorId, const std::string& propName, bool show) = 0;
    // `matrix`: 16 doubles.
    virtual bool SetPropsGemoetryMat(int actorId, const std::string& propName, const double* matrix) = 0;
};

// The view over the player facade (Motreel::MotreelManager::Ins()); lives to process end.
IPropsView* playbackPropsView();
