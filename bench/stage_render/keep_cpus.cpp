// Preloaded (LD_PRELOAD) into the programs the stage render benchmark measures: a thread
// keeps the CPUs the benchmark gave it. A single-threaded OSG viewer pins its main thread
// to CPU 0 by itself, which would take it off the CPUs under measurement, and osgviewer
// cannot be told not to.
#include <pthread.h>
#include <sched.h>

#include <cstddef>

extern "C" int pthread_setaffinity_np(pthread_t, std::size_t, const cpu_set_t*) noexcept
{
    return 0;
}
