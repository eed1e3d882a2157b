/*
 * Builds the settings column of the visualizer and connects the plot to the solver's output. Two
 * pipe subscribers, one per data kind, hand frames to a delegate, which is told the data source,
 * the rotation order and the current actor's avatar index; at most the subscriber of the chosen
 * source is switched on, and just while plotting. A curve's key is a row name from the plot
 * followed by a channel ticked in the tree, so the table, the tree and the plot have to be changed
 * together. Notifications about settings and actors keep the delegate up to date.
 */
#include "app/tools/datavisualizer/ytdatavlconfigwidget.h"

#include "app/actorsetup/sensormap/bonenametranslate.h"
#include "app/tools/datavisualizer/datavltables.h"
#include "app/tools/datavisualizer/ytdatavlcanvaswidget.h"
#include "app/tools/datavisualizer/ytdatavldelegate.h"
#include "app/tools/datavisualizer/ytdatavltreewidget.h"
#include "zucore/solver/actor.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QTableWidget>

using namespace zucore::solver;

YTDataVlConfigWidget::YTDataVlConfigWidget(YTDataVlCanvasWidget* plot, QWidget* parent)
    : QScrollArea(parent)
    , plot_(plot)
{
    delegate_ = new YTDataVlDelegate(plot, this);
    // The rotation order in force now; later changes arrive as notifications.
    delegate_->setRotationOrder(OutputSettings::instance().rotationOrder());
    OutputPipe& pipe = OutputPipe::instance();
    bvhSub_ = pipe.createSubscriber(OutputPipe::LiveSubscriber);
    // A subscriber can fail to be created; its handle is then null, and the later uses test for
    // that. The callback captures the delegate and not the column, so the delegate must outlive
    // the subscriber.
    if (bvhSub_)
        pipe.setBvhCallback(
            bvhSub_, [d = delegate_](const _tagBVH_PIPE_DATA_FRAME* f, int length) { d->onBvhFrame(f, length); });
    // Both stay off until plotting starts: the solver's output of a kind runs only while
    // someone listens.
    if (bvhSub_)
        pipe.setSubscriberPaused(bvhSub_, true);
    calcSub_ = pipe.createSubscriber(OutputPipe::LiveSubscriber);
    if (calcSub_) {
        pipe.setCalculationCallback(calcSub_,
            [d = delegate_](const _tagQVX_PIPE_DATA_FRAME* f, int length) { d->onCalculationFrame(f, length); });
        pipe.setSubscriberPaused(calcSub_, true);
    }
    OutputSettings::instance().addDelegate(this);
    if (ZUApplication* app = ZUApplication::instance())
        app->addDelegate(this);
    ActorsManager::instance().addDelegate(this);
    // Remembered so that shutdownSubscribers takes the registrations back once, however often it
    // runs.
    registered_ = true;
    // Notifications tell of later changes, so an actor that is already current has to be fetched
    // here.
    followCurrentActor(&ActorsManager::instance());

    auto* inner = new QWidget;
    inner->setFixedSize(270, 600);
    typeBox_ = new QGroupBox(inner);
    typeBox_->setGeometry(10, 10, 230, 45);
    bvh_ = new QRadioButton(typeBox_);
    calculation_ = new QRadioButton(typeBox_);
    // Checked before the signals are connected, so the first choice doesn't run the slot.
    bvh_->setChecked(true);
    bvh_->setGeometry(10, 20, 95, 20);
    calculation_->setGeometry(105, 20, 120, 20);
    connect(bvh_, &QRadioButton::toggled, this, &YTDataVlConfigWidget::bvhDataPortClick);
    connect(calculation_, &QRadioButton::toggled, this, &YTDataVlConfigWidget::calculationDataPortClick);

    modeBox_ = new QGroupBox(inner);
    modeBox_->setGeometry(10, 65, 230, 45);
    fixed_ = new QRadioButton(modeBox_);
    adaptive_ = new QRadioButton(modeBox_);
    adaptive_->setChecked(true);
    fixed_->setGeometry(10, 20, 95, 20);
    adaptive_->setGeometry(105, 20, 120, 20);
    connect(fixed_, &QRadioButton::toggled, this, &YTDataVlConfigWidget::fixedModeClick);
    connect(adaptive_, &QRadioButton::toggled, this, &YTDataVlConfigWidget::selfAdaptionModeClick);

    settingsBox_ = new QGroupBox(inner);
    settingsBox_->setGeometry(10, 120, 230, 200);
    table_ = new QTableWidget(settingsBox_);
    table_->setGeometry(10, 20, 210, 180);
    table_->setMaximumHeight(170);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(table_, &QTableWidget::cellClicked, this, &YTDataVlConfigWidget::dataItemClick);

    plottingBox_ = new QGroupBox(inner);
    plottingBox_->setGeometry(10, 330, 230, 180);
    tree_ = new YTDataVlTreeWidget(plot, plottingBox_);
    tree_->setGeometry(10, 30, 210, 140);

    unitLabel_ = new QLabel(inner);
    unitLabel_->setGeometry(10, 510, 230, 100);
    unitLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    setWidget(inner);
    setFixedWidth(270);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Needs the boxes, the buttons, the table and the tree, so it comes after all of them are
    // made. It also sets a unit text, which the next line replaces.
    retranslate();
    unitLabel_->setText(tr("Displacement:cm\nAngle:degree"));
    fillNameTable();
}

YTDataVlConfigWidget::~YTDataVlConfigWidget()
{
    // The delegate is a child object and is deleted after this body, so the subscribers that call
    // it are destroyed first.
    shutdownSubscribers();
}

// Can be called again: destroyed handles are nulled and skipped, and registered_ guards the rest.
// The destructor relies on this when the column was shut down earlier.
void YTDataVlConfigWidget::shutdownSubscribers()
{
    OutputPipe& pipe = OutputPipe::instance();
    for (OutputPipe::Handle* h : {&bvhSub_, &calcSub_}) {
        if (!*h)
            continue;
        // Pauses a running subscriber before destroying it.
        if (pipe.isSubscriberEnabled(*h))
            pipe.setSubscriberPaused(*h, true);
        pipe.destroySubscriber(*h);
        *h = nullptr;
    }
    if (registered_) {
        OutputSettings::instance().removeDelegate(this);
        // The application object may already be gone at shutdown, and the column was added to it
        // only if it existed, so both are checked.
        if (ZUApplication* app = ZUApplication::instance())
            if (app->delegates().contains(this))
                app->removeDelegate(this);
        ActorsManager::instance().removeDelegate(this);
        registered_ = false;
    }
    plotting_ = false;
}

QString YTDataVlConfigWidget::bvhUnits() const
{
    return tr("Displacement:        cm\nAngle:               degree");
}

QString YTDataVlConfigWidget::calculationUnits() const
{
    return tr("Displacement:      m\nVelocity:          m/s\nAcceleration:      g\nGyro:              rad/s");
}

OutputPipe::Handle YTDataVlConfigWidget::currentSubscriber() const
{
    return delegate_->dataSource() == datavl::BvhSource ? bvhSub_ : calcSub_;
}

// Turns the old source off before the new one on, so the two don't run at once. Either handle may
// be null.
void YTDataVlConfigWidget::switchSubscribers(OutputPipe::Handle off, OutputPipe::Handle on)
{
    OutputPipe& pipe = OutputPipe::instance();
    if (off && pipe.isSubscriberEnabled(off))
        pipe.setSubscriberPaused(off, true);
    // A paused column keeps both subscribers off until plotting starts again.
    if (plotting_ && on && !pipe.isSubscriberEnabled(on))
        pipe.setSubscriberEnabled(on, true);
}

void YTDataVlConfigWidget::bvhDataPortClick(bool bCheck)
{
    // Switching makes both radio buttons emit toggled; the one being unchecked is ignored here.
    // The second test keeps the curves when the source is already the chosen one.
    if (!bCheck || delegate_->dataSource() == datavl::BvhSource)
        return;
    // The handles are named outright because currentSubscriber still answers for the old source
    // until setDataSource below.
    switchSubscribers(calcSub_, bvhSub_);
    unitLabel_->setText(bvhUnits());
    delegate_->setDataSource(datavl::BvhSource);
    tree_->buildBvhChannels();
    // The tree now offers other channels, so the old curves could no longer be unticked there.
    plot_->removeAllCurves();
    plot_->resetHorizontalScale();
}

void YTDataVlConfigWidget::calculationDataPortClick(bool bCheck)
{
    if (!bCheck || delegate_->dataSource() == datavl::CalculationSource)
        return;
    switchSubscribers(bvhSub_, calcSub_);
    unitLabel_->setText(calculationUnits());
    delegate_->setDataSource(datavl::CalculationSource);
    tree_->buildCalculationChannels();
    // Same as for BVH data: curves such as "@AngleX" have no slot in the calculation table and
    // would get no values.
    plot_->removeAllCurves();
    plot_->resetHorizontalScale();
}

void YTDataVlConfigWidget::selfAdaptionModeClick(bool bCheck)
{
    if (!bCheck)
        return;
    plot_->resetHorizontalScale();
    // The vertical scale follows the values from the next refresh on.
    plot_->setCurveMode(YTDataVlCanvasWidget::AdaptiveMode);
}

void YTDataVlConfigWidget::fixedModeClick(bool bCheck)
{
    if (!bCheck)
        return;
    plot_->resetHorizontalScale();
    // The vertical scale stays where the adaptive mode left it.
    plot_->setCurveMode(YTDataVlCanvasWidget::FixedMode);
}

// Runs after the click has changed the check box, so the state read here is the new one. A row's
// curves are its name joined with each ticked channel: "Hips" with "@AngleX" and "@AngleY" adds or
// removes two curves.
void YTDataVlConfigWidget::dataItemClick(int nRow, int nCol)
{
    if (nCol != 1)
        return;
    const QVector<QString> names = plot_->names();
    QTableWidgetItem* item = table_->item(nRow, 1);
    // Rows kept from an earlier actor have no name to build a key from.
    if (!item || nRow < 0 || nRow >= names.size())
        return;
    const bool checked = item->checkState() == Qt::Checked;
    // The tree keeps its own record of the ticked rows, which onBvhDataFormatChanged reads later.
    tree_->setRowSelected(nRow, checked);
    for (const QString& channel : tree_->checkedChannels()) {
        if (checked)
            plot_->addCurve(names[nRow] + channel);
        else
            plot_->removeCurve(names[nRow] + channel);
    }
}

void YTDataVlConfigWidget::fillNameTable()
{
    const QVector<QString> names = plot_->names();
    // Without names the old rows stay, and dataItemClick then turns their clicks away.
    if (names.isEmpty())
        return;
    // Clearing deletes the items and the header texts, so both are made again below.
    table_->clear();
    table_->setRowCount(names.size());
    table_->setColumnCount(2);
    table_->setHorizontalHeaderLabels({tr("Name"), tr("Select")});
    table_->setColumnWidth(0, 140);
    table_->setColumnWidth(1, 60);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    for (int row = 0; row < names.size(); ++row) {
        auto* name = new QTableWidgetItem(translateBoneName(names[row]));
        name->setTextAlignment(Qt::AlignCenter);
        table_->setItem(row, 0, name);
        auto* select = new QTableWidgetItem;
        // Leaving out the selectable and editable flags makes the cell a plain check box.
        select->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        select->setCheckState(Qt::Unchecked);
        table_->setItem(row, 1, select);
    }
    // New rows start unticked.
    tree_->clearRowSelection();
    tree_->uncheckAll();
}

void YTDataVlConfigWidget::startPlotting()
{
    if (!plot_ || !delegate_)
        return;
    // The refresh starts before the subscriber, because the plot drops values while it isn't
    // refreshing. It is also started when plotting is already on, in case it was stopped on its
    // own.
    plot_->startRefresh();
    if (plotting_)
        return;
    plotting_ = true;
    // The source may have changed while plotting was off, so the subscriber is looked up now and
    // not remembered.
    OutputPipe::Handle h = currentSubscriber();
    if (h && !OutputPipe::instance().isSubscriberEnabled(h))
        OutputPipe::instance().setSubscriberEnabled(h, true);
}

void YTDataVlConfigWidget::stopPlotting()
{
    if (!plot_ || !delegate_)
        return;
    // From here on the plot refuses new values, so frames that arrive before the pause below are
    // not stored.
    plot_->stopRefresh();
    if (!plotting_)
        return;
    OutputPipe::Handle h = currentSubscriber();
    if (h && OutputPipe::instance().isSubscriberEnabled(h))
        OutputPipe::instance().setSubscriberPaused(h, true);
    plotting_ = false;
}

void YTDataVlConfigWidget::bvhDataFormatChanged(bool displacement, int rotationOrder)
{
    onBvhDataFormatChanged(displacement, rotationOrder);
}

void YTDataVlConfigWidget::onBvhDataFormatChanged(bool bWithDisp, int nOrder)
{
    // Passed on even while calculation data is shown, so that the order is right when the user
    // goes back to BVH.
    delegate_->setRotationOrder(nOrder);
    if (delegate_->dataSource() != datavl::BvhSource)
        return;
    const QVector<QString> names = plot_->names();
    const QStringList channels = tree_->checkedDisplacementChannels();
    for (int row = 0; row < names.size(); ++row) {
        if (!tree_->isRowSelected(row))
            continue;
        for (const QString& channel : channels) {
            // Only ticked rows are touched. A repeated notification changes nothing, as addCurve
            // returns an existing curve and removeCurve ignores a missing one.
            if (bWithDisp)
                plot_->addCurve(names[row] + channel);
            else
                plot_->removeCurve(names[row] + channel);
        }
    }
}

// An index of -1 stands for no actor, also when there is no list.
void YTDataVlConfigWidget::followCurrentActor(ActorsManagerBase* list)
{
    Actor* current = list ? list->currentActor() : nullptr;
    delegate_->setCurrentAvatar(current ? current->avatarIndex() : -1);
}

void YTDataVlConfigWidget::currentActorChanged(Actor* now, Actor* old, ActorsManagerBase* list)
{
    (void)old;
    delegate_->setCurrentAvatar(now ? now->avatarIndex() : -1);
    (void)list;
    // A change from one actor to another keeps the ticks and the curves; the rows are reset only
    // when no actor is left.
    if (now)
        return;
    const QVector<QString> names = plot_->names();
    const QStringList channels = tree_->checkedDisplacementChannels();
    for (int row = 0; row < table_->rowCount(); ++row) {
        // Setting the state from code doesn't emit cellClicked, so the tree's row record and the
        // curves have to be updated by hand here.
        if (QTableWidgetItem* item = table_->item(row, 1))
            item->setCheckState(Qt::Unchecked);
        tree_->setRowSelected(row, false);
        // The table can have more rows than there are names, since fillNameTable keeps old rows
        // when the names are empty.
        if (row < names.size())
            for (const QString& channel : channels)
                plot_->removeCurve(names[row] + channel);
    }
}

void YTDataVlConfigWidget::actorAdded(Actor* actor, ActorsManagerBase* list)
{
    (void)actor;
    followCurrentActor(list);
}

void YTDataVlConfigWidget::actorRemoving(Actor* actor, ActorsManagerBase* list)
{
    // The avatars after the removed one move down by one once it is gone.
    Actor* current = list ? list->currentActor() : nullptr;
    // With no current actor, or when the current one is leaving, there is nothing to follow until
    // the next notification.
    if (!current || current == actor) {
        delegate_->setCurrentAvatar(-1);
        return;
    }
    const int index = current->avatarIndex();
    const int removed = actor ? actor->avatarIndex() : -1;
    // This runs before the removal, so the index is corrected in advance: with avatar 2 current,
    // removing avatar 0 gives 1, while removing avatar 3 leaves 2.
    delegate_->setCurrentAvatar(removed >= 0 && removed < index ? index - 1 : index);
}

void YTDataVlConfigWidget::actorsReloaded(ActorsManagerBase* list)
{
    // Indexes may differ after a reload, so the current actor is looked up afresh.
    followCurrentActor(list);
}

void YTDataVlConfigWidget::actorsClearing(ActorsManagerBase* list)
{
    (void)list;
    // The list still holds its actors at this point, so asking it for the current one could return
    // an actor about to go.
    delegate_->setCurrentAvatar(-1);
}

void YTDataVlConfigWidget::retranslate()
{
    // Before fillNameTable has run there are no columns and so no headers to translate.
    if (table_->columnCount() == 2)
        table_->setHorizontalHeaderLabels({tr("Name"), tr("Select")});
    plottingBox_->setTitle(tr("Plotting properties"));
    settingsBox_->setTitle(tr("Settings"));
    modeBox_->setTitle(tr("Curve Mode"));
    typeBox_->setTitle(tr("Data Type"));
    adaptive_->setText(tr("Adaptive Mode"));
    fixed_->setText(tr("Fixed Mode"));
    calculation_->setText(tr("Calculation"));
    bvh_->setText(tr("BVH"));
    // The tree shows two groups for BVH data and five for calculation data, so its count tells
    // which units belong here.
    unitLabel_->setText(tree_->topLevelItemCount() == 2 ? bvhUnits() : calculationUnits());
    tree_->retranslate();
    const QVector<QString> names = plot_->names();
    // Only the shown text is translated; curve keys use the names kept in the plot, so the
    // existing curves stay valid.
    for (int row = 0; row < table_->rowCount() && row < names.size(); ++row)
        if (QTableWidgetItem* item = table_->item(row, 0))
            item->setText(translateBoneName(names[row]));
}
