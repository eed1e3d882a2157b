/*
 * Holds the one shared interval table, built on first use.
 */
#include "app/tools/compass/compasstimings.h"

namespace compasstool {

Timings& timings()
{
    static Timings t;
    return t;
}

}  // namespace compasstool
