#pragma once
// The visualizer's plot: one curve per key ("Hips@AngleX") of the newest 600 values,
// scrolling right to left. The solver's threads store values under a short leaf lock into
// one of two rings per curve; the 10 ms refresh only switches every curve to its other ring
// under the lock, then moves the new values into the window it draws, keeping each curve's
// minimum and maximum as values come and go.
#include "app/tools/datavisualizer/datavltables.h"

#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_scale_draw.h>

#include <QColor>
#include <QString>
#include <QStringList>
#include <QVector>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

class QTimer;
class QwtPlotPanner;

// A curve that writes its newest value beside its newest sample.
class YTDataVlPlotItem : public QwtPlotCurve
{
public:
    explicit YTDataVlPlotItem(const QString& key);
    // "( X:1.5 )" for the newest sample, empty without samples.
    QString valueLabel() const;

protected:
    void drawSeries(QPainter* painter, const QwtScaleMap& xMap, const QwtScaleMap& yMap, const QRectF& canvasRect,
        int from, int to) const override;

private:
    // The label of the newest value drawn last; made again only when that value changes.
    mutable QString label_;
    mutable double labelValue_ = 0;
    mutable bool labelMade_ = false;
};

// The bottom scale, without tick labels.
class YTDataVlScaleDraw : public QwtScaleDraw
{
public:
    YTDataVlScaleDraw();
};

class YTDataVlCanvasWidget : public QwtPlot
{
    Q_OBJECT
public:
    enum CurveMode { AdaptiveMode = 0, FixedMode = 1 };

    explicit YTDataVlCanvasWidget(QWidget* parent = nullptr);
    ~YTDataVlCanvasWidget() override;

    // GUI thread.
    // The curve of the key, made when missing.
    YTDataVlPlotItem* addCurve(const QString& key);
    void removeCurve(const QString& key);
    void removeAllCurves();
    bool hasCurve(const QString& key) const;
    QStringList curveKeys() const;  // in key order
    // Row names of the joint table; setting them removes every curve.
    void setNames(const QVector<QString>& names);
    QVector<QString> names() const { return names_; }
    void startRefresh();
    void stopRefresh();
    bool isRefreshing() const { return refreshing_.load(std::memory_order_acquire); }
    int curveMode() const { return curveMode_; }
    void setCurveMode(int mode) { curveMode_ = mode == FixedMode ? FixedMode : AdaptiveMode; }
    // The bottom scale back to 700 - 6500.
    void resetHorizontalScale();

    // What the last refresh showed of a curve, newest first.
    QVector<double> shownValues(const QString& key) const;
    // The values stored for a curve now, newest first.
    QVector<double> storedValues(const QString& key) const;
    // How long the last refresh held the lock.
    std::chrono::nanoseconds lastLockHold() const { return lastLockHold_; }
    // Horizontal position of the j-th newest value.
    static double position(int j) { return (datavl::kHistory - 1 - j) * 10.0; }
    static QColor paletteColor(int joint);
    // The colour of the index-th curve shown: neighbours differ.
    static QColor curveColor(int index);

    // Any thread. Both drop the values unless the refresh runs.
    void addValue(const QString& key, double value);
    // One decoded frame of a source: values[joint * channels + channel], for the joints
    // below `completeJoints` and the channels whose bit is set in `channelMask`.
    void storeFrame(int source, const float* values, int completeJoints, uint32_t channelMask);

public slots:
    // The 10 ms refresh: copies under the lock, then samples, scale and replot outside it.
    void addToValue();

private:
    // Written backwards from `head`, so that newest first is at most two plain runs.
    struct Ring {
        double v[datavl::kHistory];
        int head = 0;
        int count = 0;
    };
    // Positions into the shown window whose values rise (minimum) or fall (maximum) from the
    // front: the front is the extreme of the window.
    struct Extremes {
        int16_t at[datavl::kHistory];
        int front = 0;
        int size = 0;
        int first() const { return at[front]; }
        int last() const { return at[(front + size - 1) % datavl::kHistory]; }
        void dropFirst() { front = (front + 1) % datavl::kHistory, --size; }
        void dropLast() { --size; }
        void add(int p) { at[(front + size++) % datavl::kHistory] = int16_t(p); }
    };
    struct Curve {
        QString key;
        YTDataVlPlotItem* item = nullptr;
        // Under the lock: the writers fill fresh[writing_]; the refresh takes the other.
        Ring fresh[2];
        // GUI thread only: the window the plot shows, newest first from shown + shownHead;
        // every value is written twice, kHistory apart, so the window is one run.
        double shown[2 * datavl::kHistory];
        int shownHead = 0;
        int shownCount = 0;
        Extremes low, high;
    };
    static void push(Ring& r, double v);
    static void showValue(Curve* c, double v);
    // Under the lock.
    void rebuildSlots();
    void dropAll();

    std::atomic<bool> refreshing_{false};
    int curveMode_ = AdaptiveMode;
    QTimer* timer_ = nullptr;
    QwtPlotPanner* panner_ = nullptr;
    YTDataVlScaleDraw* scaleDraw_ = nullptr;
    QVector<QString> names_;
    double positions_[datavl::kHistory];
    std::chrono::nanoseconds lastLockHold_{0};

    // Leaf lock: nothing else is called while it is held.
    mutable std::mutex lock_;
    std::map<QString, std::unique_ptr<Curve>> curves_;
    // The ring of every curve the writers fill; written by the GUI thread under the lock.
    int writing_ = 0;
    std::array<Curve*, datavl::slotCount(datavl::BvhSource)> bvhSlots_{};
    std::array<Curve*, datavl::slotCount(datavl::CalculationSource)> calcSlots_{};
};
