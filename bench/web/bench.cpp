// The page's benchmark module: the floor (the escape test and the map alone) before and
// after the real drawing loop on the page's canvas and keys, for the same orbit, in one
// run; the figures are printed on the text screen for the driver (run.mjs) to read.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <emscripten.h>

#include "bench/orbit_run.h"
#include "counted.h"
#include "floor_model.h"
#include "orbit/orbit.h"

extern std::atomic<std::uint64_t> map_steps; // counting_map.cpp

namespace {

constexpr double floor_ms = 1000;
constexpr long floor_slice = 1 << 16; // floor steps between two clock reads

// Floor steps per second, over floor_ms; 0 if the orbit escaped.
double floor_rate()
{
    floor_model::a = bench::pa, floor_model::b = bench::pb, floor_model::c = bench::pc;
    floor_model::d = bench::pd, floor_model::e = bench::pe, floor_model::f = bench::pf;
    double x = bench::start_x, y = bench::start_y;
    long steps = 0;
    double start = emscripten_get_now(), now = start;
    while (now - start < floor_ms) {
        for (long i = 0; i < floor_slice; ++i) {
            if ((long double)x * x + (long double)y * y > 1000000.0L)
                return 0;
            double xn = floor_model::fktX(x, y);
            double yn = floor_model::fktY(x, y);
            x = xn;
            y = yn;
        }
        steps += floor_slice;
        now = emscripten_get_now();
    }
    return steps / ((now - start) / 1000);
}

} // namespace

int main()
{
    double before = floor_rate();
    counted::a = bench::pa, counted::b = bench::pb, counted::c = bench::pc;
    counted::d = bench::pd, counted::e = bench::pe, counted::f = bench::pf;
    double start = emscripten_get_now();
    orbit(bench::start_x, bench::start_y, bench::xmin, bench::xmax, bench::ymin, bench::ymax, 1);
    double end = emscripten_get_now();
    unsigned long long steps = map_steps.load();
    double after = floor_rate();
    printf("floor %.0f %.0f\norbit %llu %.3f %.3f\n", before, after, steps, start, end);
}
