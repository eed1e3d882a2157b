#pragma once
// A panel that edits solver settings of the current actor and keeps each actor's values in
// its parameter file: saved before the actor goes, before all actors are cleared and when a
// recording starts; read and applied when an actor is added or a recording's actors are
// made. A recording's actor is saved only when its values changed since they were read, so
// opening and closing a recording leaves its side file as it was. The panel gives its own
// keys, defaults and display.
#include "zucore/solver/actorsmanager.h"
#include "zusdk/zuapplication.h"

#include <QWidget>

#include <QString>

#include <map>
#include <memory>

namespace zucore::solver {
class ActorParamFile;
}

class ActorParamsWidget : public QWidget,
                          public zucore::solver::ActorsManager::IDelegate,
                          public ZUApplication::IDelegate
{
    Q_OBJECT
public:
    using Actor = zucore::solver::Actor;
    using ActorsManagerBase = zucore::solver::ActorsManagerBase;
    using ActorParamFile = zucore::solver::ActorParamFile;

    explicit ActorParamsWidget(QWidget* parent = nullptr);
    ~ActorParamsWidget() override;

    // The actor's stored values into the solver; what the file lacks takes the defaults.
    void loadAndApply(Actor* actor);
    // The actor's values from the solver into its file (plain solver reads only: this runs
    // while the actor list holds the solver's lock).
    void save(Actor* actor);
    void saveAll();
    // Shows the current actor (or the defaults without one) without writing to the solver.
    virtual void refresh() = 0;
    // Tells the user of changed recording settings that could not be kept (the folder cannot
    // be written, or holds the installed samples), one box per recording. Runs by itself once
    // the save is done; the module calls it at shut-down, when no event loop runs any more.
    static void tellUnkeptChanges();

    void actorAdded(Actor* actor, ActorsManagerBase* list) override;
    void actorRemoving(Actor* actor, ActorsManagerBase* list) override;
    void actorsReloaded(ActorsManagerBase* list) override;
    void actorsClearing(ActorsManagerBase* list) override;
    void OnBeginRecord(const QString& path) override;
    void OnEndRecord(const QString& path) override;

protected:
    // Registers with the actor list and the host; the panel's constructor calls it last.
    void observe();
    // Reads the panel's keys (each from its default) and applies them to the actor.
    virtual void readKeys(ActorParamFile& file, Actor* actor) = 0;
    // Writes the panel's keys from the solver's values of the actor.
    virtual void writeKeys(ActorParamFile& file, Actor* actor) = 0;

    static Actor* currentActor();
    static bool isRecording();
    // Whether a panel that follows the recording state may be used now.
    static bool usable(Actor* actor) { return actor && !isRecording(); }

private:
    ActorParamFile* file();
    static void keepUnkept(const QString& sideFile, bool shipped);

    bool observing_ = false;
    ZUApplication* app_ = nullptr;
    std::unique_ptr<ActorParamFile> ownFile_;  // without a host
    // A recording's actor: the values it would be saved with, as read and applied.
    std::map<Actor*, std::map<QString, QString>> asRead_;
};
