#include "app/actorsetup/actorparamswidget.h"

#include "zucore/solver/params/actorparamfile.h"

using zucore::solver::ActorsManager;

ActorParamsWidget::ActorParamsWidget(QWidget* parent)
    : QWidget(parent)
{}

ActorParamsWidget::~ActorParamsWidget()
{
    if (!observing_)
        return;
    ActorsManager::instance().removeDelegate(this);
    if (app_ && app_ == ZUApplication::instance())
        app_->removeDelegate(this);
}

void ActorParamsWidget::observe()
{
    observing_ = true;
    ActorsManager::instance().addDelegate(this);
    if ((app_ = ZUApplication::instance()))
        app_->addDelegate(this);
}

ActorParamsWidget::Actor* ActorParamsWidget::currentActor()
{
    return ActorsManager::instance().currentActor();
}

bool ActorParamsWidget::isRecording()
{
    ZUApplication* app = ZUApplication::instance();
    return app && app->recordState() == 1;
}

zucore::solver::ActorParamFile* ActorParamsWidget::file()
{
    ZUApplication* app = ZUApplication::instance();
    if (app && app->actorParameters())
        return app->actorParameters();
    if (!ownFile_)
        ownFile_.reset(new ActorParamFile);
    return ownFile_.get();
}

void ActorParamsWidget::loadAndApply(Actor* actor)
{
    if (!actor)
        return;
    ActorParamFile* f = file();
    f->beginRead(actor);
    readKeys(*f, actor);
    f->endRead();
}

void ActorParamsWidget::save(Actor* actor)
{
    if (!actor)
        return;
    ActorParamFile* f = file();
    f->beginWrite(actor);
    writeKeys(*f, actor);
    f->endWrite();
}

void ActorParamsWidget::saveAll()
{
    ActorsManager& list = ActorsManager::instance();
    for (int i = 0; i < list.actorCount(); ++i)
        save(list.actorAt(i));
}

void ActorParamsWidget::actorAdded(Actor* actor, ActorsManagerBase*)
{
    loadAndApply(actor);
    if (actor && actor == currentActor())
        refresh();
}

void ActorParamsWidget::actorRemoving(Actor* actor, ActorsManagerBase*)
{
    save(actor);
}

void ActorParamsWidget::actorsReloaded(ActorsManagerBase* list)
{
    bool current = false;
    for (int i = 0; i < list->actorCount(); ++i) {
        Actor* a = list->actorAt(i);
        loadAndApply(a);
        current = current || (a && a == currentActor());
    }
    if (current)
        refresh();
}

void ActorParamsWidget::actorsClearing(ActorsManagerBase* list)
{
    for (int i = 0; i < list->actorCount(); ++i)
        save(list->actorAt(i));
}

void ActorParamsWidget::OnBeginRecord(const QString&)
{
    saveAll();
    setEnabled(false);
}

void ActorParamsWidget::OnEndRecord(const QString&)
{
    setEnabled(true);
}
