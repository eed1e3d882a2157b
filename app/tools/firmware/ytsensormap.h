#pragma once
// The firmware update window's sensor map: the hub and the single-wire sensor with their state
// pictures above a body map whose sensor joints are red (needs an update) or green.
#include <QMap>
#include <QWidget>

#include <cstdint>

#include "app/actorsetup/sensormap/modelview.h"

namespace Ui {
class YTsensorMap;
}

class SensorMapView : public ModelView
{
    Q_OBJECT
public:
    explicit SensorMapView(QWidget* parent = nullptr);

    void setSensorState(uint8_t sensorId, bool needsUpdate);
    void clearStates();
    // Colours the joint of every sensor of the state map: level 1 (red) when it needs an
    // update, 3 (green) when not.
    void refreshLevels();
    const QMap<uint8_t, bool>& states() const { return states_; }

    void onNodeAdded(QGraphicsItem* node) override;

private:
    QMap<uint8_t, bool> states_;
};

class YTsensorMap : public QWidget
{
    Q_OBJECT
public:
    // State pictures: 0 needs an update, 1 up to date, 2 neutral (single-wire only).
    enum State { NeedsUpdate = 0, UpToDate = 1, Neutral = 2 };
    static constexpr uint8_t kSingleWireSensor = 161;

    explicit YTsensorMap(QWidget* parent = nullptr);
    ~YTsensorMap() override;

    void setHubState(int state);
    void setSingleWireState(int state);
    void setSensorState(uint8_t sensorId, bool needsUpdate);
    void markSensorUpToDate(uint8_t sensorId);
    void clearSensorStates();
    void refreshLevels();

    SensorMapView* view() const { return view_; }
    int hubState() const { return hubState_; }
    int singleWireState() const { return singleWireState_; }
    // The picture a state shows; empty for any other value.
    static QString statePicture(int state, bool singleWire);
    bool hubStateShown() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    // A language installed after the panel was made: its title follows.
    void changeEvent(QEvent* event) override;

private:
    Ui::YTsensorMap* ui_;
    SensorMapView* view_;
    int hubState_ = Neutral;
    int singleWireState_ = Neutral;
};
