// The software extended type against the x87 on this CPU: the map (the model's own
// code built once with each type), the pixel mapping and the circle test, over many
// operand sets from a seeded generator and a table of edge values. Results must agree
// bit for bit, and so must the faults: the x87 with its traps masked raises a flag
// where the software type calls the fault reporter (replaced here).
#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "caught_faults.h"
#include "extended/arithmetic.h"
#include "extended/soft_extended.h"
#include "soft.h"
#include "x87.h"

namespace {

// Every comparison below means something only while the two copies really differ in
// their arithmetic.
TEST(SoftExtendedAgainstX87, ComparesTwoArithmetics)
{
    EXPECT_EQ(x87::arithmetic, ARITHMETIC_X87);
    EXPECT_EQ(soft::arithmetic, ARITHMETIC_SOFT);
}

bool same(double p, double q) { return std::memcmp(&p, &q, sizeof p) == 0 || (std::isnan(p) && std::isnan(q)); }

// A chain's outcome: up to four doubles, or the fault that ended it.
struct Outcome {
    double v[4] = {0, 0, 0, 0};
    int fault = -1;
    bool operator==(const Outcome &o) const
    {
        if (fault != o.fault)
            return false;
        for (int i = 0; i < 4; ++i)
            if (fault < 0 && !same(v[i], o.v[i]))
                return false;
        return true;
    }
};

std::string describe(const Outcome &o)
{
    if (o.fault >= 0)
        return "fault " + std::to_string(o.fault);
    char s[160];
    std::snprintf(s, sizeof s, "%a %a %a %a", o.v[0], o.v[1], o.v[2], o.v[3]);
    return s;
}

// Runs a chain with the software type; a fault ends it.
template <class F> Outcome soft_run(F chain)
{
    Outcome o;
    o.fault = soft_fault([&] { chain(o); });
    return o;
}

// Computes v here, before the next call: the compiler may otherwise move arithmetic past
// the look at the x87's flags.
template <class T> void settle(T &v) { __asm__ volatile("" : "+m"(v)); }

// The chains, written once for both types: as orbit() computes them.
int truncated(long double v) { return int(v); }
int truncated(soft_extended v) { return v.truncated(); }

// A point, the six parameters, a window (its lower bounds and ranges) and a screen.
struct Operands {
    double x, y;
    double par[6];
    double xmin, dx, ymin, dy;
    int width, height;
};

template <class T, class Check> void circle(const Operands &k, Outcome &o, Check check)
{
    bool out = T(k.x) * k.x + T(k.y) * k.y > 1000000;
    settle(out);
    if (check(o))
        return;
    o.v[0] = out;
    // The same comparison with any factors and any bound, powers of two among them: the
    // software type decides most of them from the exponents alone.
    bool above = T(k.x) * k.par[0] + T(k.y) * k.par[1] > T(k.par[2]);
    settle(above);
    if (check(o))
        return;
    o.v[1] = above;
}

template <class T, class Check> void pixel(const Operands &k, Outcome &o, Check check)
{
    T u = k.width * (T(k.x) - k.xmin) / k.dx;
    settle(u);
    if (check(o))
        return;
    T v = k.height * (T(k.y) - k.ymin) / k.dy;
    settle(v);
    if (check(o))
        return;
    bool in = u >= 1 && u < k.width && v >= 1 && v < k.height;
    settle(in);
    if (check(o))
        return;
    o.v[0] = double(u);
    settle(o.v[0]);
    if (check(o))
        return;
    o.v[1] = double(v);
    settle(o.v[1]);
    if (check(o))
        return;
    if (in) {
        o.v[2] = truncated(u);
        o.v[3] = k.height - truncated(v);
    } else {
        o.v[2] = o.v[3] = -1;
    }
}

// Two extended values near the ends of the x87's range, a · 2^ka and b · 2^kb with a and
// b products of two doubles (all 64 bits of a significand in use), and one operation on
// them. Its result, scaled back by a power of two (exact, also out of the denormals), is
// read as two doubles: the rounding to 53 bits and the rest.
struct Range_operands {
    double a[2], b[2];
    int ka, kb;
    char op; // one of * + - /
};

// 2^k for any k of the range, exactly, by factors a double holds.
template <class T> T power_of_two(int k)
{
    T p = 1;
    for (; k > 1000; k -= 1000)
        p = p * 0x1p1000;
    for (; k < -1000; k += 1000)
        p = p * 0x1p-1000;
    return p * std::ldexp(1.0, k);
}

template <class T, class Check> void range_end(const Range_operands &k, Outcome &o, Check check)
{
    T a = T(k.a[0]) * k.a[1] * power_of_two<T>(k.ka);
    T b = T(k.b[0]) * k.b[1] * power_of_two<T>(k.kb);
    settle(a);
    settle(b);
    if (check(o))
        return;
    T r = k.op == '*' ? a * b : k.op == '+' ? a + b : k.op == '-' ? a - b : a / b;
    settle(r);
    if (check(o))
        return;
    int back = k.op == '*' ? k.ka + k.kb : k.op == '/' ? k.ka - k.kb : std::max(k.ka, k.kb);
    T near_one = r * power_of_two<T>(-back / 2) * power_of_two<T>(back / 2 - back);
    o.v[0] = double(near_one);
    o.v[1] = double(near_one - T(o.v[0]));
    settle(o.v[1]);
    check(o);
}

bool x87_check(Outcome &o) { return (o.fault = x87_fault()) >= 0; }
bool no_check(Outcome &) { return false; }

// Runs a chain with the x87, its traps masked: the flags it raised tell the fault.
template <class F> Outcome x87_run(F chain)
{
    Outcome o;
    std::feclearexcept(FE_ALL_EXCEPT);
    chain(o);
    return o;
}

Outcome x87_map(const Operands &k)
{
    x87::a = k.par[0], x87::b = k.par[1], x87::c = k.par[2];
    x87::d = k.par[3], x87::e = k.par[4], x87::f = k.par[5];
    return x87_run([&](Outcome &o) {
        o.v[0] = x87::fktX(k.x, k.y);
        settle(o.v[0]);
        if (x87_check(o))
            return;
        o.v[1] = x87::fktY(k.x, k.y);
        settle(o.v[1]);
        x87_check(o);
    });
}

Outcome soft_map(const Operands &k)
{
    soft::a = k.par[0], soft::b = k.par[1], soft::c = k.par[2];
    soft::d = k.par[3], soft::e = k.par[4], soft::f = k.par[5];
    return soft_run([&](Outcome &o) {
        o.v[0] = soft::fktX(k.x, k.y);
        o.v[1] = soft::fktY(k.x, k.y);
    });
}

Outcome x87_circle(const Operands &k) { return x87_run([&](Outcome &o) { circle<long double>(k, o, x87_check); }); }
Outcome soft_circle(const Operands &k) { return soft_run([&](Outcome &o) { circle<soft_extended>(k, o, no_check); }); }
Outcome x87_pixel(const Operands &k) { return x87_run([&](Outcome &o) { pixel<long double>(k, o, x87_check); }); }
Outcome soft_pixel(const Operands &k) { return soft_run([&](Outcome &o) { pixel<soft_extended>(k, o, no_check); }); }
Outcome x87_range_end(const Range_operands &k)
{
    return x87_run([&](Outcome &o) { range_end<long double>(k, o, x87_check); });
}
Outcome soft_range_end(const Range_operands &k)
{
    return soft_run([&](Outcome &o) { range_end<soft_extended>(k, o, no_check); });
}

// --- operand sets ------------------------------------------------------------------

class Operand_source {
public:
    explicit Operand_source(std::uint64_t seed) : random_(seed) {}

    Operands next()
    {
        Operands k;
        int kind = int(random_() % 6);
        double *all[] = {&k.x, &k.y, &k.par[0], &k.par[1], &k.par[2], &k.par[3], &k.par[4], &k.par[5],
                         &k.xmin, &k.dx, &k.ymin, &k.dy};
        for (double *v : all)
            *v = value(kind);
        if (kind == 3) { // tiny results: a tiny scale
            k.par[0] = std::ldexp(k.par[0], -1000 - int(random_() % 90));
            k.par[1] = std::ldexp(k.par[1], -1000 - int(random_() % 90));
        } else if (kind == 4) { // results near the largest double
            k.par[0] = std::ldexp(1 + unit(), 1020 + int(random_() % 4)) * sign();
            k.par[1] = std::ldexp(1 + unit(), 1020 + int(random_() % 4)) * sign();
        }
        k.width = int(random_() % 4) == 0 ? int(random_() % 32768) : 1 + int(random_() % 2000);
        k.height = int(random_() % 4) == 0 ? int(random_() % 32768) : 1 + int(random_() % 2000);
        return k;
    }

private:
    std::mt19937_64 random_;

    double unit() { return double(random_() >> 11) * 0x1p-53; }
    double sign() { return random_() & 1 ? -1.0 : 1.0; }

    double value(int kind)
    {
        if (random_() % 64 == 0)
            return special();
        switch (kind) {
        case 0: // the program's own: populations and parameters of a few units
        case 3:
        case 4:
            return (random_() % 8 == 0 ? -1 : 1) * unit() * 4;
        case 1: { // any double at all
            std::uint64_t bits = random_();
            if ((bits >> 52 & 0x7ff) == 0x7ff)
                bits ^= std::uint64_t(1) << 62;
            double v;
            std::memcpy(&v, &bits, sizeof v);
            return v;
        }
        case 2: // few significant bits: exact products, sums on ties
            return sign() * std::ldexp(double(random_() % (std::uint64_t(1) << (1 + random_() % 40))),
                                       int(random_() % 80) - 60);
        default: // every magnitude, typical significands
            return sign() * std::ldexp(1 + unit(), int(random_() % 2046) - 1022);
        }
    }

    double special()
    {
        const double s[] = {0.0, -0.0, INFINITY, -INFINITY, NAN, DBL_MAX, -DBL_MAX, DBL_MIN,
                            DBL_TRUE_MIN, 1.0, 0.5, 2.0, 1e6, 1000.0};
        return s[random_() % (sizeof s / sizeof *s)];
    }
};

// Operand sets whose results lie near the ends of the range: overflowing or just not,
// rounding to the largest value or carrying past it, landing among the denormals or just
// above them, sums that cancel down there; operands themselves tiny or beyond the range.
class Range_source {
public:
    explicit Range_source(std::uint64_t seed) : random_(seed) {}

    Range_operands next()
    {
        Range_operands k;
        k.op = "*+-/"[random_() % 4];
        significands(k.a);
        significands(k.b);
        if (random_() % 8 == 0) { // (2^63 - 1) · (2^63 + 1) = 2^126 - 1: a product that carries out
            k.a[0] = 0x1.fffffp0, k.a[1] = 1 + 0x1p-21 + 0x1p-42;
            k.b[0] = 1 + 0x1p-21, k.b[1] = 1 - 0x1p-21 + 0x1p-42;
        } else if (random_() % 4 == 0) { // close to a: sums that cancel, quotients near 1
            k.b[0] = random_() % 2 ? k.a[0] : std::nextafter(k.a[0], 0.0);
            k.b[1] = k.a[1];
        }
        k.a[0] *= sign();
        k.b[0] *= sign();
        const int emax = 16383, emin = -16382;
        int at = random_() % 2 ? emax + 1 - int(random_() % 6) : emin + 130 - int(random_() % 200);
        if (k.op == '+' || k.op == '-') {
            k.ka = at;
            k.kb = at - int(random_() % 70);
            if (random_() % 2)
                std::swap(k.ka, k.kb);
        } else {
            // The other operand's exponent follows from at, both within the range.
            int low = std::max(emin, k.op == '*' ? at - emax : emin + at);
            int high = std::min(emax, k.op == '*' ? at - emin : emax + at);
            k.ka = low + int(random_() % std::uint64_t(high - low + 1));
            k.kb = k.op == '*' ? at - k.ka : k.ka - at;
        }
        return k;
    }

private:
    std::mt19937_64 random_;

    double sign() { return random_() & 1 ? -1.0 : 1.0; }

    // Two in [1, 2) for a product: any bits, few bits (products on ties), 53 ones, or
    // (1 + 2^-32)(1 - 2^-32) = 1 - 2^-64, 64 ones (sums that carry out).
    void significands(double *p)
    {
        for (int i = 0; i < 2; ++i) {
            switch (random_() % 4) {
            case 0:
                p[i] = 1 + double(random_() % 16) / 16;
                break;
            case 1:
                p[i] = 2 - std::ldexp(double(1 + random_() % 4), -52);
                break;
            default:
                p[i] = 1 + double(random_() >> 12) * 0x1p-52;
            }
        }
        if (random_() % 8 == 0)
            p[0] = 1 + 0x1p-32, p[1] = 1 - 0x1p-32;
    }
};

const long operand_sets = 10000000;

std::string describe(const Operands &k)
{
    char s[80];
    std::snprintf(s, sizeof s, "x %a, y %a", k.x, k.y);
    return s;
}

std::string describe(const Range_operands &k)
{
    char s[160];
    std::snprintf(s, sizeof s, "%a · %a · 2^%d %c %a · %a · 2^%d", k.a[0], k.a[1], k.ka, k.op, k.b[0], k.b[1], k.kb);
    return s;
}

template <class Source, class X87, class Soft> void compare(const char *chain, long sets, X87 x87, Soft soft)
{
    Source source(20261222);
    long faults = 0, differences = 0;
    for (long i = 0; i < sets; ++i) {
        auto k = source.next();
        Outcome want = x87(k), got = soft(k);
        faults += want.fault >= 0;
        if (!(got == want) && ++differences <= 5)
            ADD_FAILURE() << chain << ", operand set " << i << ": " << describe(got) << " instead of "
                          << describe(want) << " (" << describe(k) << ")";
    }
    EXPECT_EQ(differences, 0) << chain;
    // Both kinds of outcome were met: a chain that always faults would tell nothing.
    EXPECT_GT(faults, 0) << chain;
    EXPECT_LT(faults, sets / 2) << chain;
}

TEST(SoftExtended, MapEqualsTheX87)
{
    compare<Operand_source>("map", operand_sets, x87_map, soft_map);
}

TEST(SoftExtended, PixelMappingEqualsTheX87)
{
    compare<Operand_source>("pixel mapping", operand_sets, x87_pixel, soft_pixel);
}

TEST(SoftExtended, CircleTestEqualsTheX87)
{
    compare<Operand_source>("circle test", operand_sets, x87_circle, soft_circle);
}

TEST(SoftExtended, RangeEndsEqualTheX87)
{
    compare<Range_source>("range ends", operand_sets / 5, x87_range_end, soft_range_end);
}

// Orbits that meet zeros or subnormals on every step, each point with the circle test:
// the two types must not part in any bit, and neither may fault.
struct Orbit_case {
    const char *what;
    double par[6];
    double x, y;
};

const Orbit_case orbit_cases[] = {
    {"a species dying into the subnormals", {3.85, 0.9, 0.5, 0.5, 0.02, 0.03}, 0.3, 0.4},
    {"a species dying, its sign alternating", {3.85, -0.9, 0.5, 0.5, 0.02, 0.03}, 0.3, 0.4},
    {"a species dying out to zero", {3.85, 0.4, 0.5, 0.5, 0.02, 0.03}, 0.3, 0.4},
    {"both species dying", {0.9, 0.8, 0.5, 0.5, 0.02, 0.03}, 0.3, 0.4},
    {"one species alone", {3.9, 0, 0.5, 0, 0, 0}, 0.3, 0},
    {"no interaction terms", {1.00000002, 0, 0, 0, 0, 0}, 1, 0},
    {"zero parameters from a negative zero", {3.6, 3.7, 0.5, 0, 0, 0.03}, 0.3, -0.0},
};

const long orbit_steps = 10000000;

TEST(SoftExtended, OrbitsThroughZerosAndSubnormalsEqualTheX87)
{
    for (const Orbit_case &o : orbit_cases) {
        x87::a = soft::a = o.par[0], x87::b = soft::b = o.par[1], x87::c = soft::c = o.par[2];
        x87::d = soft::d = o.par[3], x87::e = soft::e = o.par[4], x87::f = soft::f = o.par[5];
        double x = o.x, y = o.y, sx = o.x, sy = o.y;
        long parted = 0, subnormal = 0, zero = 0;
        std::feclearexcept(FE_ALL_EXCEPT);
        int soft_faulted = soft_fault([&] {
            for (long i = 1; i <= orbit_steps && !parted; ++i) {
                bool out = (long double)x * x + (long double)y * y > 1000000;
                bool soft_out = soft_extended(sx) * sx + soft_extended(sy) * sy > 1000000;
                double xn = x87::fktX(x, y), yn = x87::fktY(x, y);
                double sxn = soft::fktX(sx, sy), syn = soft::fktY(sx, sy);
                x = xn, y = yn, sx = sxn, sy = syn;
                if (out != soft_out || !same(x, sx) || !same(y, sy))
                    parted = i;
                subnormal += std::fpclassify(y) == FP_SUBNORMAL;
                zero += y == 0;
            }
        });
        EXPECT_EQ(x87_fault(), -1) << o.what;
        EXPECT_EQ(soft_faulted, -1) << o.what;
        EXPECT_EQ(parted, 0) << o.what << ": (" << std::hexfloat << sx << ", " << sy << ") instead of (" << x
                             << ", " << y << ")";
        // The orbit met what it is here for on most of its steps.
        EXPECT_GT(subnormal + zero, orbit_steps / 2) << o.what;
    }
}

TEST(SoftExtended, EdgeValuesEqualTheX87)
{
    struct Edge {
        const char *what;
        Operands k;
    };
    const Edge edges[] = {
        {"where each step in double is off in the last place", {1, 2, {2, 3, 0.1, 0.2, 0.05, 0.15}, 0, 2, 0, 2, 639, 479}},
        {"product on a 64-bit tie", {1 + 0x1p-52, 1, {1 + 0x1p-12, 1, 0, 0, 0, 0}, 0, 1, 0, 1, 1, 1}},
        {"result on a 53-bit tie", {1 + 0x1p-26, 1, {1 + 0x1p-27, 1, 0, 0, 0, 0}, 0, 1, 0, 1, 1, 1}},
        // 1 − t lies just below a 64-bit tie only by t's last bit, and the result then
        // just below a 53-bit tie: a sum that drops the bits shifted out rounds up.
        {"one minus a product just off a tie", {0x1.ffffff8008002p-1, 1, {1.5, 1, 0x1.0000003ffc000p-66, 0, 0, 0}, 0, 1, 0, 1, 1, 1}},
        // (1 + 2^-32)(1 - 2^-32) = 1 - 2^-64: 1 - t keeps one bit, 64 places down.
        {"one minus a product one unit below one", {1 - 0x1p-32, 1, {1, 1, 0.5 + 0x1p-33, 0, 0, 0}, 0, 1, 0, 1, 1, 1}},
        {"largest double stays", {1, 1, {DBL_MAX, 1, 0, 0, 0, 0}, 0, 1, 0, 1, 1, 1}},
        {"just beyond the largest double", {1 + 0x1p-52, 1, {DBL_MAX, 1, 0, 0, 0, 0}, 0, 1, 0, 1, 1, 1}},
        {"extended far beyond double, no fault inside", {10, 1, {1e-300, 1, 1e308, 0, 0, 0}, 0, 1, 0, 1, 1, 1}},
        {"start at 1e200", {1e200, 1e200, {1, 1, 1, 1, 1, 1}, 0, 1, 0, 1, 1, 1}},
        {"subnormal result", {0x1p-1040, 1, {0x1p-20, 1, 0, 0, 0, 0}, 0, 1, 0, 1, 1, 1}},
        {"half the smallest subnormal: a tie", {0x1p-1074, 0.5, {0.5, 1, 0, 0, 0, 0}, 0, 1, 0, 1, 1, 1}},
        {"rounds up to the smallest normal", {0x1p-1022, 1, {1 - 0x1p-60, 1, 0, 0, 0, 0}, 0, 1, 0, 1, 1, 1}},
        {"zero times infinity", {0, 1, {INFINITY, 1, 0, 0, 0, 0}, 0, 1, 0, 1, 1, 1}},
        {"infinity minus infinity", {1, 1, {1, 1, INFINITY, 0, -INFINITY, 0}, 0, 1, 0, 1, 1, 1}},
        {"not a number passes quietly", {NAN, 1, {1, 1, 1, 1, 1, 1}, 0, 1, 0, 1, 1, 1}},
        {"division by zero", {1, 1, {1, 1, 0, 0, 0, 0}, 0, 0, 0, 1, 1, 1}},
        {"zero by zero", {0, 1, {1, 1, 0, 0, 0, 0}, 0, 0, 0, 1, 1, 1}},
        {"infinite range", {1, 1, {1, 1, 0, 0, 0, 0}, 0, INFINITY, 0, 1, 1, 1}},
        {"negative zero", {-0.0, -0.0, {-0.0, 1, 0, 0, 0, 0}, -0.0, 1, 0, 1, 1, 1}},
        {"zero parameters", {0.3, 0, {3.9, 0, 0.5, 0, 0, -0.0}, 0, 1, 0, 1, 1, 1}},
        {"subnormal point", {-3 * DBL_TRUE_MIN, DBL_MIN / 2, {2, 3, 0.1, 0.2, 0.05, 0.15}, 0, 1, 0, 1, 1, 1}},
        {"subnormal times a subnormal", {DBL_TRUE_MIN, DBL_MIN / 3, {DBL_MIN / 5, 1, 0, 0, 0, 0}, 0, 1, 0, 1, 1, 1}},
        {"zero times a subnormal", {0, DBL_TRUE_MIN, {DBL_TRUE_MIN, 1, 0, 0, 0, 0}, 0, 1, 0, 1, 1, 1}},
        {"infinity times not a number", {INFINITY, 1, {1, 1, NAN, 0, 0, 0}, 0, 1, 0, 1, 1, 1}},
        {"subnormal times infinity", {DBL_TRUE_MIN, 1, {1, 1, INFINITY, 0, 0, 0}, 0, 1, 0, 1, 1, 1}},
        {"subnormal result on a tie, to even below", {5 * DBL_TRUE_MIN, 1, {0.5, 1, 0, 0, 0, 0}, 0, 1, 0, 1, 1, 1}},
        {"just below half the smallest subnormal", {DBL_TRUE_MIN, 1, {0.5 - 0x1p-54, 1, 0, 0, 0, 0}, 0, 1, 0, 1, 1, 1}},
        {"just above half the smallest subnormal", {DBL_TRUE_MIN, 1, {0.5 + 0x1p-53, 1, 0, 0, 0, 0}, 0, 1, 0, 1, 1, 1}},
        {"on the circle", {600, 800, {1, 1, 0, 0, 0, 0}, 0, 1, 0, 1, 1, 1}},
        {"just outside the circle", {600, 800 + 0x1p-43, {1, 1, 0, 0, 0, 0}, 0, 1, 0, 1, 1, 1}},
        {"last column inside", {638.999, 478.999, {1, 1, 0, 0, 0, 0}, 0, 639, 0, 479, 639, 479}},
        {"largest int column", {2147483647.5, 1, {1, 1, 0, 0, 0, 0}, 0, 1, 0, 1, 32767, 1}},
    };
    for (const Edge &edge : edges) {
        EXPECT_EQ(soft_map(edge.k), x87_map(edge.k)) << edge.what << ": map " << describe(soft_map(edge.k))
                                                    << " instead of " << describe(x87_map(edge.k));
        EXPECT_EQ(soft_pixel(edge.k), x87_pixel(edge.k)) << edge.what << ": pixel " << describe(soft_pixel(edge.k))
                                                        << " instead of " << describe(x87_pixel(edge.k));
        EXPECT_EQ(soft_circle(edge.k), x87_circle(edge.k)) << edge.what << ": circle";
    }
}

} // namespace
