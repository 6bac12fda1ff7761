// The screen positions (a double estimate, the extended chain where it can't tell), with
// the x87's chain and with the software type's, against the x87's own
// u = size · (c − low) / range and its comparisons, for a point's two coordinates as the
// drawing loop uses them: u and v computed, then 1 <= u < width and 1 <= v < height in
// turn, then the truncated values. Results and faults must agree, the first fault being
// the x87's first (the window made, or the point placed), and the estimate must raise no
// flag of the double arithmetic (where nothing traps, those are faults too). The operand
// sets lie mostly within a few units in the last place of an integer, where the estimate
// alone is often wrong; the window's bound on the coordinates is as tight as they allow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <random>
#include <string>
#include <type_traits>
#include <xmmintrin.h>

#include "caught_faults.h"
#include "extended/screen_position.h"
#include "extended/soft_extended.h"

namespace {

// Computes v here, before the next look at the flags.
template <class T> void settle(T &v) { __asm__ volatile("" : "+m"(v)); }

struct Coordinate {
    double c, low, range;
    int size;
};

struct Point {
    Coordinate x, y;
};

// Where a fault can come: the window made, the point placed (u, v, their comparisons).
enum Stage { made, placed };

// Whether the point is drawn and where, or the fault that ended it and when.
struct Outcome {
    int fault = -1;
    int stage = -1;
    bool drawn = false;
    int l = 0, m = 0;
    bool raised = false; // the estimate left a fault flag of the double arithmetic
    bool operator==(const Outcome &o) const
    {
        return fault == o.fault && stage == o.stage && drawn == o.drawn && l == o.l && m == o.m &&
               raised == o.raised;
    }
};

std::string describe(const Outcome &o)
{
    std::string s = o.fault >= 0 ? "fault " + std::to_string(o.fault) + " at stage " + std::to_string(o.stage)
                    : o.drawn    ? "pixel " + std::to_string(o.l) + ", " + std::to_string(o.m)
                                 : "not drawn";
    return o.raised ? s + ", a double flag raised" : s;
}

std::string describe(const Point &p)
{
    char s[200];
    std::snprintf(s, sizeof s, "(%a - %a) / %a on %d, (%a - %a) / %a on %d", p.x.c, p.x.low, p.x.range, p.x.size,
                  p.y.c, p.y.low, p.y.range, p.y.size);
    return s;
}

long double x87_u(const Coordinate &k) { return k.size * ((long double)k.c - k.low) / k.range; }

// The x87's fault since the last look, noted with its stage; true if there was one.
bool x87_faulted(Outcome &o, Stage stage)
{
    o.fault = x87_fault();
    if (o.fault >= 0)
        o.stage = stage;
    return o.fault >= 0;
}

Outcome x87_position(const Point &p)
{
    Outcome o;
    std::feclearexcept(FE_ALL_EXCEPT);
    long double u = x87_u(p.x);
    settle(u);
    if (x87_faulted(o, placed))
        return o;
    long double v = x87_u(p.y);
    settle(v);
    if (x87_faulted(o, placed))
        return o;
    bool in = u >= 1 && u < p.x.size && v >= 1 && v < p.y.size;
    settle(in);
    if (x87_faulted(o, placed) || !in)
        return o;
    o.drawn = true;
    o.l = int(u);
    o.m = p.y.size - int(v);
    return o;
}

// The fault flags of the double arithmetic (SSE): the chains here use none of it.
bool double_flags() { return _mm_getcsr() & (_MM_EXCEPT_INVALID | _MM_EXCEPT_DIV_ZERO | _MM_EXCEPT_OVERFLOW); }

// The least bound on the point's coordinates the window allows: the corner's
// coordinates (c = low) need none; a NaN gives a NaN.
double bound(const Point &p)
{
    double b = 0;
    for (const Coordinate &k : {p.x, p.y})
        if (std::isnan(k.c))
            return NAN;
        else if (k.c != k.low)
            b = std::max(b, std::fabs(k.c));
    return b;
}

// The drawing loop's positions with the extended type E deciding where the estimate
// can't: the x87's long double (its first fault trapped) or the software type.
template <class E> Outcome window_position(const Point &p)
{
    Outcome o;
    Stage stage = made;
    auto run = [&] {
        basic_screen_window<E> window(p.x.size, p.x.low, p.x.range, p.y.size, p.y.low, p.y.range, bound(p));
        stage = placed;
        int l = 0, m = 0;
        bool in = window.at(p.x.c, p.y.c, l, m);
        settle(in);
        if constexpr (std::is_same_v<E, long double>)
            __asm__ volatile("fwait"); // an x87 fault still pending traps here
        if (!in)
            return;
        o.drawn = true;
        o.l = l;
        o.m = p.y.size - m;
    };
    std::feclearexcept(FE_ALL_EXCEPT);
    // A flag the estimate raises traps here, with the x87's chain: a fault the x87 has not.
    if constexpr (std::is_same_v<E, long double>)
        o.fault = x87_trapped(run);
    else
        o.fault = soft_fault(run);
    o.raised = double_flags();
    if (o.fault >= 0) {
        o.stage = stage;
        o.drawn = false;
    }
    std::feclearexcept(FE_ALL_EXCEPT);
    return o;
}

// Whether the double estimate alone, truncated and compared, gets this coordinate wrong:
// such sets are the ones that tell a sound filter from a careless one.
bool estimate_misleads(const Coordinate &k)
{
    std::feclearexcept(FE_ALL_EXCEPT);
    long double u = x87_u(k);
    double q = (k.c - k.low) * (double(k.size) / k.range);
    settle(q);
    bool misleads = false;
    if (x87_fault() < 0 && std::isfinite(q) && std::fabs(q) < 0x1p40) {
        bool in_u = u >= 1 && u < k.size, in_q = q >= 1 && q < k.size;
        misleads = in_u != in_q || (in_u && (long long)u != (long long)q);
    }
    std::feclearexcept(FE_ALL_EXCEPT);
    return misleads;
}

// --- operand sets ------------------------------------------------------------------

class Point_source {
public:
    explicit Point_source(std::uint64_t seed) : random_(seed) {}

    Point next() { return {coordinate(), coordinate()}; }

private:
    std::mt19937_64 random_;

    double unit() { return double(random_() >> 11) * 0x1p-53; }
    double sign() { return random_() & 1 ? -1.0 : 1.0; }
    int below(int n) { return int(random_() % unsigned(n)); }

    double special()
    {
        const double s[] = {0.0, -0.0, INFINITY, -INFINITY, NAN, DBL_MAX, -DBL_MAX, DBL_MIN, DBL_TRUE_MIN, 0x1p960,
                            0x1p-1000};
        return s[below(sizeof s / sizeof *s)];
    }

    // Any magnitude now and then, mostly the program's own (a window of a few units).
    double magnitude()
    {
        switch (below(8)) {
        case 0:
            return std::ldexp(1 + unit(), below(2046) - 1022);
        case 1:
            return std::ldexp(1 + unit(), below(120) - 60);
        case 2: // few significant bits: exact quotients
            return std::ldexp(double(1 + random_() % 64), below(20) - 10);
        default:
            return 0.01 + unit() * 4;
        }
    }

    int size()
    {
        const int common[] = {639, 479, 1, 2, 0, 32767};
        return below(4) == 0 ? common[below(6)] : 1 + below(below(8) == 0 ? 32767 : 2000);
    }

    // The integer u is to come near: a bound (1, size) or one between, sometimes further.
    long target(int size)
    {
        switch (below(8)) {
        case 0:
            return 1;
        case 1:
            return size;
        case 2:
            return 0;
        case 3:
            return size + 1;
        case 4:
            return -long(random_() % 4096);
        case 5:
            return long(random_() % (1ull << below(53)));
        default:
            return 1 + long(random_() % unsigned(size > 0 ? size : 1));
        }
    }

    Coordinate coordinate()
    {
        Coordinate k;
        k.size = size();
        k.range = random_() % 32 == 0 ? special() : magnitude();
        k.low = random_() % 32 == 0 ? special() : sign() * magnitude() * (below(4) == 0 ? 0 : 1);
        if (random_() % 32 == 0) {
            k.c = special();
            return k;
        }
        if (random_() % 32 == 0) { // the window's corner
            k.c = k.low;
            return k;
        }
        // c such that u comes near the target: off by a little, or by a few units of
        // c's last place either way.
        long double offset = below(3) == 0 ? 0 : (long double)sign() * std::ldexp(unit(), -below(70));
        long double u = (long double)target(k.size) + offset;
        k.c = double((long double)k.low + u * k.range / (k.size ? k.size : 1));
        for (int steps = below(8) - 4; steps != 0; steps += steps < 0 ? 1 : -1)
            k.c = std::nextafter(k.c, steps < 0 ? -INFINITY : INFINITY);
        return k;
    }
};

const long operand_sets = 4000000;

TEST(ScreenPosition, EqualsTheX87NearIntegers)
{
    Point_source source(20261222);
    long differences = 0, faults = 0, drawn = 0, misleading = 0;
    for (long i = 0; i < operand_sets; ++i) {
        Point p = source.next();
        Outcome want = x87_position(p);
        faults += want.fault >= 0;
        drawn += want.drawn;
        misleading += estimate_misleads(p.x) || estimate_misleads(p.y);
        const Outcome got[] = {window_position<long double>(p), window_position<soft_extended>(p)};
        for (const Outcome &o : got)
            if (!(o == want) && ++differences <= 5)
                ADD_FAILURE() << "operand set " << i << ", " << describe(p) << ", with "
                              << (&o == got ? "the x87's chain: " : "the software type's chain: ") << describe(o)
                              << " instead of " << describe(want);
    }
    EXPECT_EQ(differences, 0);
    // All three outcomes were met, and many sets where the estimate alone is wrong.
    EXPECT_GT(faults, operand_sets / 100);
    EXPECT_GT(drawn, operand_sets / 20);
    EXPECT_GT(misleading, operand_sets / 1000);
}

TEST(ScreenPosition, EdgeValuesEqualTheX87)
{
    struct Edge {
        const char *what;
        Point p;
    };
    const Coordinate middle = {0.5, 0, 1, 479};
    const Edge edges[] = {
        {"exactly 1: the first column", {{1, 0, 639, 639}, middle}},
        {"just below 1", {{0x1.fffffffffffffp-1, 0, 1, 1}, middle}},
        {"exactly the width: outside", {{3, 1, 2, 639}, middle}},
        {"just below the width", {{0x1.fffffffffffffp-1, 0, 1, 639}, middle}},
        {"an exact integer in between", {{0.25, 0, 1, 640}, middle}},
        {"just below 468, estimated 468", {{0x1.7babd390f212dp-6, 0, 0x1.4315e8f53074fp-4, 1593}, middle}},
        {"v's range zero: divide by 0 before u's NaN compares", {{NAN, 0, 1, 639}, {0.5, 0, 0, 479}}},
        {"u outside, v's computation invalid: still a fault", {{-1, 0, 1, 639}, {0.5, -INFINITY, INFINITY, 479}}},
        {"u outside, v not a number: no fault", {{-1, 0, 1, 639}, {NAN, 0, 1, 479}}},
        {"u a NaN: a fault", {{NAN, 0, 1, 639}, middle}},
        {"v: zero times infinity faults before the NaN range comes in", {middle, {INFINITY, 0, NAN, 0}}},
        {"infinite window: zero", {{0.5, 0, INFINITY, 639}, middle}},
        {"huge quotient: far outside", {{1e300, -1e300, 0x1p-1000, 639}, middle}},
        {"subnormal range", {{DBL_TRUE_MIN, 0, DBL_TRUE_MIN, 2}, middle}},
        {"largest int column", {{2147483647.5, 0, 1, 2147483647}, middle}},
        {"zero width", {{0.5, 0, 1, 0}, middle}},
        {"width 1: nothing inside", {{1.5, 0, 1, 1}, middle}},
        {"far below the window", {{-1e6, 0, 1, 639}, middle}},
        {"the corner of a window far from the origin", {{0x1p60, 0x1p60, 1, 639}, middle}},
    };
    for (const Edge &edge : edges) {
        Outcome want = x87_position(edge.p), x87 = window_position<long double>(edge.p),
                soft = window_position<soft_extended>(edge.p);
        EXPECT_EQ(x87, want) << edge.what << ", with the x87's chain: " << describe(x87) << " instead of "
                             << describe(want);
        EXPECT_EQ(soft, want) << edge.what << ", with the software type's chain: " << describe(soft)
                              << " instead of " << describe(want);
    }
}

} // namespace
