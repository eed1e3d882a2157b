// The visualizer's costs against its goals, each beside its peer in the same run:
// - decoding a current-actor BVH frame (354 values, every curve on): <= 10 us;
// - decoding a calculation frame (946 values, every curve on): <= 25 us;
// - another actor's frame: <= 0.2 us;
//   all without heap allocation, beside the output pipe's delivery to an empty subscriber;
// - the 10 ms refresh of 20 curves of 600 values (new values taken under the lock, samples,
//   offscreen replot at 800 x 400): <= 1.2 x a bare Qwt setSamples and replot of the same
//   curves, both once with the replot only asked for and once painted at once;
// - the lock held <= 50 us per refresh, also with every calculation curve on.
#include <benchmark/benchmark.h>

#include "app/tools/datavisualizer/datavltables.h"
#include "app/tools/datavisualizer/ytdatavlcanvaswidget.h"
#include "app/tools/datavisualizer/ytdatavldelegate.h"
#include "zucore/solver/binding/callbacks.h"
#include "zucore/solver/outputpipe.h"

#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_grid.h>

#include <QApplication>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {
std::atomic<uint64_t> g_allocations{0};
}

void* operator new(std::size_t n)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

using namespace zucore::solver;

namespace {

std::vector<uint8_t> makeFrame(int avatar, int count, bool displacement)
{
    std::vector<uint8_t> f(64 + 4 * size_t(count), 0);
    const uint32_t version = 0x01000003u, disp = displacement ? 1 : 0;
    const int32_t n = count;
    std::memcpy(f.data() + 2, &version, 4);
    std::memcpy(f.data() + 6, &n, 4);
    std::memcpy(f.data() + 10, &disp, 4);
    std::memcpy(f.data() + 18, &avatar, 4);
    for (int i = 0; i < count; ++i) {
        const float v = float(i % 97) * 0.5f;
        std::memcpy(f.data() + 64 + 4 * i, &v, 4);
    }
    return f;
}

struct Decoding {
    YTDataVlCanvasWidget plot;
    YTDataVlDelegate decoder{&plot};
    explicit Decoding(int source)
    {
        for (int j = 0; j < datavl::kJointCount; ++j) {
            const char* joint = source == datavl::BvhSource ? datavl::bvhJointName(j) : datavl::calcJointName(j);
            for (int g = 0; g < datavl::groupCount(source); ++g) {
                const datavl::ChannelGroup& gr = datavl::group(source, g);
                for (int c = 0; c < gr.components; ++c)
                    plot.addCurve(QString::fromLatin1(joint) + gr.text + datavl::componentLabel(gr.labelStart + c));
            }
        }
        decoder.setCurrentAvatar(0);
        decoder.setRotationOrder(1);
        plot.startRefresh();
    }
};

void finish(benchmark::State& state, uint64_t before, double budgetUs)
{
    const uint64_t allocs = g_allocations.load() - before;
    state.counters["allocs_per_frame"] =
        benchmark::Counter(static_cast<double>(allocs) / static_cast<double>(state.iterations()));
    state.counters["budget_us"] = budgetUs;
    if (allocs != 0)
        state.SkipWithError("heap allocation while decoding");
}

void BM_DecodeBvhFrameEveryCurve(benchmark::State& state)
{
    Decoding d(datavl::BvhSource);
    const std::vector<uint8_t> frame = makeFrame(0, 354, true);
    const auto* f = reinterpret_cast<const _tagBVH_PIPE_DATA_FRAME*>(frame.data());
    const uint64_t before = g_allocations.load();
    for (auto _ : state)
        d.decoder.onBvhFrame(f, int(frame.size()));
    finish(state, before, 10.0);
    state.counters["curves"] = double(d.plot.curveKeys().size());
}
BENCHMARK(BM_DecodeBvhFrameEveryCurve)->MinTime(0.2);

void BM_DecodeCalculationFrameEveryCurve(benchmark::State& state)
{
    Decoding d(datavl::CalculationSource);
    const std::vector<uint8_t> frame = makeFrame(0, 946, false);
    const auto* f = reinterpret_cast<const _tagQVX_PIPE_DATA_FRAME*>(frame.data());
    const uint64_t before = g_allocations.load();
    for (auto _ : state)
        d.decoder.onCalculationFrame(f, int(frame.size()));
    finish(state, before, 25.0);
    state.counters["curves"] = double(d.plot.curveKeys().size());
}
BENCHMARK(BM_DecodeCalculationFrameEveryCurve)->MinTime(0.2);

void BM_DecodeOtherActorsFrame(benchmark::State& state)
{
    Decoding d(datavl::BvhSource);
    const std::vector<uint8_t> frame = makeFrame(1, 354, true);
    const auto* f = reinterpret_cast<const _tagBVH_PIPE_DATA_FRAME*>(frame.data());
    const uint64_t before = g_allocations.load();
    for (auto _ : state)
        d.decoder.onBvhFrame(f, int(frame.size()));
    finish(state, before, 0.2);
}
BENCHMARK(BM_DecodeOtherActorsFrame)->MinTime(0.2);

// The peer: the pipe's own delivery of the same BVH frame to one empty subscriber.
void BM_PipeDeliveryToAnEmptySubscriber(benchmark::State& state)
{
    OutputPipe& pipe = OutputPipe::instance();
    pipe.initialize();
    uint64_t sink = 0;
    auto* h = pipe.createSubscriber(OutputPipe::LiveSubscriber);
    pipe.setBvhCallback(h, [&sink](const _tagBVH_PIPE_DATA_FRAME*, int n) { sink += uint64_t(n); });
    std::vector<uint8_t> frame = makeFrame(0, 354, true);
    void* user = pipe.pipe();
    const uint64_t before = g_allocations.load();
    for (auto _ : state) {
        binding::bvhFrameCallback(user, frame.data(), int(frame.size()));
        benchmark::DoNotOptimize(sink);
    }
    const uint64_t allocs = g_allocations.load() - before;
    state.counters["allocs_per_frame"] =
        benchmark::Counter(static_cast<double>(allocs) / static_cast<double>(state.iterations()));
    pipe.destroySubscriber(h);
    pipe.release();
}
BENCHMARK(BM_PipeDeliveryToAnEmptySubscriber)->MinTime(0.2);

constexpr int kRefreshCurves = 20;
// Frames between two refreshes: 10 ms of a 960 frames/s stream.
constexpr int kFramesPerTick = 10;

// Shown and exposed, so that a replot paints.
void exposed(QWidget& w)
{
    for (int i = 0; i < 20 && !w.windowHandle()->isExposed(); ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    QApplication::processEvents();
}

// With `painted`, a replot paints the canvas at once instead of asking for a paint.
void paintAtOnce(QwtPlot& plot, bool painted)
{
    if (auto* canvas = qobject_cast<QwtPlotCanvas*>(plot.canvas()))
        canvas->setPaintAttribute(QwtPlotCanvas::ImmediatePaint, painted);
}

double angle(int i, int c)
{
    return (i * 7 + c * 13) % 180 - 90;
}

// The refresh's lock holds: mean and longest, in microseconds.
struct LockHolds {
    double sum = 0, longest = 0;
    int64_t n = 0;
    void add(std::chrono::nanoseconds d)
    {
        const double us = double(d.count()) / 1000.0;
        sum += us;
        longest = std::max(longest, us);
        ++n;
    }
    void report(benchmark::State& state) const
    {
        state.counters["lock_hold_us"] = n ? sum / double(n) : 0;
        state.counters["lock_hold_max_us"] = longest;
        state.counters["lock_goal_us"] = 50;
    }
};

// Each tick: the frames of 10 ms stored as the decoder stores them, then the refresh.
void refreshTwentyCurves(benchmark::State& state, bool painted)
{
    YTDataVlCanvasWidget plot;
    plot.resize(800, 400);
    plot.show();
    exposed(plot);
    paintAtOnce(plot, painted);
    plot.startRefresh();
    for (int c = 0; c < kRefreshCurves; ++c)
        plot.addCurve(QString::fromLatin1(datavl::bvhJointName(c)) + "@AngleX");
    std::vector<float> frame(size_t(datavl::slotCount(datavl::BvhSource)), 0.0f);
    const uint32_t angleX = 1u << 3;
    int i = 0;
    const auto store = [&] {
        for (int c = 0; c < kRefreshCurves; ++c)
            frame[size_t(c * datavl::kBvhChannels + 3)] = float(angle(i, c));
        plot.storeFrame(datavl::BvhSource, frame.data(), kRefreshCurves, angleX);
        ++i;
    };
    for (int k = 0; k < datavl::kHistory; ++k)
        store();
    plot.addToValue();
    LockHolds holds;
    for (auto _ : state) {
        for (int k = 0; k < kFramesPerTick; ++k)
            store();
        plot.addToValue();
        holds.add(plot.lastLockHold());
    }
    holds.report(state);
    state.counters["goal_vs_bare"] = 1.2;
}

// The peer: a bare Qwt plot handed the same curves of 600 values and replotted.
void bareSetSamplesAndReplot(benchmark::State& state, bool painted)
{
    QwtPlot plot;
    plot.setAutoReplot(false);
    // The same view as the visualizer's: the values' range and the initial bottom scale.
    plot.setAxisScale(QwtPlot::yLeft, -90, 89);
    plot.setAxisScale(QwtPlot::xBottom, 700, 6500);
    // and the same grid
    auto* grid = new QwtPlotGrid;
    grid->enableYMin(true);
    grid->setMajorPen(QColor(88, 96, 106), 0, Qt::SolidLine);
    grid->setMinorPen(QColor(88, 96, 106), 0, Qt::SolidLine);
    grid->attach(&plot);
    plot.resize(800, 400);
    plot.show();
    exposed(plot);
    paintAtOnce(plot, painted);
    std::vector<QwtPlotCurve*> curves;
    std::vector<double> x(datavl::kHistory);
    std::vector<std::vector<double>> y(kRefreshCurves, std::vector<double>(datavl::kHistory));
    for (int i = 0; i < datavl::kHistory; ++i)
        x[size_t(i)] = YTDataVlCanvasWidget::position(i);
    for (int c = 0; c < kRefreshCurves; ++c) {
        auto* curve = new QwtPlotCurve;
        curve->setRenderHint(QwtPlotItem::RenderAntialiased, true);
        curve->attach(&plot);
        curves.push_back(curve);
        for (int i = 0; i < datavl::kHistory; ++i)
            y[size_t(c)][size_t(i)] = angle(datavl::kHistory - 1 - i, c);
    }
    for (auto _ : state) {
        for (int c = 0; c < kRefreshCurves; ++c)
            curves[size_t(c)]->setSamples(x.data(), y[size_t(c)].data(), datavl::kHistory);
        plot.replot();
    }
}

// The replot asks for a paint, as the refresh timer's replot does.
void BM_RefreshTwentyCurves(benchmark::State& state)
{
    refreshTwentyCurves(state, false);
}
BENCHMARK(BM_RefreshTwentyCurves)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

void BM_BareQwtSetSamplesAndReplot(benchmark::State& state)
{
    bareSetSamplesAndReplot(state, false);
}
BENCHMARK(BM_BareQwtSetSamplesAndReplot)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

// The same with the paint that follows: curves, grid and the visualizer's value labels.
void BM_RefreshTwentyCurvesPainted(benchmark::State& state)
{
    refreshTwentyCurves(state, true);
}
BENCHMARK(BM_RefreshTwentyCurvesPainted)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

void BM_BareQwtSetSamplesAndReplotPainted(benchmark::State& state)
{
    bareSetSamplesAndReplot(state, true);
}
BENCHMARK(BM_BareQwtSetSamplesAndReplotPainted)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

// The lock with every calculation curve on (944): the refresh swaps each curve's ring
// under it, whatever came in since the last tick (here a whole window per curve).
void BM_RefreshLockHoldEveryCalculationCurve(benchmark::State& state)
{
    Decoding d(datavl::CalculationSource);
    const std::vector<uint8_t> frame = makeFrame(0, 946, false);
    const auto* f = reinterpret_cast<const _tagQVX_PIPE_DATA_FRAME*>(frame.data());
    LockHolds holds;
    for (auto _ : state) {
        state.PauseTiming();
        for (int k = 0; k < datavl::kHistory; ++k)
            d.decoder.onCalculationFrame(f, int(frame.size()));
        state.ResumeTiming();
        d.plot.addToValue();
        holds.add(d.plot.lastLockHold());
    }
    holds.report(state);
    state.counters["curves"] = double(d.plot.curveKeys().size());
}
BENCHMARK(BM_RefreshLockHoldEveryCalculationCurve)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
