#pragma once
// The timer intervals of the firmware update tool, in one table that tests scale down.

namespace firmwaretool {

struct Timings {
    int toolTipMs = 4000;  // a table's picture tool tip closes itself after this long
};

// The intervals in use; tests may change them.
Timings& timings();

}  // namespace firmwaretool
