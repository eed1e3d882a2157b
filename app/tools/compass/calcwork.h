#pragma once
// Collects one sensor's distinct raw compass samples on the collection thread, up to
// kMaxPoints, and fits them once when the collection ends.
#include <QMetaType>
#include <QObject>
#include <QSet>
#include <QVector>
#include <QtGlobal>

#include "app/tools/compass/compassfit.h"

class CalcWork : public QObject
{
    Q_OBJECT
public:
    struct DataPoint {
        qint16 x = 0;
        qint16 y = 0;
        qint16 z = 0;
    };

    static constexpr int kMaxPoints = 1500;

    explicit CalcWork(QObject* parent = nullptr);

    const QVector<DataPoint>& points() const { return points_; }
    quint32 generation() const { return generation_; }
    bool ended() const { return ended_; }

    // x0, y0, z0, x1, ... of the given points, as the fit takes them.
    static std::vector<int16_t> values(const QVector<DataPoint>& points);

signals:
    // The first sample after the last point ends the collection, once; the fit of the final
    // points travels with it. Each signal names the collection it belongs to.
    void sig_endCollectPoint(
        quint32 generation, const QVector<CalcWork::DataPoint>& points, const compasstool::CompassFit& fit);
    void sig_NewPointArrived(const QVector<CalcWork::DataPoint>& points);
    // Progress 0-100 after each stored point.
    void sig_stateValue(quint32 generation, int value);

public slots:
    // A sample stamped with the collection it was sent to; samples of another collection, and
    // every sample after the end, are dropped.
    void onDataArrived(quint32 generation, qint16 rdx, qint16 rdy, qint16 rdz);
    // Forgets the points and starts the given collection.
    void cleanPointData(quint32 generation);

private:
    QVector<DataPoint> points_;
    QSet<quint64> seen_;
    quint32 generation_ = 0;
    bool ended_ = false;
};

Q_DECLARE_METATYPE(CalcWork::DataPoint)
Q_DECLARE_METATYPE(QVector<CalcWork::DataPoint>)
Q_DECLARE_METATYPE(compasstool::CompassFit)
