/*
 * Moves settings between the solver and each actor's parameter file as actors come and go. Adding
 * an actor or reloading the list leads to loadAndApply(); removal, clearing and the start of a
 * recording lead to save(). For actors of FileKind, asRead_ holds the values as they stood after
 * loading, and save() compares against them. Side files that could not be kept gather in one map
 * shared by the panels and are reported later from the event loop. Which keys are moved is up to
 * the derived panel's readKeys() and writeKeys().
 */
#include "app/actorsetup/actorparamswidget.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QStringList>
#include <QTimer>

#include "common/folders/ytfoldermanager.h"
#include "zusdk/zuuimanager.h"
#include "zucore/solver/params/actorfiles.h"
#include "zucore/solver/actor.h"
#include "zucore/solver/params/actorparamfile.h"

using zucore::solver::ActorsManager;

ActorParamsWidget::ActorParamsWidget(QWidget* parent)
    : QWidget(parent)
{}

ActorParamsWidget::~ActorParamsWidget()
{
    // A panel that never called observe() is registered nowhere and has nothing to undo.
    if (!observing_)
        return;
    ActorsManager::instance().removeDelegate(this);
    // The stored pointer is compared with the live instance before use, so a host that went away
    // since observe() is not called.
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
    // Asked anew on each call: a host that appears later takes over from the panel's own object.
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
        // The snapshot comes from writeKeys(), the same route save() takes, so defaults filled in
        // for missing keys compare equal later. Closing with endRead() leaves the side file
        // unwritten.
        asRead_[actor] = f->values();
        f->endRead();
    }
}

namespace {

// Side files whose changes could not be kept, waiting to be told (path -> reason text).
QMap<QString, QString>& unkept()
{
    static QMap<QString, QString> paths;
    return paths;
}

QString unkeptText(const QString& sideFile, bool shipped)
{
    const QFileInfo info(sideFile);
    // Only the last suffix is dropped: a side file "walk.01.xyz" is reported as "walk.01.raw".
    const QString recording = info.completeBaseName() + QStringLiteral(".raw");
    const QString folder = QDir::toNativeSeparators(info.absolutePath());
    return shipped ? ActorParamsWidget::tr("The changed settings of %1 are not kept: its folder %2 holds the "
                                           "samples installed with the program.")
                         .arg(recording, folder)
                   : ActorParamsWidget::tr("The changed settings of %1 could not be kept: its folder %2 cannot be "
                                           "written.")
                         .arg(recording, folder);
}

}  // namespace

void ActorParamsWidget::tellUnkeptChanges()
{
    if (unkept().isEmpty())
        return;
    const QStringList texts = unkept().values();
    // Emptied before the first box opens: a save that fails meanwhile finds an empty map and
    // schedules its own report.
    unkept().clear();
    ZUApplication* app = ZUApplication::instance();
    ZUUIManager* ui = app ? app->uiManager() : nullptr;
    for (const QString& text : texts) {
        qWarning().noquote() << text;
        if (ui)
            ui->messageBox(text, 2);
    }
}

void ActorParamsWidget::keepUnkept(const QString& sideFile, bool shipped)
{
    if (sideFile.isEmpty() || unkept().contains(sideFile))
        return;
    // Only the insert into an empty map posts the timer, so three files refused in one pass give
    // one call showing three texts.
    const bool first = unkept().isEmpty();
    unkept().insert(sideFile, unkeptText(sideFile, shipped));
    // Saving runs while the actor list is locked: the user is told once it is done.
    if (first && QCoreApplication::instance())
        QTimer::singleShot(0, QCoreApplication::instance(), [] { tellUnkeptChanges(); });
}

void ActorParamsWidget::save(Actor* actor)
{
    if (!actor)
        return;
    ActorParamFile* f = file();
    f->beginWrite(actor);
    writeKeys(*f, actor);
    const auto read = asRead_.find(actor);
    if (read != asRead_.end() && read->second == f->values()) {
        // Nothing the user changed: the recording's side file stays as it is.
        f->endRead();
        return;
    }
    const bool fileActor = actor->kind() == Actor::FileKind;
    const QString path = fileActor ? zucore::solver::actorParameterFilePath(actor) : QString();
    // The samples installed with the program stay as shipped.
    if (fileActor && YTFolderManager::isShippedData(path)) {
        // The snapshot stays as it was, so the values still count as changed at the next save.
        f->endRead();
        keepUnkept(path, true);
        return;
    }
    if (f->endWrite()) {
        if (read != asRead_.end())
            read->second = f->values();
    } else if (fileActor) {
        keepUnkept(path, false);
    }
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
    // Erased only after save() has used it. The key is a bare address, and a later actor placed
    // there would otherwise be compared with this one's values.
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
    // Cleared after the loop, because each save() looks up its own snapshot.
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
