#pragma once
// The picture tool tip of the device tables: the hub, the single-wire sensor, or the body
// with a sensor's joint marked. It closes itself after a while.
#include <QMap>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdint>

namespace Ui {
class ToolTipWidget;
}

class ToolTipWidget : public QWidget
{
    Q_OBJECT
public:
    // Picture keys that are no joint.
    enum : int { kHubKey = 500, kSingleWireKey = 499, kBackKey = 250, kEmptyKey = -1 };
    // The joint of a sensor that no map places: outside the picture table.
    static constexpr int kNoJoint = 100000;

    explicit ToolTipWidget(QWidget* parent = nullptr);
    ~ToolTipWidget() override;

    // Inserts or replaces the key of a product id (the sensor id, or 499 for the single-wire sensor).
    void addSensor(const QString& productId, short key);
    void clearSensors();
    // The joints of the sensors named so far, from the Kova join map, completed for ids it lacks.
    void refreshJoints();
    // 0 for a product id not named.
    short keyForProductId(const QString& productId) const;
    // 499 stays 499; a sensor id gives its joint, or kNoJoint.
    int jointForKey(int key) const;
    void showPicture(int key);

    // The picture table's resource path of a key; empty when it has none.
    static QString picturePath(int key);
    // The key that stands for a joint (ranges of finger and foot joints fold onto one).
    static int foldedKey(int key);
    QString labelText() const;
    bool labelHasPicture() const;
    const QTimer& timer() const { return timer_; }

public slots:
    void onTimeOut();

private:
    Ui::ToolTipWidget* ui_;
    QMap<QString, short> productIds_;
    QMap<uint8_t, int> joints_;
    QTimer timer_;
};
