#pragma once
// The feature module of the transport bar: the dock "PlayController" at the bottom.
#include <QObject>
#include <QPointer>

#include "zusdk/imodule.h"

class DockPanel;
#include "app/recording/ytplaycontrollerpanel.h"

class PlayControllerModule : public QObject, public zusdk::IModule
{
    Q_OBJECT
public:
    bool initialize(ZUApplication* app) override;
    void shutdown() override;
    void release() override;

    YTPlayControllerPanel* panel() const { return m_panel; }
    DockPanel* dock() const { return m_dock; }

public slots:
    void onTranslate();

private:
    ZUApplication* m_app = nullptr;
    DockPanel* m_dock = nullptr;
    QPointer<YTPlayControllerPanel> m_panel;  // the dock window may take it down first
};

#include "app/recording/recordingmodules.h"
