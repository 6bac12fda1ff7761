// Long orbits of the map as this build computes it (the model's code, inlined here by
// LTO in the release build) equal bit for bit those of the same code built at -O0
// without LTO: a second check beside the fixed reference values.
#include <gtest/gtest.h>

#include <vector>

#include "model/population.h"
#include "orbit/orbit.h"
#include "reference.h"
#include "tests/support/long_orbit.h"

namespace {

TEST(LongOrbit, OptimisedBuildEqualsUnoptimisedOne)
{
    for (const reference_values::OrbitRow &o : reference_values::orbit_rows) {
        long_orbit::set_parameters(o, a, b, c, d, e, f);
        long_orbit::set_parameters(o, reference::a, reference::b, reference::c, reference::d,
                                   reference::e, reference::f);
        long steps = o.at[std::size(o.at) - 1].step;
        EXPECT_EQ(long_orbit::first_difference({o.x0, o.y0}, steps, fktX, fktY, reference::fktX,
                                               reference::fktY),
                  0)
            << o.name;
    }
}

TEST(LongOrbit, ChaoticOrbitVisitsManyPixels)
{
    // Many different values are tested only if the orbit doesn't settle on a cycle.
    const reference_values::OrbitRow &o = reference_values::orbit_rows[0];
    long_orbit::set_parameters(o, a, b, c, d, e, f);
    std::vector<bool> lit(640 * 480);
    long distinct = 0, outside = 0;
    long_orbit::iterate({o.x0, o.y0}, o.at[std::size(o.at) - 1].step, fktX, fktY, [&](long, long_orbit::Point p) {
        if (!(p.x > 0 && p.x < 1 && p.y > 0 && p.y < 1)) {
            ++outside;
            return;
        }
        std::vector<bool>::reference v = lit[size_t(p.y * 480) * 640 + size_t(p.x * 640)];
        distinct += !v;
        v = true;
    });
    EXPECT_EQ(outside, 0);
    EXPECT_GT(distinct, 100000);
}

} // namespace
