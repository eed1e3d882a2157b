// The compass point cloud's repaint with 1500 samples: with the fit run in the paint, as a new
// sample set has it, beside the same points with the fit cached; the fit's share is printed.
// Goal: the repaint with the fit within 33 ms, so the cloud follows the samples at 30 frames
// per second. Beside them, for reference, a repaint while the view is turned, which draws the
// arrows and discs anew.
//
//   xvfb-run -a -s "-screen 0 1280x800x24 +extension GLX" build/dev/bin/bench_compass_cloud
// VS_CLOUD_SECONDS sets each benchmark's measured time (default 0.5, the smoke run).
#include <QApplication>
#include <QMouseEvent>
#include <QGLWidget>
#include <QVector>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>

#include "app/tools/compass/calcwork.h"
#include "bench/timereporter.h"
#include "app/tools/compass/myglwidget.h"

namespace {

// 1500 noisy samples on an ellipsoid (radii 480, 600, 720, turned) around (120, -80, 40).
QVector<CalcWork::DataPoint> samples()
{
    std::mt19937 gen(7);
    std::normal_distribution<double> n(0.0, 1.0);
    const double radii[3] = {480, 600, 720}, c = std::cos(0.6), s = std::sin(0.6);
    QVector<CalcWork::DataPoint> points;
    while (points.size() < CalcWork::kMaxPoints) {
        double u[3] = {n(gen), n(gen), n(gen)};
        const double len = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
        for (int k = 0; k < 3; ++k)
            u[k] = u[k] / len * radii[k];
        points.append(CalcWork::DataPoint{qint16(std::lround(120 + c * u[0] - s * u[1] + n(gen))),
            qint16(std::lround(-80 + s * u[0] + c * u[1] + n(gen))), qint16(std::lround(40 + u[2] + n(gen)))});
    }
    return points;
}

MyGLWidget* view()
{
    static MyGLWidget* v = [] {
        auto* w = new MyGLWidget;
        w->resize(670, 350);
        w->show();
        QApplication::processEvents();
        return w;
    }();
    return v;
}

// Paints now and waits until the GL driver has drawn it.
void repaint(MyGLWidget* v)
{
    v->updateGL();
    v->makeCurrent();
    glFinish();
}

double minTime()
{
    const char* s = std::getenv("VS_CLOUD_SECONDS");
    const double t = s ? std::atof(s) : 0.0;
    return t > 0 ? t : 0.5;
}

void BM_CloudRepaintWithFit(benchmark::State& state)
{
    MyGLWidget* v = view();
    const QVector<CalcWork::DataPoint> points = samples();
    for (auto _ : state) {
        state.PauseTiming();
        v->cleanPointData();
        v->onNewPointArrived(points);  // a new sample set: the next paint fits
        state.ResumeTiming();
        repaint(v);
    }
    if (!v->fit().ok)
        state.SkipWithError("no fit");
}

void BM_CloudRepaintFitCached(benchmark::State& state)
{
    MyGLWidget* v = view();
    v->cleanPointData();
    v->onNewPointArrived(samples());
    repaint(v);  // fits once
    for (auto _ : state)
        repaint(v);
    if (!v->fit().ok)
        state.SkipWithError("no fit");
}

// Each repaint follows a one-pixel drag, so nothing drawn before can be reused.
void BM_CloudRepaintViewTurned(benchmark::State& state)
{
    MyGLWidget* v = view();
    v->cleanPointData();
    v->onNewPointArrived(samples());
    repaint(v);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 100), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(v, &press);
    int x = 100;
    for (auto _ : state) {
        state.PauseTiming();
        x = x == 100 ? 101 : 100;
        QMouseEvent move(QEvent::MouseMove, QPointF(x, 100), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(v, &move);
        state.ResumeTiming();
        repaint(v);
    }
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(x, 100), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(v, &release);
}

}  // namespace

int main(int argc, char** argv)
{
    // The library's flags first: --help answers without a display.
    benchmark::Initialize(&argc, argv);
    QApplication app(argc, argv);
    benchmark::RegisterBenchmark("BM_CloudRepaintWithFit", BM_CloudRepaintWithFit)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(minTime())
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_CloudRepaintFitCached", BM_CloudRepaintFitCached)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(minTime())
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_CloudRepaintViewTurned", BM_CloudRepaintViewTurned)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(minTime())
        ->UseRealTime();
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchutil::TimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double withFit = 0, cached = 0, turned = 0;
    for (const auto& [name, s] : reporter.seconds) {
        if (name.rfind("BM_CloudRepaintWithFit", 0) == 0)
            withFit = s;
        else if (name.rfind("BM_CloudRepaintFitCached", 0) == 0)
            cached = s;
        else if (name.rfind("BM_CloudRepaintViewTurned", 0) == 0)
            turned = s;
    }
    if (withFit > 0 && cached > 0) {
        std::printf("\n%-40s %8.2f  (goal <= 33 ms: %s)\n", "repaint with the fit, ms", withFit * 1000,
            withFit * 1000 <= 33 ? "met" : "MISSED");
        std::printf("%-40s %8.2f\n", "repaint with the fit cached, ms", cached * 1000);
        std::printf("%-40s %7.1f%%\n", "the fit's share of the repaint", 100 * (withFit - cached) / withFit);
    }
    if (turned > 0)
        std::printf("%-40s %8.2f\n", "repaint while the view turns, ms", turned * 1000);
    benchmark::Shutdown();
    return 0;
}
