// The test build runs every benchmark once for a moment (its ctest entry sets
// BRANTOVELLE_BENCH_SMOKE), so that a benchmark that no longer builds, crashes or misses its data
// fails the tests. A benchmark with a fixed workload then takes a small one: what it measures there
// means nothing, every step of it still runs.
#pragma once
#include <cstdlib>

inline bool BenchSmoke()
{
    const char* smoke = std::getenv("BRANTOVELLE_BENCH_SMOKE");
    return smoke != nullptr && *smoke != '\0' && *smoke != '0';
}

// The workload's size: the measured one, or the small one of a smoke run.
inline int BenchSize(int measured, int smoke) { return BenchSmoke() ? smoke : measured; }
