#include "app/tools/datavisualizer/ytdatavlcanvaswidget.h"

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
#include <cstring>

namespace {

constexpr double kZeroBand = 0.000001;

// Widens [low, high] to the n values; four running pairs keep the loop from waiting on
// one comparison after the other.
void rangeOf(const double* v, int n, double& low, double& high)
{
    double lo[4] = {low, low, low, low};
    double hi[4] = {high, high, high, high};
    int j = 0;
    for (; j + 4 <= n; j += 4)
        for (int k = 0; k < 4; ++k) {
            lo[k] = v[j + k] < lo[k] ? v[j + k] : lo[k];
            hi[k] = v[j + k] > hi[k] ? v[j + k] : hi[k];
        }
    for (; j < n; ++j) {
        lo[0] = v[j] < lo[0] ? v[j] : lo[0];
        hi[0] = v[j] > hi[0] ? v[j] : hi[0];
    }
    low = std::min(std::min(lo[0], lo[1]), std::min(lo[2], lo[3]));
    high = std::max(std::max(hi[0], hi[1]), std::max(hi[2], hi[3]));
}

}  // namespace

YTDataVlPlotItem::YTDataVlPlotItem(const QString& key)
    : QwtPlotCurve(key)
{}

QString YTDataVlPlotItem::valueLabel() const
{
    if (dataSize() == 0)
        return QString();
    // The component is the last letter of the curve's own key.
    return QStringLiteral("( %1:%2 )").arg(title().text().right(1)).arg(sample(0).y(), 0, 'g', 6);
}

void YTDataVlPlotItem::drawSeries(QPainter* painter, const QwtScaleMap& xMap, const QwtScaleMap& yMap,
    const QRectF& canvasRect, int from, int to) const
{
    if (dataSize() > 0) {
        const QPointF s = sample(0);
        const QFontMetrics fm(painter->font());
        painter->save();
        painter->setPen(Qt::white);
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
    for (int j = 0; j < datavl::kHistory; ++j)
        positions_[j] = position(j);
    timer_ = new QTimer(this);
    timer_->setInterval(10);
    connect(timer_, &QTimer::timeout, this, &YTDataVlCanvasWidget::addToValue);
    setMinimumSize(300, 100);
    setWindowTitle(tr("Scale Window"));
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

    scaleDraw_ = new YTDataVlScaleDraw;
    setAxisScaleDraw(QwtPlot::xBottom, scaleDraw_);
    setAxisScale(QwtPlot::yLeft, -100, 500);
    resetHorizontalScale();
}

YTDataVlCanvasWidget::~YTDataVlCanvasWidget()
{
    timer_->stop();
    refreshing_.store(false, std::memory_order_release);
    dropAll();
}

QColor YTDataVlCanvasWidget::paletteColor(int joint)
{
    const int i = joint;
    const int blueStep = i % 4;
    // The fourth blue step lies between the second and the third.
    const int blue = blueStep == 3 ? 191 : 255 * blueStep / 2;
    return QColor(255 * (1 + i / 16) / 9, 255 * ((i / 4) % 4) / 5, blue, 255);
}

YTDataVlPlotItem* YTDataVlCanvasWidget::addCurve(const QString& key)
{
    {
        std::lock_guard<std::mutex> lk(lock_);
        auto it = curves_.find(key);
        if (it != curves_.end())
            return it->second->item;
    }
    auto* item = new YTDataVlPlotItem(key);
    const int joint = datavl::bvhJointIndex(key.left(key.indexOf(QLatin1Char('@'))));
    if (joint >= 0)
        item->setPen(paletteColor(joint), 0, Qt::SolidLine);
    item->attach(this);
    item->setStyle(QwtPlotCurve::Lines);
    item->setRenderHint(QwtPlotItem::RenderAntialiased, true);
    auto c = std::make_unique<Curve>();
    c->key = key;
    c->item = item;
    c->shown.assign(datavl::kHistory, 0.0);
    std::lock_guard<std::mutex> lk(lock_);
    curves_.emplace(key, std::move(c));
    rebuildSlots();
    return item;
}

void YTDataVlCanvasWidget::removeCurve(const QString& key)
{
    std::unique_ptr<Curve> gone;
    {
        std::lock_guard<std::mutex> lk(lock_);
        auto it = curves_.find(key);
        if (it == curves_.end())
            return;
        gone = std::move(it->second);
        curves_.erase(it);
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
    setAxisScale(QwtPlot::xBottom, 700, 6500);
}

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

void YTDataVlCanvasWidget::push(Curve* c, double v)
{
    // Written backwards, so the newest-first copy is at most two plain copies.
    c->head = c->head == 0 ? datavl::kHistory - 1 : c->head - 1;
    c->ring[c->head] = v;
    if (c->count < datavl::kHistory)
        ++c->count;
}

void YTDataVlCanvasWidget::copyNewestFirst(const Curve* c, double* out) const
{
    const int first = std::min(c->count, datavl::kHistory - c->head);
    std::memcpy(out, c->ring + c->head, sizeof(double) * size_t(first));
    std::memcpy(out + first, c->ring, sizeof(double) * size_t(c->count - first));
}

void YTDataVlCanvasWidget::addValue(const QString& key, double value)
{
    if (!isRefreshing())
        return;
    std::lock_guard<std::mutex> lk(lock_);
    auto it = curves_.find(key);
    if (it != curves_.end())
        push(it->second.get(), value);
}

void YTDataVlCanvasWidget::storeFrame(int source, const float* values, int completeJoints, uint32_t channelMask)
{
    if (!isRefreshing() || completeJoints <= 0)
        return;
    const bool bvh = source == datavl::BvhSource;
    const int channels = bvh ? datavl::kBvhChannels : datavl::kCalcChannels;
    const int joints = std::min(completeJoints, datavl::kJointCount);
    std::lock_guard<std::mutex> lk(lock_);
    Curve* const* table = bvh ? bvhSlots_.data() : calcSlots_.data();
    for (int j = 0; j < joints; ++j) {
        const int base = j * channels;
        for (int ch = 0; ch < channels; ++ch) {
            Curve* c = table[base + ch];
            if (c && (channelMask & (1u << ch)))
                push(c, values[base + ch]);
        }
    }
}

void YTDataVlCanvasWidget::addToValue()
{
    {
        std::lock_guard<std::mutex> lk(lock_);
        for (auto& entry : curves_) {
            Curve* c = entry.second.get();
            c->shownCount = c->count;
            copyNewestFirst(c, c->shown.data());
        }
    }
    double low = 0;
    double high = 0;
    bool rescale = false;
    for (auto& entry : curves_) {
        Curve* c = entry.second.get();
        if (c->shownCount <= 0)
            continue;
        if (curveMode_ == AdaptiveMode) {
            rangeOf(c->shown.data(), c->shownCount, low, high);
            rescale = true;
        }
        c->item->setRawSamples(positions_, c->shown.data(), c->shownCount);
    }
    if (rescale) {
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
    return QVector<double>(c->shown.begin(), c->shown.begin() + c->shownCount);
}

QVector<double> YTDataVlCanvasWidget::storedValues(const QString& key) const
{
    std::lock_guard<std::mutex> lk(lock_);
    auto it = curves_.find(key);
    if (it == curves_.end())
        return {};
    QVector<double> out(it->second->count);
    copyNewestFirst(it->second.get(), out.data());
    return out;
}
