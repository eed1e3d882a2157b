#include "app/tools/datavisualizer/ytdatavlpanel.h"

#include "app/shell/widgets/qwidgetex.h"
#include "app/tools/datavisualizer/datavltables.h"
#include "app/tools/datavisualizer/ytdatavlcanvaswidget.h"
#include "app/tools/datavisualizer/ytdatavlconfigwidget.h"
#include "common/bonenames/bonenames.h"
#include "zucore/solver/bonename.h"

#include <QGridLayout>
#include <QHBoxLayout>

using namespace zucore::solver;

YTDataVlPanel::YTDataVlPanel(QWidget* parent)
    : QWidget(parent)
{
    plot_ = new YTDataVlCanvasWidget(this);
    config_ = new YTDataVlConfigWidget(plot_, this);
    auto* box = new QWidgetEx(this);
    auto* row = new QHBoxLayout(box);
    row->addWidget(config_);
    row->addWidget(plot_, 1);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(box, 0, 0);
    setEnabled(true);
    initSensorNames();
}

YTDataVlPanel::~YTDataVlPanel()
{
    // No frame may reach the plot while it goes.
    config_->shutdownSubscribers();
    plot_->stopRefresh();
}

void YTDataVlPanel::initSensorNames()
{
    names_.clear();
    if (ActorsManager::instance().currentActor()) {
        const int* rows = bonenames::calcJointOrder();
        for (int i = 0; i < datavl::kJointCount; ++i)
            names_ << QString::fromStdString(boneNameFromIndex(rows[i]));
    }
    plot_->setNames(names_);
    config_->fillNameTable();
}

void YTDataVlPanel::currentActorChanged(Actor* now, Actor* old, ActorsManagerBase* list)
{
    (void)old;
    (void)list;
    if (!now) {
        plot_->removeAllCurves();
        return;
    }
    initSensorNames();
    // Plotting runs only while the dock is shown.
    if (dockShown_)
        config_->startPlotting();
}

void YTDataVlPanel::fileOpened(const std::string& path, int rawMode, PlayController* c)
{
    (void)path;
    (void)rawMode;
    (void)c;
    plot_->removeAllCurves();
    initSensorNames();
    config_->setEnabled(true);
}

void YTDataVlPanel::fileClosing(int reason, PlayController* c)
{
    (void)reason;
    (void)c;
    config_->setEnabled(true);
}

void YTDataVlPanel::OnDockPanelHidden(DockPanel* panel)
{
    (void)panel;
    dockShown_ = false;
    config_->stopPlotting();
}

void YTDataVlPanel::OnDockPanelShown(DockPanel* panel)
{
    (void)panel;
    dockShown_ = true;
    config_->startPlotting();
}
