#pragma once
// The timer intervals of the compass calibration tool, in one table that tests scale down.

namespace compasstool {

struct Timings {
    int countDownMs = 1000;  // one step of the count-down before the collection
    int sensorLifeMs = 5000;  // without a stored point for this long the wizard warns
    int threadStopCheckMs = 10;  // the collection thread is checked this often while it stops
};

// The intervals in use; tests may change them.
Timings& timings();

}  // namespace compasstool
