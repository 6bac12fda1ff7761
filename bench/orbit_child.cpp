// The program's drawing loop with its steps counted: the real orbit() and platform on
// the benchmark orbit, the map behind a counting layer (counting_map.cpp). Once a key
// ends the drawing, writes a bench::Report to the file descriptor given as argv[1]:
// whether the point last kept equals that of the model built at -O0 without LTO.
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

#include "bench/orbit_run.h"
#include "counted.h"
#include "orbit/orbit.h"
#include "reference.h"
#include "tests/support/long_orbit.h"

extern std::uint64_t map_steps;
extern double last_x, last_y;
extern std::uint64_t last_step;

int main(int argc, char **argv)
{
    int report_fd = argc > 1 ? std::atoi(argv[1]) : -1;
    volatile double p[6] = {bench::pa, bench::pb, bench::pc, bench::pd, bench::pe, bench::pf};
    counted::a = p[0], counted::b = p[1], counted::c = p[2];
    counted::d = p[3], counted::e = p[4], counted::f = p[5];

    // Through volatile, as the program has them from scanf: LTO can't fold the window
    // (x - 0, division by 1) into the drawing loop.
    volatile double in[6] = {bench::start_x, bench::start_y, bench::xmin, bench::xmax, bench::ymin, bench::ymax};
    double xs = in[0], ys = in[1], xmin = in[2], xmax = in[3], ymin = in[4], ymax = in[5];
    orbit(xs, ys, xmin, xmax, ymin, ymax, 1);

    // The point last kept, recomputed by the -O0, non-LTO model.
    reference::a = bench::pa, reference::b = bench::pb, reference::c = bench::pc;
    reference::d = bench::pd, reference::e = bench::pe, reference::f = bench::pf;
    long_orbit::Point last =
        long_orbit::iterate({bench::start_x, bench::start_y}, long(last_step) - 1, reference::fktX, reference::fktY);
    bench::Report r;
    r.steps = map_steps;
    r.bit_exact = last_step > 0 && long_orbit::same_bits(last, {last_x, last_y});
    if (report_fd >= 0 && write(report_fd, &r, sizeof r) != ssize_t(sizeof r))
        return 1;
    return r.bit_exact ? 0 : 1;
}
