/*
 * Ties the option column and the plot to what happens around them: a change of actor, an opened
 * recording and the dock coming into view or leaving it. An actor change or a new recording
 * refreshes the joint names in both widgets, while visibility alone decides when plotting starts
 * and stops. The show, hide and dock events all funnel into one deferred check, which acts on a
 * change of dockShown_.
 */
#include "app/tools/datavisualizer/ytdatavlpanel.h"

#include "app/shell/widgets/qwidgetex.h"
#include "app/tools/datavisualizer/datavltables.h"
#include "app/tools/datavisualizer/ytdatavlcanvaswidget.h"
#include "app/tools/datavisualizer/ytdatavlconfigwidget.h"
#include "common/bonenames/bonenames.h"
#include "zucore/solver/bonename.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QMetaObject>
#include <QRegion>

using namespace zucore::solver;

YTDataVlPanel::YTDataVlPanel(QWidget* parent)
    : QWidget(parent)
{
    plot_ = new YTDataVlCanvasWidget(this);
    // The plot has to exist first, because the option column receives its pointer here.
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

// The children are still alive in this body, since QWidget deletes them after it; that is why both
// calls can be made here.
YTDataVlPanel::~YTDataVlPanel()
{
    // No frame may reach the plot while it goes.
    config_->shutdownSubscribers();
    plot_->stopRefresh();
}

// Row i of the plot's name list is the joint at place i of the calculation order, and the tree's
// row flags use the same index. Without a current actor the list is empty, and both widgets are
// still updated so that old names do not linger.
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
    // With no actor left, the curves go but the names and the plotting state stay as they are.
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
    followVisibility();
}

void YTDataVlPanel::OnDockPanelShown(DockPanel* panel)
{
    (void)panel;
    followVisibility();
}

void YTDataVlPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    followVisibility();
}

void YTDataVlPanel::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    followVisibility();
}

void YTDataVlPanel::followVisibility()
{
    // Judged once the event in hand is done: the dock's own signal can report a dock as
    // hidden while it is shown (a show before the window's layout placed it), and a tab
    // behind another stays visible while it is covered.
    if (visibilityPending_)
        return;
    // Several events in a row, such as a hide followed at once by a show, share one queued check;
    // if the panel ends up as it began, plotting is not interrupted.
    visibilityPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before anything else, so an event raised by starting or stopping below can
            // queue a fresh check.
            visibilityPending_ = false;
            const bool shown = isVisible() && !visibleRegion().isEmpty();
            if (shown == dockShown_)
                return;
            dockShown_ = shown;
            if (shown)
                config_->startPlotting();
            else
                config_->stopPlotting();
        },
        Qt::QueuedConnection);
}
