/*
 * Shows one actor's candidate sensors on a body drawing, lets the user swap them by drag and drop,
 * and writes the result back on request. showActor fills the nodes from the installed
 * KovaCandidateActors, a drop changes the nodes alone, and applyToActor binds or removes sensors
 * and then recomputes the combination mode. A node's bone id is the solver's joint index plus one,
 * so the code converts whenever it crosses between the two. The widget at the end ties the view to
 * an actor it does not own.
 */
#include "app/actorsetup/sensormap/kovacandidate.h"

#include "zucore/solver/coresolver.h"
#include "zucore/solver/joinsensormap.h"

#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace kovacandidate_impl {

KovaCandidateActors* gActors = nullptr;

QColor invertedColor(const QColor& c)
{
    return QColor(255 - c.red(), 255 - c.green(), 255 - c.blue());
}

}  // namespace kovacandidate_impl

// ---- KovaCandidateActors ----

KovaCandidateActors::~KovaCandidateActors() = default;

KovaCandidateActors* KovaCandidateActors::instance()
{
    return kovacandidate_impl::gActors;
}

void KovaCandidateActors::setInstance(KovaCandidateActors* actors)
{
    kovacandidate_impl::gActors = actors;
}

// ---- KovaCandidateNode ----

KovaCandidateNode::KovaCandidateNode(double x, double y, double width, double height, qint16 boneId)
    : DraggableBoneNode(x, y, width, height, boneId)
{
    // BoneNode's constructor disables the node, and Qt sends no mouse events to a disabled item,
    // so without this no drag could start.
    setEnabled(true);
    setToolTip(QString());
}

void KovaCandidateNode::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    BoneNode::paint(painter, option, widget);
    // Id 0 means no sensor: the node stays a plain disc instead of showing "00".
    if (sensorId_ == 0)
        return;
    // The inverse keeps the id readable on the disc: the default green 0,255,0 gives magenta
    // 255,0,255.
    painter->setPen(kovacandidate_impl::invertedColor(currentColor()));
    QFont font;
    font.setPixelSize(38);
    painter->setFont(font);
    painter->drawText(boundingRect(), Qt::AlignCenter, sensorText());
}

void KovaCandidateNode::paintDragImage(QPainter* painter, const QRectF& rect)
{
    paintSensorDragImage(painter, rect);
}

// ---- KovaCandidateSensorView ----

KovaCandidateSensorView::KovaCandidateSensorView(QWidget* parent)
    : ModelView(parent)
{
}

QGraphicsItem* KovaCandidateSensorView::makeNodeItem(const QString& className, const QRectF& r)
{
    // Templates that name a plain BoneNode get the draggable kind here. Bone id 0 is a start value
    // that setProperty("id") can replace.
    if (className == QLatin1String("BoneNode"))
        return new KovaCandidateNode(r.x(), r.y(), r.width(), r.height(), 0);
    return ModelView::makeNodeItem(className, r);
}

void KovaCandidateSensorView::showActor(Actor* actor)
{
    // Clearing comes before the checks below, so a null actor or a missing adapter leaves an empty
    // map rather than the previous actor's sensors.
    for (BoneNode* n : boneNodes()) {
        n->setVisible(false);
        n->setSensorId(0);
    }
    KovaCandidateActors* actors = KovaCandidateActors::instance();
    if (!actor || !actors)
        return;
    using zucore::solver::CoreSolver;
    const std::vector<int> candidates = CoreSolver::autoMapSensorIds();
    for (int joint : CoreSolver::autoMapJoints()) {
        BoneNode* n = boneNode(joint + 1);
        if (!n)
            continue;
        // The id is the low byte of the result: 0x0112 gives 0x12.
        const int sensor = actors->sensorId(joint, actor) & 0xFF;
        if (sensor == 0) {
            // An empty joint is shown in the level 0 colour, so that it can serve as a drop
            // target.
            n->setRatio(0);
            n->setVisible(true);
        } else if (std::find(candidates.begin(), candidates.end(), sensor) != candidates.end()) {
            n->setSensorId(sensor);
            n->setLevel(3);
            n->setVisible(true);
        }
        // Another sensor on a listed bone is none of this map's business.
    }
}

void KovaCandidateSensorView::dropEvent(QDropEvent* event)
{
    BoneNode* target = dropTarget(event);
    BoneNode* source = dropSource(event);
    if (!target || !source)
        return;
    event->acceptProposedAction();
    // Held aside because the next line overwrites it. Sensor 5 dropped on an empty node leaves 0
    // at the source; dropping on an occupied node swaps the two.
    const int moved = source->sensorId();
    source->setSensorId(target->sensorId());
    target->setSensorId(moved);
    for (BoneNode* n : {target, source}) {
        if (n->sensorId() > 0)
            n->setLevel(3);
        else
            n->setRatio(0);
    }
}

void KovaCandidateSensorView::applyToActor(Actor* actor)
{
    KovaCandidateActors* actors = KovaCandidateActors::instance();
    // The stored pointer may outlive the actor, so hasActor must confirm it before it is used for
    // binding.
    if (!actor || !actors || !actors->hasActor(actor))
        return;
    for (BoneNode* n : boneNodes()) {
        // showActor leaves a node hidden when its joint is not listed or holds a sensor that is no
        // candidate; skipping it keeps that binding untouched.
        if (!n->isVisible())
            continue;
        const int bone = n->boneId() - 1;
        if (n->sensorId() <= 0)
            actors->removeSensor(bone, actor);
        else
            actors->bindSensor(bone, n->sensorId(), actor);
    }
    // Must follow the loop, since the mode is computed from the bindings as the adapter now
    // reports them.
    updateCombinationMode(actor);
}

void KovaCandidateSensorView::updateCombinationMode(Actor* actor)
{
    KovaCandidateActors* actors = KovaCandidateActors::instance();
    if (!actor || !actors)
        return;
    using zucore::solver::CoreSolver;
    zucore::solver::JoinSensorMap* map = CoreSolver::instance().joinSensorMap(1);
    std::vector<int> bound;
    if (map) {
        // The joint direction is filled on demand; without this an empty map would make every
        // joint look unbound.
        if (map->jointMap().empty())
            map->updateJointMap();
        for (const auto& entry : map->jointMap()) {
            if (actors->sensorId(entry.first, actor) & 0xFF)
                bound.push_back(entry.first);
        }
    }
    // Also set when nothing is bound or there is no map; the mode is then the one for an empty
    // list.
    actors->setSensorCombinationMode(CoreSolver::combinationModeOf(bound), actor);
}

// ---- KovaCandidateSensorMapWiget ----

KovaCandidateSensorMapWiget::KovaCandidateSensorMapWiget(Actor* actor, QWidget* parent)
    : QWidget(parent)
{
    // build() creates view_, which setActor uses at once.
    build();
    setActor(actor);
}

KovaCandidateSensorMapWiget::KovaCandidateSensorMapWiget(QWidget* parent)
    : QWidget(parent)
{
    build();
    setActor(nullptr);
}

void KovaCandidateSensorMapWiget::build()
{
    view_ = new KovaCandidateSensorView(this);
    view_->loadTemplate(QStringLiteral("://resource/modeltemplate/VerticalLegacyMultiModel.xml"));
    auto* label = new QLabel(this);
    label->setWordWrap(true);
    label->setText(tr("<h2>Some candidate sensors are detected, please check if they mapped correct, if not, you "
                      "can drag them into right position.</h2>"));
    auto* row = new QHBoxLayout;
    row->addWidget(view_);
    row->addWidget(label);
    auto* column = new QVBoxLayout(this);
    column->addLayout(row);
}

void KovaCandidateSensorMapWiget::setActor(Actor* actor)
{
    actor_ = actor;
    view_->showActor(actor);
}

void KovaCandidateSensorMapWiget::apply()
{
    // Drops stay in the view until this call; setActor before it discards them by reloading the
    // nodes.
    view_->applyToActor(actor_);
}
