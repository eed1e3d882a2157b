/*
 * Keeps one writable Timings object, created on first use and shared by all callers.
 */
#include "app/tools/firmware/firmwaretimings.h"

namespace firmwaretool {

Timings& timings()
{
    static Timings t;
    return t;
}

}  // namespace firmwaretool
