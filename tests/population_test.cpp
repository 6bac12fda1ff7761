#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>

#include "model/population.h"
#include "orbit/orbit.h"
#include "extended/fault.h"
#include "tests/extended/caught_faults.h"

namespace {

void set_parameters(double pa, double pb, double pc, double pd, double pe, double pf)
{
    a = pa, b = pb, c = pc, d = pd, e = pe, f = pf;
}

// Compares representations, so unlike == it tells 0.0 from -0.0.
bool same_bits(double p, double q) { return std::memcmp(&p, &q, sizeof p) == 0; }

TEST(PopulationMap, ResultIsRoundedOnceFromExtendedPrecision)
{
    set_parameters(2, 3, 0.1, 0.2, 0.05, 0.15);
    // By hand: 2\*1\*(1 - 0.2 - 0.2) = 1.2 and 3\*2\*(1 - 0.8 - 0.3) = -0.6.
    double x = fktX(1, 2);
    double y = fktY(1, 2);
    // Each step rounded to double would give one unit above 1.2.
    EXPECT_TRUE(same_bits(x, 1.2)) << std::hexfloat << x;
    // Two units in the last place beyond the double nearest -0.6.
    double expected_y = std::nextafter(std::nextafter(-0.6, -1.0), -1.0);
    EXPECT_TRUE(same_bits(y, expected_y)) << std::hexfloat << y;
}

TEST(PopulationMap, ZeroAndScalingCases)
{
    struct Case {
        const char *what;
        double p[6];
        double x, y, want_x, want_y;
    };
    // Compared within four units in the last place, where -0 equals 0: the all-zero case
    // multiplies 0 by -3.5.
    const Case cases[] = {
        {"zero x stays zero", {2, 3, 0.1, 0.2, 0.05, 0.15}, 0, 7, 0, 3 * 7 * (1 - 2 * 0.2 * 7)},
        {"zero y stays zero", {2, 3, 0.1, 0.2, 0.05, 0.15}, 3, 0, 2 * 3 * (1 - 2 * 0.1 * 3), 0},
        {"all parameters zero", {0, 0, 0, 0, 0, 0}, 0.7, -3.5, 0, 0},
        {"pure scaling", {1.5, -0.5, 0, 0, 0, 0}, 4, 6, 6, -3},
        {"negative results pass unchanged", {1, 1, 1, 1, 0, 0}, 2, 3, -6, -15},
    };
    for (const Case &k : cases) {
        set_parameters(k.p[0], k.p[1], k.p[2], k.p[3], k.p[4], k.p[5]);
        EXPECT_DOUBLE_EQ(fktX(k.x, k.y), k.want_x) << k.what;
        EXPECT_DOUBLE_EQ(fktY(k.x, k.y), k.want_y) << k.what;
    }
}

TEST(PopulationMap, FirstImageOfACompetitionOrbit)
{
    // x: 1.5\*0.5\*(1 - 0.25 - 0.08) = 0.5025; y: 1.5\*0.4\*(1 - 0.2 - 0.1) = 0.42.
    set_parameters(1.5, 1.5, 0.25, 0.25, 0.1, 0.1);
    EXPECT_DOUBLE_EQ(fktX(0.5, 0.4), 0.5025);
    EXPECT_DOUBLE_EQ(fktY(0.5, 0.4), 0.42);
}

// A result near the end of the doubles rounds to one as the x87 rounds it: below the
// point halfway between the largest double and 2^1024 to the largest double, from that
// point on (a tie, which goes to the even 2^1024) to an overflow. The extended product is
// rounded first, so a value just below halfway can round onto it.
TEST(PopulationMap, ResultsAtTheEndOfTheDoublesRoundOrOverflowAsOnTheX87)
{
    const double huge = DBL_MAX;
    // 0x7ffffff * 0x8000001 = 2^54 - 1: their product is halfway, exactly.
    const double half_a = 0x7ffffffp990, half_x = 0x8000001p-20;
    struct Case {
        const char *what;
        double p[6];
        double x, y;
        bool overflow;
    };
    const Case cases[] = {
        {"the largest double", {huge, 0, 0, 0, 0, 0}, 1, 0, false},
        {"between it and halfway", {huge, 0, -0x1p-56, 0, 0, 0}, 1, 0, false},
        {"halfway", {half_a, 0, 0, 0, 0, 0}, half_x, 0, true},
        {"halfway, negative", {-half_a, 0, 0, 0, 0, 0}, half_x, 0, true},
        {"just below halfway, rounded onto it", {huge, 0, -0x1p-55, 0, 0, 0}, 1, 0, true},
        {"beyond halfway", {huge, 0, -0x1p-54, 0, 0, 0}, 1, 0, true},
        {"halfway in y", {0, half_a, 0, 0, 0, 0}, 0, half_x, true},
        {"the largest double in y", {0, -huge, 0, -0x1p-56, 0, 0}, 0, 1, false},
    };
    for (const Case &k : cases) {
        set_parameters(k.p[0], k.p[1], k.p[2], k.p[3], k.p[4], k.p[5]);
        static double x, y; // outside the frame that a fault leaves
        static const Case *now;
        now = &k;
        int fault = extended_fault([] {
            x = fktX(now->x, now->y);
            y = fktY(now->x, now->y);
        });
        if (k.overflow) {
            EXPECT_EQ(fault, int(fpu_fault_kind::overflow)) << k.what;
        } else {
            EXPECT_EQ(fault, -1) << k.what;
            EXPECT_EQ(std::fabs(x + y), huge) << k.what;
        }
    }
}

} // namespace
