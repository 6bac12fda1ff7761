// The map's results against values computed apart from its code (reference_values.py):
// single steps where the order of the operations shows, and long orbits.
#include <gtest/gtest.h>

#include "model/population.h"
#include "orbit/orbit.h"
#include "tests/support/long_orbit.h"

namespace {

using long_orbit::same_bits;

TEST(MapReference, EachStepRoundsInItsOrderToA64BitSignificand)
{
    for (const reference_values::MapRow &r : reference_values::map_rows) {
        a = r.a, b = r.b, c = r.c, d = r.d, e = r.e, f = r.f;
        double x = fktX(r.x, r.y), y = fktY(r.x, r.y);
        EXPECT_TRUE(same_bits(x, r.fkt_x)) << r.what << ": fktX " << std::hexfloat << x << ", not " << r.fkt_x;
        EXPECT_TRUE(same_bits(y, r.fkt_y)) << r.what << ": fktY " << std::hexfloat << y << ", not " << r.fkt_y;
    }
}

TEST(MapReference, LongOrbitsMeetEveryCheckpoint)
{
    for (const reference_values::OrbitRow &o : reference_values::orbit_rows) {
        long_orbit::set_parameters(o, a, b, c, d, e, f);
        EXPECT_EQ(long_orbit::first_missed_checkpoint(o, fktX, fktY), 0) << o.name;
    }
}

} // namespace
