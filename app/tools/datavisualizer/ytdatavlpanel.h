#pragma once
// The visualizer's dock content: the option column beside the plot. It follows the current
// actor and the opened recording, and plots while its dock is shown.
#include "zucore/solver/actorsmanager.h"
#include "zucore/solver/playcontroller.h"
#include "zusdk/zuapplication.h"
#include "zusdk/zuuimanager.h"

#include <QString>
#include <QVector>
#include <QWidget>

class YTDataVlCanvasWidget;
class YTDataVlConfigWidget;

class YTDataVlPanel : public QWidget,
                      public zucore::solver::ActorsManager::IDelegate,
                      public zucore::solver::PlayController::IDelegate,
                      public ZUApplication::IDelegate,
                      public DockPanel::IDelegate
{
    Q_OBJECT
public:
    explicit YTDataVlPanel(QWidget* parent = nullptr);
    ~YTDataVlPanel() override;

    YTDataVlConfigWidget* configWidget() const { return config_; }
    YTDataVlCanvasWidget* plot() const { return plot_; }
    bool isDockShown() const { return dockShown_; }

    // ActorsManager::IDelegate
    void currentActorChanged(
        zucore::solver::Actor* now, zucore::solver::Actor* old, zucore::solver::ActorsManagerBase* list) override;
    // PlayController::IDelegate
    void fileOpened(const std::string& path, int rawMode, zucore::solver::PlayController* c) override;
    void fileClosing(int reason, zucore::solver::PlayController* c) override;
    // DockPanel::IDelegate
    void OnDockPanelHidden(DockPanel* panel) override;
    void OnDockPanelShown(DockPanel* panel) override;

public slots:
    void initSensorNames();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Plots while the panel is on screen.
    void followVisibility();

    YTDataVlConfigWidget* config_ = nullptr;
    YTDataVlCanvasWidget* plot_ = nullptr;
    QVector<QString> names_;
    bool dockShown_ = false;
    bool visibilityPending_ = false;
};
