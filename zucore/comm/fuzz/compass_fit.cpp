// Any int16 samples through the compass fit: false, or finite results only.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "zucore/comm/calibrationparametersolver.h"

// Turns the input into samples and aborts, which the fuzzer records as a crash, if a successful
// fit gives a non-finite number. A refused fit is a normal outcome.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An odd last byte is ignored: 5 bytes make 2 samples. Copying avoids reading int16 values
    // from a possibly unaligned address.
    std::vector<int16_t> values(size / 2);
    if (!values.empty())
        std::memcpy(values.data(), data, values.size() * 2);
    zucore::comm::HWCP_CalibrationParameterSolver solver;
    if (!solver.solve(values.data(), values.size()))
        return 0;
    size_t n = 0;
    const double* u = solver.transform(&n);
    if (n != 9)
        std::abort();
    for (size_t i = 0; i < 9; ++i)
        if (!std::isfinite(u[i]))
            std::abort();
    const double* c = solver.center(&n);
    for (size_t i = 0; i < 3; ++i)
        if (!std::isfinite(c[i]) || !std::isfinite(solver.radii()[i]))
            std::abort();
    const double* p = solver.correctedPoints();
    for (size_t i = 0; i < 3 * solver.pointCount(); ++i)
        if (!std::isfinite(p[i]))
            std::abort();
    return 0;
}
