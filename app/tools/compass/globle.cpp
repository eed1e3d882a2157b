/*
 * Feeds raw samples to a collector on a second thread and passes its progress and result on to
 * listeners. Signals cross the threads queued, so some can arrive after a restart; the generation
 * number sent with samples, progress and results tells them apart. A finished collection only asks
 * the thread to quit, and the next restart or stop waits for it to end.
 */
#include "app/tools/compass/globle.h"

#include <QMetaObject>
#include <QVBoxLayout>

#include "app/tools/compass/compasstimings.h"
#include "app/tools/compass/myglwidget.h"

Globle::Globle(QWidget* parent)
    : QWidget(parent)
    , collector_(new CalcWork)
{
    new QVBoxLayout(this);
    layout()->setContentsMargins(0, 0, 0, 0);
    thread_.setObjectName(QStringLiteral("compass collection"));
    // moveToThread needs an object without a parent, so the destructor deletes the collector by
    // hand.
    collector_->moveToThread(&thread_);
    connect(this, &Globle::sig_DataArrived, collector_, &CalcWork::onDataArrived, Qt::QueuedConnection);
    connect(collector_, &CalcWork::sig_endCollectPoint, this, &Globle::onEndReceiveData, Qt::QueuedConnection);
    connect(collector_, &CalcWork::sig_stateValue, this, &Globle::onNewPointArried, Qt::QueuedConnection);
    thread_.start(QThread::InheritPriority);
}

Globle::~Globle()
{
    quitThread();
    delete collector_;
}

void Globle::quitThread()
{
    // quit() takes effect once the running slot returns. A timed-out wait just waits again, and a
    // thread that is not running passes at once.
    thread_.quit();
    while (!thread_.wait(static_cast<unsigned long>(compasstool::timings().threadStopCheckMs))) {}
}

MyGLWidget* Globle::createView()
{
    // The early return also keeps the connection below from being made twice, which would deliver
    // each point set twice.
    if (view_)
        return view_;
    view_ = new MyGLWidget(this);
    layout()->addWidget(view_);
    connect(collector_, &CalcWork::sig_NewPointArrived, this, &Globle::onNewPoints, Qt::QueuedConnection);
    return view_;
}

void Globle::restartCollection()
{
    if (view_)
        view_->cleanPointData();
    // A thread told to stop at the end of the last collection would ignore the start.
    if (quitRequested_) {
        quitThread();
        quitRequested_ = false;
    }
    const quint32 generation = ++generation_;
    CalcWork* collector = collector_;
    // Runs on the collection thread before any sample of the new collection.
    QMetaObject::invokeMethod(
        collector_, [collector, generation] { collector->cleanPointData(generation); }, Qt::QueuedConnection);
    // Does nothing if the thread still runs; otherwise the call queued above waits for the new
    // event loop.
    thread_.start(QThread::InheritPriority);
}

void Globle::stopCollection()
{
    if (view_)
        view_->cleanPointData();
    quitThread();
    quitRequested_ = false;
    ++generation_;
    // A direct call is possible only because quitThread() has waited: no other thread is using the
    // collector now.
    collector_->cleanPointData(generation_);
}

void Globle::onReceiveData(qint16 rdx, qint16 rdy, qint16 rdz)
{
    emit sig_DataArrived(generation_, rdx, rdy, rdz);
}

void Globle::onEndReceiveData(
    quint32 generation, const QVector<CalcWork::DataPoint>& points, const compasstool::CompassFit& fit)
{
    if (generation != generation_)
        return;
    quitRequested_ = true;
    thread_.quit();
    emit sig_endCollectPoint(points, fit);
}

void Globle::onNewPoints(const QVector<CalcWork::DataPoint>& points)
{
    if (view_ && lastProgressCurrent_)
        view_->onNewPointArrived(points);
}

void Globle::onNewPointArried(quint32 generation, int value)
{
    // Noted before the early return, because onNewPoints carries no generation and relies on this
    // flag.
    lastProgressCurrent_ = generation == generation_;
    if (generation != generation_)
        return;
    emit sig_progressValve(value);
    sampleSeen_ = true;
}
