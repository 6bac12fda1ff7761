// A long chaotic orbit of the map as this build computes it (the model's code, inlined
// into the loop below by LTO in the release build) equals bit for bit the one from the
// same code built at -O0 without LTO. This file is compiled twice: once as the test,
// once with LONG_ORBIT_REFERENCE as that unoptimised model (see CMakeLists.txt).
#ifdef LONG_ORBIT_REFERENCE

namespace reference {
#include "model/population.cpp"
}

#else

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "model/population.h"
#include "orbit/orbit.h"

namespace reference {
extern double a, b, c, d, e, f;
double fktX(double x, double y);
double fktY(double x, double y);
} // namespace reference

namespace {

bool same_bits(double p, double q) { return std::memcmp(&p, &q, sizeof p) == 0; }

TEST(LongOrbit, OptimisedBuildEqualsUnoptimisedOne)
{
    // With a = 3.6 this orbit settles on a short cycle; a = 3.85 keeps it chaotic.
    a = reference::a = 3.85;
    b = reference::b = 3.7;
    c = reference::c = 0.5;
    d = reference::d = 0.5;
    e = reference::e = 0.02;
    f = reference::f = 0.03;
    double x = 0.3, y = 0.4, rx = x, ry = y;
    std::vector<bool> lit(640 * 480);
    long distinct = 0;
    const long steps = 10000000;
    for (long i = 1; i <= steps; ++i) {
        double xn = fktX(x, y), yn = fktY(x, y);
        double rxn = reference::fktX(rx, ry), ryn = reference::fktY(rx, ry);
        x = xn, y = yn, rx = rxn, ry = ryn;
        if (!same_bits(x, rx) || !same_bits(y, ry)) {
            FAIL() << "step " << i << ": " << std::hexfloat << x << ' ' << y << " instead of " << rx
                   << ' ' << ry;
        }
        ASSERT_TRUE(x > 0 && x < 1 && y > 0 && y < 1) << "step " << i << " left the unit square";
        std::vector<bool>::reference p = lit[size_t(y * 480) * 640 + size_t(x * 640)];
        if (!p) {
            p = true;
            ++distinct;
        }
    }
    // A test of many different values only if the orbit is chaotic, not a short cycle.
    EXPECT_GT(distinct, 100000);
}

} // namespace

#endif
