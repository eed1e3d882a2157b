#pragma once

#include "app/actorsetup/sensormap/kovacandidateactors.h"
#include "app/actorsetup/sensormap/mapnodes.h"
#include "app/actorsetup/sensormap/modelview.h"

#include <QWidget>

class QLabel;

// Bone node of the candidate map: enabled from the start, dragged only while it holds
// a sensor, drawn with its sensor id.
class KovaCandidateNode : public DraggableBoneNode
{
public:
    KovaCandidateNode(double x, double y, double width, double height, qint16 boneId = 0);

    bool canStartDrag() const override { return sensorId_ != 0; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    void paintDragImage(QPainter* painter, const QRectF& rect) override;

    QString candidateText() const { return sensorText(); }
};

// The legacy drawing with one actor's candidate sensors, moved by drag and drop.
class KovaCandidateSensorView : public ModelView
{
public:
    using Actor = zucore::solver::Actor;

    explicit KovaCandidateSensorView(QWidget* parent = nullptr);

    void showActor(Actor* actor);
    void applyToActor(Actor* actor);
    void updateCombinationMode(Actor* actor);

    QGraphicsItem* makeNodeItem(const QString& className, const QRectF& rect) override;

protected:
    void dropEvent(QDropEvent* event) override;
};

// The candidate map with its hint, for one actor.
class KovaCandidateSensorMapWiget : public QWidget
{
    Q_OBJECT
public:
    using Actor = zucore::solver::Actor;

    KovaCandidateSensorMapWiget(Actor* actor, QWidget* parent = nullptr);
    explicit KovaCandidateSensorMapWiget(QWidget* parent = nullptr);

    void setActor(Actor* actor);
    Actor* actor() const { return actor_; }
    void apply();

    KovaCandidateSensorView* view() const { return view_; }

private:
    void build();

    Actor* actor_ = nullptr;
    KovaCandidateSensorView* view_ = nullptr;
};
