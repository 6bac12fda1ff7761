// The map the drawing loop calls, counting its steps: a thin layer over the model,
// which this build compiles once more as counted::fktX / fktY. LTO inlines both into orbit().
#include <atomic>
#include <cstdint>

#include "counted.h"
#include "orbit/orbit.h"

// Written by the drawing loop only: a plain load and store, no locked add.
std::atomic<std::uint64_t> map_steps{0};
// A point of the orbit and its step number, for the bit-exact check. Kept only every
// 1024 steps: stores at every step slowed the loop measurably.
double last_x = 0, last_y = 0;
std::uint64_t last_step = 0;

double fktX(double x, double y)
{
    std::uint64_t n = map_steps.load(std::memory_order_relaxed) + 1;
    map_steps.store(n, std::memory_order_relaxed);
    if ((n & 1023) == 0) {
        last_x = x;
        last_y = y;
        last_step = n;
    }
    return counted::fktX(x, y);
}

double fktY(double x, double y) { return counted::fktY(x, y); }
