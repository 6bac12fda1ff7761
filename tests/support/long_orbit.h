#pragma once

// Long orbits of the population map, for the tests and the benchmark: the map is any
// pair of functions (the build's own model, the -O0 reference), so that it inlines.
#include <cstring>

#include "tests/reference/reference_values.h"

namespace long_orbit {

struct Point {
    double x, y;
};

inline bool same_bits(double p, double q) { return std::memcmp(&p, &q, sizeof p) == 0; }
inline bool same_bits(Point p, Point q) { return same_bits(p.x, q.x) && same_bits(p.y, q.y); }

// n steps of (fx, fy) from p, each point handed to seen(step, point).
template <class Fx, class Fy, class Seen>
Point iterate(Point p, long n, Fx fx, Fy fy, Seen seen)
{
    for (long i = 1; i <= n; ++i) {
        Point q{fx(p.x, p.y), fy(p.x, p.y)};
        p = q;
        seen(i, p);
    }
    return p;
}

template <class Fx, class Fy> Point iterate(Point p, long n, Fx fx, Fy fy)
{
    return iterate(p, n, fx, fy, [](long, Point) {});
}

// The first step at which the orbits of (fx, fy) and (gx, gy) from p differ in any bit
// within n steps, or 0.
template <class Fx, class Fy, class Gx, class Gy>
long first_difference(Point p, long n, Fx fx, Fy fy, Gx gx, Gy gy)
{
    Point q = p;
    for (long i = 1; i <= n; ++i) {
        Point pn{fx(p.x, p.y), fy(p.x, p.y)};
        Point qn{gx(q.x, q.y), gy(q.x, q.y)};
        p = pn, q = qn;
        if (!same_bits(p, q))
            return i;
    }
    return 0;
}

// Sets the six parameters (of the model or of the reference) to an orbit's row.
template <class Parameter>
void set_parameters(const reference_values::OrbitRow &o, Parameter &a, Parameter &b, Parameter &c,
                    Parameter &d, Parameter &e, Parameter &f)
{
    a = o.a, b = o.b, c = o.c, d = o.d, e = o.e, f = o.f;
}

// The row's first checkpoint that the map (fx, fy) misses, or 0 when it meets them all.
template <class Fx, class Fy> long first_missed_checkpoint(const reference_values::OrbitRow &o, Fx fx, Fy fy)
{
    Point p{o.x0, o.y0};
    long done = 0;
    for (const reference_values::Checkpoint &k : o.at) {
        p = iterate(p, k.step - done, fx, fy);
        done = k.step;
        if (!same_bits(p, Point{k.x, k.y}))
            return k.step;
    }
    return 0;
}

} // namespace long_orbit
