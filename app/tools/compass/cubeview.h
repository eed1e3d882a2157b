#pragma once
// The posture cube: a graphics view over a GL viewport whose scene background draws a box
// turned with the sensor's latest posture.
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QObject>
#include <QRect>

#include <array>

#include "app/tools/compass/calibrateoper.h"

// Owns the projection and the drawing of the cube into a rectangle of the viewport.
class CubeItem : public QObject
{
    Q_OBJECT
public:
    explicit CubeItem(QObject* parent = nullptr);

    int id() const { return id_; }
    QRect viewportRect() const { return rect_; }
    // posture: the 4 x 4 matrix row by row. Expects a current GL context.
    void draw(const QRect& rect, const std::array<float, 16>& posture);

private:
    int id_ = 1;
    QRect rect_{QPoint(0, 0), QPoint(99, 99)};
};

class CubeScene : public QGraphicsScene
{
    Q_OBJECT
public:
    explicit CubeScene(QObject* parent = nullptr);

    const std::array<float, 16>& posture() const { return posture_; }
    CubeItem* cubeItem() const { return cube_; }
    int devicePixelRatio() const { return pixelRatio_; }
    void setDevicePixelRatio(int ratio) { pixelRatio_ = ratio; }

public slots:
    void renderThreadStart();
    // q in stored order w, x, y, z.
    void onRawDataArrived(quint8 id, SensorQuat q);

protected:
    void drawBackground(QPainter* painter, const QRectF& rect) override;

private:
    std::array<float, 16> posture_{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    CubeItem* cube_ = nullptr;
    int pixelRatio_ = 0;
};

class Rect : public QGraphicsView
{
    Q_OBJECT
public:
    explicit Rect(QWidget* parent = nullptr);

    CubeScene* cubeScene() const { return scene_; }
    void setDevicePixelRatio(int ratio) { scene_->setDevicePixelRatio(ratio); }

public slots:
    void onSensorPostureArrive(quint8 id, SensorQuat q);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CubeScene* scene_;
};
