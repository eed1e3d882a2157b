/*
 * Fits samples with the installed fitter or, when there is none, with the device layer's solver.
 * The fitter sits behind a mutex, so it can be replaced from another thread than the one that
 * fits.
 */
#include "app/tools/compass/compassfit.h"

#include <mutex>
#include <utility>

#include "zucore/comm/calibrationparametersolver.h"

namespace compasstool {

namespace {

std::mutex& fitterMutex()
{
    static std::mutex m;
    return m;
}

Fitter& installed()
{
    static Fitter f;
    return f;
}

CompassFit solverFit(const std::vector<int16_t>& values)
{
    CompassFit fit;
    zucore::comm::HWCP_CalibrationParameterSolver solver;
    if (!solver.solve(values.data(), values.size()))
        return fit;
    size_t nt = 0;
    size_t nc = 0;
    const double* u = solver.transform(&nt);
    const double* c = solver.center(&nc);
    // Missing or wrongly sized results, anything but 9 and 3 values, return with ok still false.
    if (!u || !c || nt != fit.transform.size() || nc != fit.center.size())
        return fit;
    for (size_t i = 0; i < nt; ++i)
        fit.transform[i] = u[i];
    for (size_t i = 0; i < nc; ++i)
        fit.center[i] = c[i];
    fit.ok = true;
    return fit;
}

}  // namespace

CompassFit fitSamples(const std::vector<int16_t>& values)
{
    Fitter f;
    {
        std::lock_guard<std::mutex> lock(fitterMutex());
        // Copied under the lock but run outside it, so a long fit does not hold up setFitter.
        f = installed();
    }
    return f ? f(values) : solverFit(values);
}

void setFitter(Fitter fitter)
{
    std::lock_guard<std::mutex> lock(fitterMutex());
    installed() = std::move(fitter);
}

}  // namespace compasstool
