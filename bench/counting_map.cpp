// The map the drawing loop calls, counting its steps: a thin layer over the model,
// which this build compiles once more as counted::fktX / fktY. LTO inlines both into orbit().
#include <cstdint>

#include "counted.h"
#include "orbit/orbit.h"

// The steps so far: a plain count, which the loop keeps in a register, read once the
// drawing has ended.
std::uint64_t map_steps = 0;
// A point of the orbit and its step number, for the bit-exact check. Kept only every
// 1024 steps: stores at every step slowed the loop measurably.
double last_x = 0, last_y = 0;
std::uint64_t last_step = 0;

double fktX(double x, double y)
{
    std::uint64_t n = ++map_steps;
    if ((n & 1023) == 0) {
        last_x = x;
        last_y = y;
        last_step = n;
    }
    return counted::fktX(x, y);
}

double fktY(double x, double y) { return counted::fktY(x, y); }
