#pragma once
// The list of actors under the sensor map: one row per actor of the actors manager, the
// current row following the current actor, rows enabled by the recording state.
#include "zucore/solver/actorsmanager.h"
#include "zusdk/zuapplication.h"

#include <QListWidget>
#include <QMap>

class ActorItem;
class QListWidgetItem;

class ActorListWidget : public QListWidget,
                        public zucore::solver::ActorsManager::IDelegate,
                        public ZUApplication::IDelegate
{
    Q_OBJECT
public:
    using Actor = zucore::solver::Actor;
    using ActorsManagerBase = zucore::solver::ActorsManagerBase;

    explicit ActorListWidget(QWidget* parent = nullptr);
    ~ActorListWidget() override;

    // The row of an actor, null when it has none.
    ActorItem* rowOf(Actor* actor) const;
    QListWidgetItem* itemOf(Actor* actor) const { return rows_.value(actor, nullptr); }
    // The rows' widgets in list order.
    QList<ActorItem*> rows() const;

    void currentActorChanged(Actor* now, Actor* old, ActorsManagerBase* list) override;
    void actorSelected(Actor* actor, ActorsManagerBase* list) override;
    void actorDeselected(Actor* actor, ActorsManagerBase* list) override;
    void actorAdded(Actor* actor, ActorsManagerBase* list) override;
    void actorRemoving(Actor* actor, ActorsManagerBase* list) override;
    void actorsReloaded(ActorsManagerBase* list) override;
    void actorsClearing(ActorsManagerBase* list) override;
    void actorNameChanged(Actor* actor, ActorsManagerBase* list) override;
    void OnLanguageChanged() override;

signals:
    void setCurrentActorItem(zucore::solver::Actor* actor);

public slots:
    void addActorItem(zucore::solver::Actor* actor);
    void removeActorItem(zucore::solver::Actor* actor);
    void selectActorItem(zucore::solver::Actor* actor);
    void deselectActorItem(zucore::solver::Actor* actor);
    void changeCurrentActorItem(zucore::solver::Actor* actor);
    void changeCurrentActor(QListWidgetItem* current, QListWidgetItem* previous);
    void selChanged();

private:
    // Runs `step` with the user's choice of current row not reported to the manager.
    template <class F> void guarded(F step);
    void connectCurrent();
    void dropRow(Actor* actor);
    // Drops the rows of actors the manager no longer lists (removed without notice).
    void dropStaleRows();
    Actor* actorOf(QListWidgetItem* item) const;

    QMap<Actor*, QListWidgetItem*> rows_;
    QMetaObject::Connection currentLink_;
    bool dropping_ = false;  // a row is being deleted: its selection signals change nothing
    ZUApplication* registeredApp_ = nullptr;
};
