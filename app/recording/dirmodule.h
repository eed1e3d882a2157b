#pragma once
// The feature module of the work directory: the dock "WorkDirectoryPanel" at the bottom.
// Other modules place their docks beside it by that name.
#include <QObject>
#include <QPointer>

#include "zusdk/imodule.h"

class DockPanel;
#include "app/recording/workdirwidget.h"

class DirModule : public QObject, public zusdk::IModule
{
    Q_OBJECT
public:
    bool initialize(ZUApplication* app) override;
    void shutdown() override;
    void release() override;

    WorkDirWidget* panel() const { return m_panel; }
    DockPanel* dock() const { return m_dock; }

public slots:
    void onTranslate();

private:
    DockPanel* m_dock = nullptr;
    QPointer<WorkDirWidget> m_panel;
};

#include "app/recording/recordingmodules.h"
