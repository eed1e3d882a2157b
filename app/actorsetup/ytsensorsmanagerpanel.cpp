/*
 * Keeps one sensor view per kind in views_, builds each on first use and swaps them in a single
 * container as the actors manager reports changes. A notification picks the kind from the actor's
 * own kind and sensor type, showView puts that view up without an actor, and the notification then
 * hands it the actor. Views left behind lose their actor, so a hidden view does not go on
 * following one.
 */
#include "app/actorsetup/ytsensorsmanagerpanel.h"

#include "app/actorsetup/actorlistwidget.h"
#include "app/actorsetup/modelviewcontainer.h"
#include "app/actorsetup/sensormap/modeltemplate.h"
#include "app/actorsetup/singlelegacymodelview.h"
#include "app/actorsetup/ytmodelview.h"
#include "zucore/comm/equipment.h"
#include "zucore/equipmentext/deviceactor.h"
#include "zucore/equipmentext/equipmentext.h"
#include "zusdk/zuapplication.h"

#include <QResizeEvent>
#include <QSplitter>
#include <QVBoxLayout>

using zucore::solver::ActorsManager;

YTSensorsManagerPanel::YTSensorsManagerPanel(QWidget* parent)
    : QWidget(parent)
{
    ActorsManager::instance().addDelegate(this);
    splitter_ = new QSplitter(Qt::Vertical, this);
    container_ = new ModelViewContainer(splitter_);
    // createView parents the new view to container_, so the container has to exist before this
    // call.
    showView(FullBodyView);
    actorList_ = new ActorListWidget(splitter_);
    // The order of the two calls puts the view above the list, and resizeEvent relies on it when
    // it sets the sizes by position.
    splitter_->addWidget(container_);
    splitter_->addWidget(actorList_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter_);
}

YTSensorsManagerPanel::~YTSensorsManagerPanel()
{
    // Unregistering comes first, so that no notification reaches a panel that is being taken
    // apart.
    ActorsManager::instance().removeDelegate(this);
    // The views stop their timers without reading an actor that may be gone already.
    for (YtModelView* v : views_)
        v->setActor(nullptr);
}

QString YTSensorsManagerPanel::templateName(int kind)
{
    switch (kind) {
    case SingleLegacyView:
        return QStringLiteral("VerticalLegacySingleModel");
    case LegacyMultiView:
        return QStringLiteral("VerticalLegacyMultiModel");
    default:
        return QStringLiteral("VerticalSorbelFullBodyWithProp");
    }
}

YtModelView* YTSensorsManagerPanel::createView(int kind)
{
    // The single legacy device has a view class of its own; the other kinds differ in their
    // template alone.
    YtModelView* v = kind == SingleLegacyView ? new SingleLegacyModelView(container_) : new YtModelView(container_);
    // Zero means that no interval was set, and the view then keeps its own.
    if (refreshInterval_ > 0)
        v->setRefreshInterval(refreshInterval_);
    ZUApplication* app = ZUApplication::instance();
    const QString language = app ? QString::fromStdString(app->currentLanguage()) : QString();
    v->loadTemplate(modelTemplatePath(templateName(kind), language));
    v->applyActor();  // detached: every node disabled
    views_.insert(kind, v);
    connect(this, &YTSensorsManagerPanel::setActor, v, &YtModelView::setActor);
    return v;
}

void YTSensorsManagerPanel::showView(int kind)
{
    YtModelView* next = views_.value(kind, nullptr);
    if (!next)
        next = createView(kind);
    // Asking for the kind already shown also passes through here: the view is hidden, loses its
    // actor and is shown again. A caller that wants an actor in it must set one afterwards.
    if (currentView_) {
        currentView_->hide();
        currentView_->setActor(nullptr);
    }
    currentView_ = next;
    container_->setView(next);
    next->show();
}

int YTSensorsManagerPanel::currentKind() const
{
    // Before the first view currentView_ is null and equals no stored view, which gives -1.
    for (auto it = views_.cbegin(); it != views_.cend(); ++it)
        if (it.value() == currentView_)
            return it.key();
    return -1;
}

void YTSensorsManagerPanel::setRefreshInterval(int ms)
{
    // Remembered as well as applied, because createView needs it for views built later.
    refreshInterval_ = ms;
    for (YtModelView* v : views_)
        v->setRefreshInterval(ms);
}

void YTSensorsManagerPanel::chooseViewForFileActor(Actor* actor)
{
    // A recording of another family has no legacy device to show: the full body.
    showView(actor->sensorType() == 0 ? LegacyMultiView : FullBodyView);
}

void YTSensorsManagerPanel::chooseViewForDeviceActor(Actor* actor)
{
    const int type = actor->sensorType();
    if (type == 1) {
        showView(FullBodyView);
    } else if (type == 0) {
        // The count stays 0 when the actor is no device actor or has no facade or equipment. So 0
        // or 1 gives the single view and 2 the multi view.
        int actors = 0;
        if (auto* device = dynamic_cast<zucore::DeviceActor*>(actor))
            if (zucore::EquipmentExt* facade = device->equipmentExt())
                if (zucore::comm::Equipment* equipment = facade->equipment())
                    actors = equipment->actorCount();
        showView(actors > 1 ? LegacyMultiView : SingleLegacyView);
    }
    // Any other family keeps the view shown now.
}

void YTSensorsManagerPanel::currentActorChanged(Actor* now, Actor*, ActorsManagerBase*)
{
    if (!now)
        showView(FullBodyView);
    else if (now->kind() == Actor::FileKind)
        chooseViewForFileActor(now);
    else if (now->kind() == Actor::DeviceKind)
        chooseViewForDeviceActor(now);
    // This must follow the choice of view, since showView leaves the view empty. It also runs when
    // the choice kept the old view, and clears the view when there is no current actor.
    if (currentView_)
        currentView_->setActor(now);
}

void YTSensorsManagerPanel::actorSensorsBound(Actor* actor, ActorsManagerBase*)
{
    if (!actor || actor != ActorsManager::instance().currentActor() || !currentView_)
        return;
    // The view already shows this actor, so it is detached first and then takes the actor afresh
    // with its new sensors.
    currentView_->setActor(nullptr);
    currentView_->setActor(actor);
}

void YTSensorsManagerPanel::actorRemoving(Actor* actor, ActorsManagerBase*)
{
    // The manager makes the next actor current only after this one is deleted.
    for (YtModelView* v : views_)
        if (v->actor() == actor)
            v->setActor(nullptr);
}

void YTSensorsManagerPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int h = event->size().height();
    // A height of 800 asks for 494 and 305; QSplitter spreads the difference to the real space by
    // these weights. Each resize sets this ratio again, replacing one the user has dragged.
    splitter_->setSizes({int(0.618 * h), int(0.382 * h)});
}
