/*
 * Feeds arbitrary bytes to the calibration reader and traps if the name lacks a terminator, or if
 * a complete record is no longer complete after writing and rereading.
 */
#include "zucore/solver/params/calibrationfile.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    zucore::solver::CalibrationData record;
    const bool complete = zucore::solver::readCalibrationFile(bytes, record);
    if (strnlen(record.name, sizeof record.name) >= sizeof record.name)
        __builtin_trap();  // the name must stay terminated
    if (complete) {
        zucore::solver::CalibrationData again;
        // Only completeness is tested; values may differ through rounding.
        if (!zucore::solver::readCalibrationFile(zucore::solver::writeCalibrationFile(record), again))
            __builtin_trap();  // what was taken is written back whole
    }
    return 0;
}
