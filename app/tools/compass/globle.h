#pragma once
// Owns the compass collection: the collector on its own thread, the collection in progress
// (each restart starts a new one, and samples or results of an earlier one are dropped), the
// progress and the flag the wizard's no-sample check reads.
#include <QThread>
#include <QVector>
#include <QWidget>

#include "app/tools/compass/calcwork.h"
#include "app/tools/compass/compassfit.h"

class MyGLWidget;

class Globle : public QWidget
{
    Q_OBJECT
public:
    explicit Globle(QWidget* parent = nullptr);
    // Stops the collection thread (checked at the timer table's interval), then deletes the
    // collector that lived on it.
    ~Globle() override;

    // Forgets what was collected and starts a new collection.
    void restartCollection();
    // Ends the collection thread and forgets what was collected.
    void stopCollection();
    bool collecting() const { return thread_.isRunning(); }

    bool sampleSeen() const { return sampleSeen_; }
    void setSampleSeen(bool seen) { sampleSeen_ = seen; }

    // The collector, for the point-cloud view's connection to its new points.
    CalcWork* collector() const { return collector_; }
    // Builds the point-cloud view inside this host (once); it shows the samples of the
    // collection in progress and is emptied when a collection starts or stops.
    MyGLWidget* createView();
    MyGLWidget* view() const { return view_; }

signals:
    void sig_DataArrived(quint32 generation, qint16 rdx, qint16 rdy, qint16 rdz);
    void sig_endCollectPoint(const QVector<CalcWork::DataPoint>& points, const compasstool::CompassFit& fit);
    void sig_progressValve(int value);

public slots:
    void onReceiveData(qint16 rdx, qint16 rdy, qint16 rdz);
    void onEndReceiveData(
        quint32 generation, const QVector<CalcWork::DataPoint>& points, const compasstool::CompassFit& fit);
    void onNewPointArried(quint32 generation, int value);
    // The collector's points after each stored one, for the view; each follows its progress
    // signal, so points of an earlier collection are known by that.
    void onNewPoints(const QVector<CalcWork::DataPoint>& points);

private:
    void quitThread();

    CalcWork* collector_ = nullptr;
    MyGLWidget* view_ = nullptr;
    QThread thread_;
    bool sampleSeen_ = false;
    bool quitRequested_ = false;
    quint32 generation_ = 0;
    bool lastProgressCurrent_ = false;
};
