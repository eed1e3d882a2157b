#pragma once
// The sensor view of one actor: a sensor map whose bone nodes show how completely each
// sensor's (device actor) or bone's (file actor) data arrives, refreshed on a timer while
// an actor is attached.
#include "app/actorsetup/sensormap/modelview.h"

#include <memory>

class BoneNode;
class QTimerEvent;

namespace zucore::solver {
class Actor;
}

class YtModelView : public ModelView
{
    Q_OBJECT
public:
    using Actor = zucore::solver::Actor;
    static constexpr int kRefreshInterval = 1000;

    explicit YtModelView(QWidget* parent = nullptr);
    ~YtModelView() override;

    Actor* actor() const { return actor_; }
    bool isFileActor() const { return fileActor_; }
    // The running refresh timer, 0 when none.
    int refreshTimerId() const { return timerId_; }
    // Milliseconds between two refreshes; a running timer restarts with the new interval.
    void setRefreshInterval(int ms);
    int refreshInterval() const { return interval_; }

    // Sets or applies the bone nodes' sensor ids for the attached actor.
    virtual void refreshSensorIds();
    // Sets the node's display name from the attached actor.
    virtual void updateNodeName(BoneNode* node);

    // Names, enables and fills the nodes from the attached actor; disables them without one.
    void applyActor();
    // Reads the actor's reception ratios into the nodes.
    void refreshRatios();
    // Shows ratio 0 on every node that a refresh would set.
    void resetRatios();

public slots:
    // Attaches the view to an actor (null detaches it).
    void setActor(zucore::solver::Actor* pActor);

protected:
    void timerEvent(QTimerEvent* event) override;

    Actor* actor_ = nullptr;
    int timerId_ = 0;
    std::unique_ptr<float[]> boneRatios_;  // by bone index, file actors
    std::unique_ptr<float[]> sensorRatios_;  // by sensor id - 1, device actors
    bool fileActor_ = true;

private:
    void showRatios();
    void stopTimer();

    int interval_ = kRefreshInterval;
};
