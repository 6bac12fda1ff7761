#pragma once

#include "bench/orbit_run.h"

// The orbits whose floors the benchmarks measure side by side: the chaotic one, and
// the ones people explore first, where zeros and a species dying out into the
// double's subnormals meet the arithmetic on every step.
namespace bench {

struct FloorOrbit {
    const char *name;
    double a, b, c, d, e, f, x, y;
};

inline constexpr FloorOrbit floor_orbits[] = {
    {"chaotic", pa, pb, pc, pd, pe, pf, start_x, start_y},
    // The logistic map of one species alone.
    {"one_species", 3.9, 0, 0.5, 0, 0, 0, 0.3, 0},
    // Growth without the interaction terms: x escapes only after some 3 · 10^8 steps.
    {"no_interaction", 1.00000002, 0, 0, 0, 0, 0, 1, 0},
    // y decays into the subnormals and stays there.
    {"dying", pa, 0.9, pc, pd, pe, pf, start_x, start_y},
};

// Sets a model copy's six parameters to the orbit's.
template <class Parameter>
void set_parameters(const FloorOrbit &o, Parameter &a, Parameter &b, Parameter &c, Parameter &d, Parameter &e,
                    Parameter &f)
{
    a = o.a, b = o.b, c = o.c, d = o.d, e = o.e, f = o.f;
}

} // namespace bench
