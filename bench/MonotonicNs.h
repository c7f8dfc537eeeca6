// The clock of every timestamp the benchmarks compare across processes:
// CLOCK_MONOTONIC in nanoseconds (the console's QV_BENCH_TRACE marks use it too).
#pragma once

#include <ctime>

inline long long MonotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}
