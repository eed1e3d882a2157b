#pragma once
// The feature module of the props panel: the dock "PropsSettingPanel" on the right.
#include <QPointer>

#include "app/recording/propspanel.h"
#include "zusdk/imodule.h"
#include "zusdk/zuapplication.h"

class DockPanel;
class IPropsView;

class Propssettingmodule : public zusdk::IModule, public ZUApplication::IDelegate
{
public:
    // `view`: the 3D view the panel uses (null: the player facade's).
    explicit Propssettingmodule(IPropsView* view = nullptr);

    bool initialize(ZUApplication* app) override;
    void shutdown() override;
    void release() override;

    // ZUApplication::IDelegate
    void OnLanguageChanged() override;

    PropsPanel* panel() const { return m_panel; }
    DockPanel* dock() const { return m_dock; }

private:
    IPropsView* m_view;
    ZUApplication* m_app = nullptr;
    QPointer<PropsPanel> m_panel;  // the dock window may take it down first
    DockPanel* m_dock = nullptr;
};
