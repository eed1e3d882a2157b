/*
 * Keeps a list widget in step with the actors manager, with rows_ mapping an actor to its list
 * item and the item carrying an ActorItem. Manager callbacks add, drop, select or rename rows; a
 * change of the current row goes back to the manager through changeCurrentActor. That link is cut
 * while rows are added or dropped in callbacks, because Qt then moves the current row by itself.
 * Actors that vanished without notice are found by comparing pointers with the manager's list.
 */
#include "app/actorsetup/actorlistwidget.h"

#include "app/actorsetup/actoritem.h"

#include <QListWidgetItem>

using zucore::solver::ActorsManager;

ActorListWidget::ActorListWidget(QWidget* parent)
    : QListWidget(parent)
{
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::SingleSelection);
    connectCurrent();
    connect(this, &QListWidget::itemSelectionChanged, this, &ActorListWidget::selChanged);
    connect(this, &ActorListWidget::setCurrentActorItem, this, &ActorListWidget::changeCurrentActorItem);
    ActorsManager::instance().addDelegate(this);
    if ((registeredApp_ = ZUApplication::instance()))
        registeredApp_->addDelegate(this);
}

// Unregistering comes first, so no callback arrives while the rows are detached. The current-row
// link is cut because the base class still has items to destroy, and changeCurrentActor reads
// rows_, which is gone by then.
ActorListWidget::~ActorListWidget()
{
    if (registeredApp_ && registeredApp_ == ZUApplication::instance())
        registeredApp_->removeDelegate(this);
    ActorsManager::instance().removeDelegate(this);
    // The rows leave with the list: none of them may hear of an actor after this.
    for (Actor* a : rows_.keys())
        if (ActorItem* row = rowOf(a))
            row->detach();
    disconnect(currentLink_);
}

void ActorListWidget::connectCurrent()
{
    currentLink_ = connect(this, &QListWidget::currentItemChanged, this, &ActorListWidget::changeCurrentActor);
}

// A step must not call guarded again: the inner call would restore the link too early, and the
// outer one would then connect it a second time, reporting each change twice.
template <class F> void ActorListWidget::guarded(F step)
{
    disconnect(currentLink_);
    step();
    connectCurrent();
}

ActorItem* ActorListWidget::rowOf(Actor* actor) const
{
    QListWidgetItem* item = rows_.value(actor, nullptr);
    return item ? qobject_cast<ActorItem*>(itemWidget(item)) : nullptr;
}

QList<ActorItem*> ActorListWidget::rows() const
{
    QList<ActorItem*> out;
    for (int i = 0; i < count(); ++i)
        if (auto* row = qobject_cast<ActorItem*>(itemWidget(item(i))))
            out << row;
    return out;
}

// Searches the map backwards. An item whose row is being dropped has already left rows_, so it
// gives null.
ActorListWidget::Actor* ActorListWidget::actorOf(QListWidgetItem* item) const
{
    for (auto it = rows_.cbegin(); it != rows_.cend(); ++it)
        if (it.value() == item)
            return it.key();
    return nullptr;
}

// The item joins the list before its widget is set, and enters rows_ before it becomes current, so
// the signals raised by setCurrentItem can find its actor.
void ActorListWidget::addActorItem(zucore::solver::Actor* actor)
{
    if (!actor)
        return;
    if (rows_.contains(actor))
        dropRow(actor);  // one row per actor
    auto* item = new QListWidgetItem;
    addItem(item);
    rows_.insert(actor, item);
    auto* row = new ActorItem(actor, this);
    setItemWidget(item, row);
    item->setSizeHint(row->sizeHint());
    setCurrentItem(item);
    setMinimumWidth(item->sizeHint().width() + 5);
}

// The row is detached at once because its widget lives on until the event loop deletes it. The map
// entry goes before the item, whose deletion can raise selection signals; dropping_ keeps those
// from starting dropStaleRows. The earlier flag value is put back for nested calls.
void ActorListWidget::dropRow(Actor* actor)
{
    QListWidgetItem* item = rows_.value(actor, nullptr);
    if (!item)
        return;
    auto* row = qobject_cast<ActorItem*>(itemWidget(item));
    rows_.remove(actor);
    if (row) {
        row->detach();
        row->deleteLater();
    }
    const bool nested = dropping_;
    dropping_ = true;
    delete item;
    dropping_ = nested;
}

void ActorListWidget::dropStaleRows()
{
    if (dropping_)
        return;
    ActorsManager& list = ActorsManager::instance();
    QList<Actor*> listed;
    for (int i = 0; i < list.actorCount(); ++i)
        listed << list.actorAt(i);
    // A copy of the keys, since dropRow changes rows_ during the loop. The pointers are only
    // compared, as their actors may no longer exist.
    const QList<Actor*> shown = rows_.keys();
    for (Actor* a : shown)
        if (!listed.contains(a))
            guarded([&] { dropRow(a); });
}

void ActorListWidget::removeActorItem(zucore::solver::Actor* actor)
{
    dropRow(actor);
}

void ActorListWidget::selectActorItem(zucore::solver::Actor* actor)
{
    if (QListWidgetItem* item = rows_.value(actor, nullptr))
        if (!item->isSelected())
            item->setSelected(true);
}

void ActorListWidget::deselectActorItem(zucore::solver::Actor* actor)
{
    if (QListWidgetItem* item = rows_.value(actor, nullptr))
        if (item->isSelected())
            item->setSelected(false);
}

void ActorListWidget::changeCurrentActorItem(zucore::solver::Actor* actor)
{
    if (!actor)
        return;
    QListWidgetItem* item = rows_.value(actor, nullptr);
    // The comparison ends the round trip: when the manager merely confirms the row the user
    // picked, nothing is set again.
    if (item && currentItem() != item)
        setCurrentItem(item);
}

void ActorListWidget::changeCurrentActor(QListWidgetItem* current, QListWidgetItem*)
{
    if (!current)
        return;
    if (Actor* actor = actorOf(current))
        ActorsManager::instance().setCurrentActor(actor, true);
}

void ActorListWidget::selChanged()
{
    dropStaleRows();
    const QList<QListWidgetItem*> chosen = selectedItems();
    if (chosen.size() <= 1) {
        // Only actors the manager still lists are asked.
        ActorsManager& list = ActorsManager::instance();
        for (int i = 0; i < list.actorCount(); ++i) {
            Actor* a = list.actorAt(i);
            if (a && rows_.contains(a) && a->isSelected())
                list.deselectActor(a, true);
        }
    }
    for (auto it = rows_.cbegin(); it != rows_.cend(); ++it)
        if (auto* row = qobject_cast<ActorItem*>(itemWidget(it.value())))
            row->setSelectedLook(it.value()->isSelected());
}

void ActorListWidget::currentActorChanged(Actor* now, Actor*, ActorsManagerBase*)
{
    dropStaleRows();
    changeCurrentActorItem(now);
}

void ActorListWidget::actorSelected(Actor* actor, ActorsManagerBase*)
{
    selectActorItem(actor);
}

void ActorListWidget::actorDeselected(Actor* actor, ActorsManagerBase*)
{
    deselectActorItem(actor);
}

void ActorListWidget::actorAdded(Actor* actor, ActorsManagerBase*)
{
    // Done before guarded: making the new row current can run selChanged, which would otherwise
    // find stale rows and call guarded inside guarded.
    dropStaleRows();
    guarded([&] { addActorItem(actor); });
}

void ActorListWidget::actorRemoving(Actor* actor, ActorsManagerBase*)
{
    if (rows_.contains(actor))
        guarded([&] { removeActorItem(actor); });
}

// An actor that already has a row gets a fresh one, as addActorItem drops the old. The last actor
// added ends up as the current row, without the manager being told.
void ActorListWidget::actorsReloaded(ActorsManagerBase* list)
{
    dropStaleRows();
    guarded([&] {
        for (int i = 0; i < list->actorCount(); ++i)
            addActorItem(list->actorAt(i));
    });
}

void ActorListWidget::actorsClearing(ActorsManagerBase*)
{
    // Every actor goes: so does every row, whichever actor it shows.
    guarded([&] {
        for (Actor* a : rows_.keys())
            dropRow(a);
    });
}

void ActorListWidget::actorNameChanged(Actor* actor, ActorsManagerBase*)
{
    // A rename made in the row itself has already set the label; this also covers names changed
    // elsewhere.
    if (ActorItem* row = rowOf(actor))
        row->showName(QString::fromLocal8Bit(actor->name().c_str()));
}

void ActorListWidget::OnLanguageChanged()
{
    dropStaleRows();
    // The rows keep their choices and their actors' solver values: only their texts change.
    for (ActorItem* row : rows())
        row->retranslateUi();
}
