#pragma once
// The fit of a sensor's collected compass samples, behind a seam that tests replace to make
// it fail. The write step and the point-cloud view both fit through here.
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace compasstool {

struct CompassFit {
    bool ok = false;
    std::array<double, 9> transform{};  // correction matrix, row by row
    std::array<double, 3> center{};  // hard-iron offset
};

// values: x0, y0, z0, x1, ... as the collector stores them.
using Fitter = std::function<CompassFit(const std::vector<int16_t>& values)>;

// Fits with the device layer's solver, or with the fitter a test installed.
CompassFit fitSamples(const std::vector<int16_t>& values);

// Installs a fitter in place of the solver; an empty one restores the solver. Set it before
// a collection starts.
void setFitter(Fitter fitter);

}  // namespace compasstool
