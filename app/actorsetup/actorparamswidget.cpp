#include "app/actorsetup/actorparamswidget.h"

#include <QDebug>
#include <QDir>

#include "platform/folders/standardfolders.h"
#include "zucore/solver/params/actorfiles.h"
#include "zucore/solver/actor.h"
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
    if (actor->kind() == Actor::FileKind) {
        f->beginWrite(actor);
        writeKeys(*f, actor);
        asRead_[actor] = f->values();
        f->endRead();
    }
}

namespace {

// Whether `path` lies in the data installed with the program (the shipped sample's side file
// stays as shipped; the first start gives the user a copy of the sample to work on).
bool isShipped(const QString& path)
{
    const QString shipped = platform::standardFolder(platform::ShippedDataFolder);
    return !path.isEmpty() && !shipped.isEmpty() &&
        QDir::cleanPath(QDir(path).absolutePath()).startsWith(QDir::cleanPath(shipped) + QLatin1Char('/'));
}

}  // namespace

void ActorParamsWidget::save(Actor* actor)
{
    if (!actor)
        return;
    if (actor->kind() == Actor::FileKind && isShipped(zucore::solver::actorParameterFilePath(actor))) {
        qInfo() << "the shipped recording's parameters are not written:"
                << zucore::solver::actorParameterFilePath(actor);
        return;
    }
    ActorParamFile* f = file();
    f->beginWrite(actor);
    writeKeys(*f, actor);
    const auto read = asRead_.find(actor);
    if (read != asRead_.end() && read->second == f->values()) {
        // Nothing the user changed: the recording's side file stays as it is.
        f->endRead();
        return;
    }
    if (f->endWrite() && read != asRead_.end())
        read->second = f->values();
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
    asRead_.erase(actor);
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
    asRead_.clear();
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
