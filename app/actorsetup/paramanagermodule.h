/*
 * Declares the module that owns the panels and their docks. Panels and docks are created in
 * initialize(), so the accessors return null before it has run. The host's calls are expected in
 * the order initialize(), shutdown(), release().
 */
#pragma once
// The feature module of the actor parameter panels: model alignment, parameters, body
// sizes, smoothing and the two Kalman panels, as one tab group at the bottom.
#include "zusdk/imodule.h"
#include "zusdk/zuapplication.h"

#include <QList>

#include <functional>

class DockPanel;
class RoleManagerWidget;
class YTActorAlignmentWidget;
class YTKalmanContactPanel;
class YTKalmanParametersPanel;
class YTParametersPanel;
class YTSmoothFactorPanel;

class ParaManagerModule : public zusdk::IModule, public ZUApplication::IDelegate
{
public:
    bool initialize(ZUApplication* app) override;
    void shutdown() override;
    // Deletes the module itself, so the caller's pointer is dead afterwards.
    void release() override;
    void OnLanguageChanged() override;

    YTActorAlignmentWidget* alignment() const { return alignment_; }
    YTParametersPanel* parameters() const { return parameters_; }
    RoleManagerWidget* bodySizes() const { return bodySizes_; }
    YTSmoothFactorPanel* smoothing() const { return smoothing_; }
    YTKalmanContactPanel* kalmanContact() const { return kalmanContact_; }
    YTKalmanParametersPanel* kalmanParameters() const { return kalmanParameters_; }
    // The docks in creation order.
    QList<DockPanel*> docks() const;

private:
    // Wraps the widget in a scroll area and a dock, and queues a title setter; the dock has no
    // title until that setter runs.
    DockPanel* makeDock(const char* name, QWidget* widget, const char* title);

    // Stays null when initialize() got no host; release() then has nothing to unregister from.
    ZUApplication* app_ = nullptr;
    YTActorAlignmentWidget* alignment_ = nullptr;
    DockPanel* alignmentDock_ = nullptr;
    YTParametersPanel* parameters_ = nullptr;
    DockPanel* parametersDock_ = nullptr;
    RoleManagerWidget* bodySizes_ = nullptr;
    DockPanel* bodySizesDock_ = nullptr;
    YTSmoothFactorPanel* smoothing_ = nullptr;
    DockPanel* smoothingDock_ = nullptr;
    YTKalmanContactPanel* kalmanContact_ = nullptr;
    DockPanel* kalmanContactDock_ = nullptr;
    YTKalmanParametersPanel* kalmanParameters_ = nullptr;
    DockPanel* kalmanParametersDock_ = nullptr;
    // One entry per dock, run in creation order.
    QList<std::function<void()>> titleSetters_;
};
