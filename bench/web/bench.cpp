// The page's benchmark module: the floor (the escape test and the map alone) before and
// after the real drawing loop on the page's canvas and keys, for the same orbit, in one
// run; the floor with the drawing loop's pixel mapping added, which tells the
// arithmetic's share from the platform's; and the floor of each orbit the benchmarks
// compare with the chaotic one. The figures are printed on the text screen
// for the driver (run.mjs) to read.
#include <cstdint>
#include <cstdio>
#include <emscripten.h>

#include "bench/floor_orbits.h"
#include "bench/orbit_run.h"
#include "counted.h"
#include "floor_model.h"
#include "orbit/orbit.h"
#include "extended/extended.h"
#include "extended/screen_position.h"

extern std::uint64_t map_steps; // counting_map.cpp

namespace {

constexpr double floor_ms = 1000, warmup_ms = 300;
constexpr long floor_slice = 1 << 16; // floor steps between two clock reads
constexpr int width = 639, height = 479; // as getmaxx() and getmaxy() give them
volatile int lit_sink;                   // keeps the mapping's results alive
// The window as orbit() gets it: values the compiler can't fold into the mapping.
volatile double window[4] = {bench::xmin, bench::xmax, bench::ymin, bench::ymax};

// Floor steps per second over ms, with or without the pixel mapping; 0 if the orbit escaped.
template <bool mapped> double floor_rate(double ms, const bench::FloorOrbit &orbit = bench::floor_orbits[0])
{
    bench::set_parameters(orbit, floor_model::a, floor_model::b, floor_model::c, floor_model::d, floor_model::e,
                          floor_model::f);
    const double xmin = window[0], ymin = window[2];
    const double dx = window[1] - xmin, dy = window[3] - ymin;
    const screen_window screen(width, xmin, dx, height, ymin, dy, 1000);
    double x = orbit.x, y = orbit.y;
    long steps = 0;
    int lit = 0;
    double start = emscripten_get_now(), now = start;
    while (now - start < ms) {
        for (long i = 0; i < floor_slice; ++i) {
            if (extended(x) * x + extended(y) * y > 1000000)
                return 0;
            double xn = floor_model::fktX(x, y);
            double yn = floor_model::fktY(x, y);
            if (mapped) {
                int l, m;
                if (screen.at(xn, yn, l, m))
                    lit += l + height - m;
            }
            x = xn;
            y = yn;
        }
        steps += floor_slice;
        now = emscripten_get_now();
    }
    lit_sink = lit;
    return steps / ((now - start) / 1000);
}

} // namespace

int main()
{
    // The first calls run on the browser's baseline compiler; measured from the second on.
    floor_rate<false>(warmup_ms);
    floor_rate<true>(warmup_ms);
    double before = floor_rate<false>(floor_ms);
    double mapped = floor_rate<true>(floor_ms);
    counted::a = bench::pa, counted::b = bench::pb, counted::c = bench::pc;
    counted::d = bench::pd, counted::e = bench::pe, counted::f = bench::pf;
    double start = emscripten_get_now();
    orbit(bench::start_x, bench::start_y, bench::xmin, bench::xmax, bench::ymin, bench::ymax, 1);
    double end = emscripten_get_now();
    unsigned long long steps = map_steps;
    double after = floor_rate<false>(floor_ms);
    for (const bench::FloorOrbit &o : bench::floor_orbits)
        printf("floor of %s %.0f\n", o.name, floor_rate<false>(floor_ms, o));
    // The times are on the worker's clock, which starts at its own time origin.
    double origin = EM_ASM_DOUBLE({ return performance.timeOrigin; });
    printf("floor %.0f %.0f\nmapped %.0f\norbit %llu %.3f %.3f %.3f\n", before, after, mapped, steps, start,
           end, origin);
}
