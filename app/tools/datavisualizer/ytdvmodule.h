#pragma once
// The data visualizer's module: the "Data Visualizer" dock, tabbed behind the model
// alignment dock when that exists.
#include "zusdk/imodule.h"
#include "zusdk/zuapplication.h"

#include <QObject>

class DockPanel;
class YTDataVlPanel;

class YTDVmodule : public QObject, public zusdk::IModule, public ZUApplication::IDelegate
{
    Q_OBJECT
public:
    bool initialize(ZUApplication* app) override;
    void shutdown() override;
    void release() override;
    void OnLanguageChanged() override;

    YTDataVlPanel* panel() const { return panel_; }
    DockPanel* dock() const { return dock_; }

private:
    ZUApplication* app_ = nullptr;
    YTDataVlPanel* panel_ = nullptr;
    DockPanel* dock_ = nullptr;
};

// The module table's factory.
zusdk::IModule* createYTDVmodule();
