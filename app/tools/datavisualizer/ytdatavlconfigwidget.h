/*
 * Holds an option column together with two output-pipe handles, one for BVH frames and one for
 * calculation frames, and the delegate that decodes them. The panel drives it from outside: it
 * fills the joint table once the plot has its names, starts and stops plotting as the dock comes
 * into view or leaves it, and calls shutdownSubscribers() before the widgets are destroyed. The
 * accessors hand out inner widgets and handles as plain pointers, which stay with this widget and
 * must not be deleted by callers.
 */
#pragma once
// The visualizer's option column: data type, curve mode, the joint table and the channel
// tree. It owns the frame subscriber and its two output-pipe subscriptions, and keeps the
// subscriber's actor and rotation order current.
#include "zucore/solver/actorsmanager.h"
#include "zucore/solver/outputpipe.h"
#include "zucore/solver/outputsettings.h"
#include "zusdk/zuapplication.h"

#include <QScrollArea>

class QGroupBox;
class QLabel;
class QRadioButton;
class QTableWidget;
class YTDataVlCanvasWidget;
class YTDataVlDelegate;
class YTDataVlTreeWidget;

class YTDataVlConfigWidget : public QScrollArea,
                             public zucore::solver::OutputSettings::IDelegate,
                             public ZUApplication::IDelegate,
                             public zucore::solver::ActorsManager::IDelegate
{
    Q_OBJECT
public:
    explicit YTDataVlConfigWidget(YTDataVlCanvasWidget* plot, QWidget* parent = nullptr);
    ~YTDataVlConfigWidget() override;

    // The panel calls this when its dock comes into view and again after a change to another actor
    // while the dock is shown, so a call can arrive while plotting is already on.
    void startPlotting();
    void stopPlotting();
    bool isPlotting() const { return plotting_; }
    void fillNameTable();
    void retranslate();
    // Leaves the output pipe: no frame reaches the subscriber afterwards.
    void shutdownSubscribers();

    YTDataVlTreeWidget* tree() const { return tree_; }
    QTableWidget* table() const { return table_; }
    YTDataVlDelegate* frameDelegate() const { return delegate_; }
    QLabel* unitLabel() const { return unitLabel_; }
    QRadioButton* bvhButton() const { return bvh_; }
    QRadioButton* calculationButton() const { return calculation_; }
    QRadioButton* adaptiveButton() const { return adaptive_; }
    QRadioButton* fixedButton() const { return fixed_; }
    // This and the handle below are null until a subscription has been stored.
    zucore::solver::OutputPipe::Handle bvhSubscriber() const { return bvhSub_; }
    zucore::solver::OutputPipe::Handle calculationSubscriber() const { return calcSub_; }

    // OutputSettings::IDelegate
    void bvhDataFormatChanged(bool displacement, int rotationOrder) override;
    // ActorsManager::IDelegate
    void currentActorChanged(
        zucore::solver::Actor* now, zucore::solver::Actor* old, zucore::solver::ActorsManagerBase* list) override;
    void actorAdded(zucore::solver::Actor* actor, zucore::solver::ActorsManagerBase* list) override;
    void actorRemoving(zucore::solver::Actor* actor, zucore::solver::ActorsManagerBase* list) override;
    void actorsReloaded(zucore::solver::ActorsManagerBase* list) override;
    void actorsClearing(zucore::solver::ActorsManagerBase* list) override;

public slots:
    void bvhDataPortClick(bool bCheck);
    void calculationDataPortClick(bool bCheck);
    void selfAdaptionModeClick(bool bCheck);
    void fixedModeClick(bool bCheck);
    void dataItemClick(int nRow, int nCol);
    void onBvhDataFormatChanged(bool bWithDisp, int nOrder);

private:
    // The handle to leave comes first and the one to enter second. Both have the same type, so
    // swapped arguments would still compile.
    void switchSubscribers(zucore::solver::OutputPipe::Handle off, zucore::solver::OutputPipe::Handle on);
    zucore::solver::OutputPipe::Handle currentSubscriber() const;
    void followCurrentActor(zucore::solver::ActorsManagerBase* list);
    QString bvhUnits() const;
    QString calculationUnits() const;

    QRadioButton* bvh_ = nullptr;
    QRadioButton* calculation_ = nullptr;
    QRadioButton* adaptive_ = nullptr;
    QRadioButton* fixed_ = nullptr;
    QTableWidget* table_ = nullptr;
    QLabel* unitLabel_ = nullptr;
    YTDataVlTreeWidget* tree_ = nullptr;
    // Built by the panel before this widget and passed in through the constructor; the Qt widget
    // tree owns it, not this class.
    YTDataVlCanvasWidget* plot_ = nullptr;
    YTDataVlDelegate* delegate_ = nullptr;
    zucore::solver::OutputPipe::Handle bvhSub_ = nullptr;
    zucore::solver::OutputPipe::Handle calcSub_ = nullptr;
    // Backs isPlotting() and starts false, so a new column does not count as plotting before it
    // has been started.
    bool plotting_ = false;
    bool registered_ = false;
    QGroupBox* typeBox_ = nullptr;
    QGroupBox* modeBox_ = nullptr;
    QGroupBox* settingsBox_ = nullptr;
    QGroupBox* plottingBox_ = nullptr;
};
