/*
 * Draws live curves from values that other threads deliver. Writers push into one ring of each
 * curve under the lock; the timer flips all curves to their other ring, empties the filled ones
 * into the drawn windows without the lock, adjusts the vertical scale and replots once. The curve
 * map and the slot tables change together under the lock, so a writer finds a curve by plain
 * indexing. Changes to the map come from the GUI thread, which is why that thread can read it
 * without locking. Values arriving while the refresh is stopped are dropped.
 */
#include "app/tools/datavisualizer/ytdatavlcanvaswidget.h"

#include <qwt_legend.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_magnifier.h>
#include <qwt_plot_panner.h>
#include <qwt_scale_div.h>
#include <qwt_scale_map.h>

#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kZeroBand = 0.000001;

}  // namespace

YTDataVlPlotItem::YTDataVlPlotItem(const QString& key)
    : QwtPlotCurve(key)
{}

// Runs on each redraw, so the text is kept until the newest value changes. The cache members are
// mutable because drawing is const.
QString YTDataVlPlotItem::valueLabel() const
{
    if (dataSize() == 0)
        return QString();
    const double v = sample(0).y();
    if (!labelMade_ || v != labelValue_) {
        // The component is the last letter of the curve's own key.
        label_ = QStringLiteral("( %1:%2 )").arg(title().text().right(1)).arg(v, 0, 'g', 6);
        labelValue_ = v;
        labelMade_ = true;
    }
    return label_;
}

void YTDataVlPlotItem::drawSeries(QPainter* painter, const QwtScaleMap& xMap, const QwtScaleMap& yMap,
    const QRectF& canvasRect, int from, int to) const
{
    if (dataSize() > 0) {
        // Sample 0 is the newest value, since the window handed to the curve runs from newest to
        // oldest.
        const QPointF s = sample(0);
        const QFontMetrics fm(painter->font());
        painter->save();
        painter->setPen(Qt::white);
        // Text is drawn from its baseline, so half the font height is added to bring it about
        // level with the sample.
        painter->drawText(QPointF(xMap.transform(s.x()), yMap.transform(s.y()) + fm.height() / 2.0), valueLabel());
        painter->restore();
    }
    QwtPlotCurve::drawSeries(painter, xMap, yMap, canvasRect, from, to);
}

YTDataVlScaleDraw::YTDataVlScaleDraw()
{
    enableComponent(QwtAbstractScaleDraw::Labels, false);
}

YTDataVlCanvasWidget::YTDataVlCanvasWidget(QWidget* parent)
    : QwtPlot(parent)
{
    // The positions never change; the values move along them. The newest value sits at 5990 and
    // the oldest of a full window at 0.
    for (int j = 0; j < datavl::kHistory; ++j)
        positions_[j] = position(j);
    timer_ = new QTimer(this);
    timer_->setInterval(10);
    connect(timer_, &QTimer::timeout, this, &YTDataVlCanvasWidget::addToValue);
    setMinimumSize(300, 100);
    setWindowTitle(tr("Scale Window"));
    // Samples and scale change several times per refresh; with automatic replotting off they are
    // drawn once, at the end of addToValue.
    setAutoReplot(false);
    // Mid grey: the palette's dark colours, the grid and the white value labels all show.
    setCanvasBackground(QColor(140, 146, 152));

    auto* magnifier = new QwtPlotMagnifier(canvas());
    magnifier->setAxisEnabled(QwtPlot::yLeft, true);
    magnifier->setAxisEnabled(QwtPlot::xBottom, true);
    panner_ = new QwtPlotPanner(canvas());
    panner_->setAxisEnabled(QwtPlot::yLeft, true);
    panner_->setAxisEnabled(QwtPlot::xBottom, true);

    auto* grid = new QwtPlotGrid;
    grid->enableYMin(true);
    grid->setMajorPen(QColor(88, 96, 106), 0, Qt::SolidLine);
    grid->setMinorPen(QColor(88, 96, 106), 0, Qt::SolidLine);
    grid->attach(this);

    // Which curve is which: a legend of the curves' names and colours.
    insertLegend(new QwtLegend, QwtPlot::RightLegend);

    scaleDraw_ = new YTDataVlScaleDraw;
    setAxisScaleDraw(QwtPlot::xBottom, scaleDraw_);
    setAxisScale(QwtPlot::yLeft, -100, 500);
    resetHorizontalScale();
}

// The curves must go before the members do: the plot items hold bare pointers into positions_ and
// into each curve's window, and the base class, which outlives both, would still have the items
// attached.
YTDataVlCanvasWidget::~YTDataVlCanvasWidget()
{
    timer_->stop();
    refreshing_.store(false, std::memory_order_release);
    dropAll();
}

QColor YTDataVlCanvasWidget::curveColor(int index)
{
    // Twelve colours told apart at a glance on the grey canvas, then the same again.
    static const QColor kColors[] = {QColor(20, 60, 160), QColor(180, 30, 30), QColor(0, 110, 50), QColor(120, 40, 150),
        QColor(255, 214, 0), QColor(0, 0, 0), QColor(255, 255, 255), QColor(150, 70, 0), QColor(0, 120, 130),
        QColor(255, 140, 200), QColor(90, 220, 90), QColor(110, 200, 255)};
    const int n = int(sizeof kColors / sizeof kColors[0]);
    // The second modulo brings negative indexes into range: -1 gives 11, the last colour.
    return kColors[((index % n) + n) % n];
}

QColor YTDataVlCanvasWidget::paletteColor(int joint)
{
    const int i = joint;
    const int blueStep = i % 4;
    // The fourth blue step lies between the second and the third.
    const int blue = blueStep == 3 ? 191 : 255 * blueStep / 2;
    // Joint 58 gives red 255 * 4 / 9 = 113, green 255 * 2 / 5 = 102 and blue 255, all in integer
    // division.
    return QColor(255 * (1 + i / 16) / 9, 255 * ((i / 4) % 4) / 5, blue, 255);
}

// An existing curve is returned as it is, so adding a key twice does no harm. The item is built
// and attached without the lock, which is taken again just to enter the curve, so writers don't
// wait for plot work.
YTDataVlPlotItem* YTDataVlCanvasWidget::addCurve(const QString& key)
{
    {
        std::lock_guard<std::mutex> lk(lock_);
        auto it = curves_.find(key);
        if (it != curves_.end())
            return it->second->item;
    }
    auto* item = new YTDataVlPlotItem(key);
    // One colour per curve: the three axes of one joint must not look alike.
    int shown = 0;
    {
        std::lock_guard<std::mutex> lk(lock_);
        shown = int(curves_.size());
    }
    item->setPen(curveColor(shown), 2, Qt::SolidLine);
    item->setTitle(key);
    item->attach(this);
    item->setStyle(QwtPlotCurve::Lines);
    item->setRenderHint(QwtPlotItem::RenderAntialiased, true);
    auto c = std::make_unique<Curve>();
    c->key = key;
    c->item = item;
    std::lock_guard<std::mutex> lk(lock_);
    curves_.emplace(key, std::move(c));
    // The tables must be rebuilt under the same lock as the insertion, or storeFrame would not
    // find the new curve.
    rebuildSlots();
    return item;
}

void YTDataVlCanvasWidget::removeCurve(const QString& key)
{
    // Keeps the curve alive past the erase: the item still points into its window until it is
    // deleted below, and that happens after the lock is released.
    std::unique_ptr<Curve> gone;
    {
        std::lock_guard<std::mutex> lk(lock_);
        auto it = curves_.find(key);
        if (it == curves_.end())
            return;
        gone = std::move(it->second);
        curves_.erase(it);
        // Clears the slot that still points at the removed curve before a writer can get the lock.
        rebuildSlots();
    }
    gone->item->detach();
    delete gone->item;
}

void YTDataVlCanvasWidget::dropAll()
{
    std::map<QString, std::unique_ptr<Curve>> gone;
    {
        std::lock_guard<std::mutex> lk(lock_);
        // Taking the whole map at once keeps the lock short; the items are deleted afterwards,
        // while `gone` still owns the windows they point into.
        gone.swap(curves_);
        rebuildSlots();
    }
    for (auto& entry : gone) {
        entry.second->item->detach();
        delete entry.second->item;
    }
}

void YTDataVlCanvasWidget::removeAllCurves()
{
    dropAll();
    replot();
}

bool YTDataVlCanvasWidget::hasCurve(const QString& key) const
{
    std::lock_guard<std::mutex> lk(lock_);
    return curves_.count(key) != 0;
}

QStringList YTDataVlCanvasWidget::curveKeys() const
{
    QStringList keys;
    std::lock_guard<std::mutex> lk(lock_);
    for (const auto& entry : curves_)
        keys << entry.first;
    return keys;
}

void YTDataVlCanvasWidget::setNames(const QVector<QString>& names)
{
    names_ = names;
    removeAllCurves();
}

void YTDataVlCanvasWidget::startRefresh()
{
    refreshing_.store(true, std::memory_order_release);
    timer_->start();
}

void YTDataVlCanvasWidget::stopRefresh()
{
    refreshing_.store(false, std::memory_order_release);
    timer_->stop();
}

void YTDataVlCanvasWidget::resetHorizontalScale()
{
    // The newest value at 5990 leaves 510 units to its right, room for the value label. The left
    // edge at 700 is the position of the 530th newest value, so older ones lie outside until the
    // plot is panned or zoomed.
    setAxisScale(QwtPlot::xBottom, 700, 6500);
}

// A key is tried against both sources, because "@DisplacementX" is a channel of each, while
// "@AngleX" fits BVH data alone.
void YTDataVlCanvasWidget::rebuildSlots()
{
    bvhSlots_.fill(nullptr);
    calcSlots_.fill(nullptr);
    for (auto& entry : curves_) {
        const int b = datavl::curveSlot(datavl::BvhSource, entry.first);
        if (b >= 0)
            bvhSlots_[size_t(b)] = entry.second.get();
        const int c = datavl::curveSlot(datavl::CalculationSource, entry.first);
        if (c >= 0)
            calcSlots_[size_t(c)] = entry.second.get();
    }
}

void YTDataVlCanvasWidget::push(Ring& r, double v)
{
    // The head moves down and wraps from 0 to 599. In a full ring that place holds the oldest
    // value, which is overwritten.
    r.head = r.head == 0 ? datavl::kHistory - 1 : r.head - 1;
    r.v[r.head] = v;
    if (r.count < datavl::kHistory)
        ++r.count;
}

// Moves the window back by one place and updates both queues of extremes. With shownHead 0 the
// value goes to 599 and 1199. The highest start, 599, plus 600 values ends at 1198, so a full
// window can be read without wrapping.
void YTDataVlCanvasWidget::showValue(Curve* c, double v)
{
    const int p = c->shownHead == 0 ? datavl::kHistory - 1 : c->shownHead - 1;
    if (c->shownCount == datavl::kHistory) {
        // The oldest value leaves the window; it is the front of its queues when it is one.
        if (c->low.size && c->low.first() == p)
            c->low.dropFirst();
        if (c->high.size && c->high.first() == p)
            c->high.dropFirst();
    } else {
        ++c->shownCount;
    }
    c->shown[p] = v;
    c->shown[p + datavl::kHistory] = v;
    c->shownHead = p;
    if (std::isnan(v))
        return;  // no extreme
    // An older value that is not below the new one can't be the minimum again, as it leaves the
    // window first. After 5, 3, 4 the low queue holds 3, 4 and the high queue 5, 4. Each value is
    // added and dropped at most once per queue, so the cost stays small whatever the window size.
    while (c->low.size && c->shown[c->low.last()] >= v)
        c->low.dropLast();
    c->low.add(p);
    while (c->high.size && c->shown[c->high.last()] <= v)
        c->high.dropLast();
    c->high.add(p);
}

void YTDataVlCanvasWidget::addValue(const QString& key, double value)
{
    if (!isRefreshing())
        return;
    std::lock_guard<std::mutex> lk(lock_);
    auto it = curves_.find(key);
    if (it != curves_.end())
        push(it->second->fresh[writing_], value);
}

void YTDataVlCanvasWidget::storeFrame(int source, const float* values, int completeJoints, uint32_t channelMask)
{
    if (!isRefreshing() || completeJoints <= 0)
        return;
    const bool bvh = source == datavl::BvhSource;
    const int channels = bvh ? datavl::kBvhChannels : datavl::kCalcChannels;
    // The cap keeps the index inside the table: joint 58, channel 15 of calculation data is slot
    // 943 of 944.
    const int joints = std::min(completeJoints, datavl::kJointCount);
    std::lock_guard<std::mutex> lk(lock_);
    const int w = writing_;
    Curve* const* table = bvh ? bvhSlots_.data() : calcSlots_.data();
    for (int j = 0; j < joints; ++j) {
        const int base = j * channels;
        for (int ch = 0; ch < channels; ++ch) {
            Curve* c = table[base + ch];
            // A mask of 0x38 stores channels 3 to 5, the three angles of a BVH frame.
            if (c && (channelMask & (1u << ch)))
                push(c->fresh[w], values[base + ch]);
        }
    }
}

void YTDataVlCanvasWidget::addToValue()
{
    {
        const auto from = std::chrono::steady_clock::now();
        std::lock_guard<std::mutex> lk(lock_);
        // One flip serves every curve, so the time under the lock doesn't grow with their number
        // or their values.
        writing_ ^= 1;
        lastLockHold_ = std::chrono::steady_clock::now() - from;
    }
    // Outside the lock: the writers fill the other rings now.
    double low = 0;
    double high = 0;
    bool rescale = false;
    for (auto& entry : curves_) {
        Curve* c = entry.second.get();
        Ring& r = c->fresh[writing_ ^ 1];
        if (r.count > 0) {
            // The ring reads newest first, so it is walked from its far end to enter the values in
            // the order they arrived.
            for (int k = r.count - 1; k >= 0; --k) {
                const int at = r.head + k;
                showValue(c, r.v[at < datavl::kHistory ? at : at - datavl::kHistory]);
            }
            // The ring has to be empty before the next flip gives it back to the writers, or its
            // values would be shown twice.
            r.head = 0;
            r.count = 0;
            // The curve keeps the pointers and copies nothing, so it must be given the new start
            // each time the window moves.
            c->item->setRawSamples(positions_, c->shown + c->shownHead, c->shownCount);
        }
        if (c->shownCount <= 0)
            continue;
        // In fixed mode the vertical scale stays as it was last set.
        if (curveMode_ == AdaptiveMode) {
            rescale = true;
            // Empty queues mean the window holds just NaN. Any other value enters both queues, so
            // testing one is enough.
            if (c->low.size) {
                // Both limits start at 0, so the scale always includes it: values from 20 to 50
                // give 0 to 50.
                low = std::min(low, c->shown[c->low.first()]);
                high = std::max(high, c->shown[c->high.first()]);
            }
        }
    }
    if (rescale) {
        // Curves lying flat on zero would give a scale without height, so it becomes -1 to 1.
        if (std::fabs(low) < kZeroBand && std::fabs(high) < kZeroBand) {
            low = -1;
            high = 1;
        }
        const QwtScaleDiv& now = axisScaleDiv(QwtPlot::yLeft);
        if (now.lowerBound() != low || now.upperBound() != high)
            setAxisScale(QwtPlot::yLeft, low, high);
    }
    replot();
}

QVector<double> YTDataVlCanvasWidget::shownValues(const QString& key) const
{
    auto it = curves_.find(key);
    if (it == curves_.end())
        return {};
    const Curve* c = it->second.get();
    return QVector<double>(c->shown + c->shownHead, c->shown + c->shownHead + c->shownCount);
}

QVector<double> YTDataVlCanvasWidget::storedValues(const QString& key) const
{
    std::lock_guard<std::mutex> lk(lock_);
    auto it = curves_.find(key);
    if (it == curves_.end())
        return {};
    // The values not yet shown, then the shown window.
    const Curve* c = it->second.get();
    // The other ring needs no look, because each refresh empties it.
    const Ring& r = c->fresh[writing_];
    QVector<double> out;
    out.reserve(std::min(r.count + c->shownCount, datavl::kHistory));
    for (int k = 0; k < r.count; ++k) {
        const int at = r.head + k;
        out.append(r.v[at < datavl::kHistory ? at : at - datavl::kHistory]);
    }
    // With 10 waiting values and a full window, the 10 come first and the newest 590 shown ones
    // follow.
    for (int k = 0; k < c->shownCount && out.size() < datavl::kHistory; ++k)
        out.append(c->shown[c->shownHead + k]);
    return out;
}
