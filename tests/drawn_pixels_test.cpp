// Every pixel the drawing loop sets, in order, with the build's map inlined into it (LTO
// in the release build), against a plain loop of the program's steps with the model
// built at -O0 without LTO: the overflow test in extended, each point drawn as it comes.
// The orbits include escapes at the edge of the loop's quick test (|x| or |y| at 707)
// and beyond it, NaN and an overflow to infinity; the faults must come out as the plain
// loop raises them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "extended/extended.h"
#include "extended/screen_position.h"
#include "fake_platform.h"
#include "model/population.h"
#include "orbit/orbit.h"
#include "reference.h"
#include "tests/extended/caught_faults.h"

namespace {

using Log = std::vector<std::string>;

struct Case {
    const char *what;
    double a, b, c, d, e, f, xs, ys, xmin, xmax, ymin, ymax;
    long steps;           // a key comes after this many steps, unless the orbit escapes first
    bool escapes, faults; // how the plain loop's run ends
};

// What a run drew, and the fault it raised (a fpu_fault_kind, or -1): with the x87 its
// flags, the traps masked; the software type's first fault ends the run.
struct Drawn {
    Log log;
    int fault = -1;
    bool ended = false; // not cut short by a fault
};

const Case *current = nullptr;
Drawn *drawn = nullptr;
size_t before_last_point = 0; // the plain loop's log before the last point's pixel

// The program's steps one by one: test, map, draw the new point. A fault that ends the
// run, in the map or in the test of a point, comes before the drawing loop has drawn
// the point before, which it draws a step late: that pixel is left out.
void plain_steps()
{
    const Case &k = *current;
    reference::a = k.a, reference::b = k.b, reference::c = k.c;
    reference::d = k.d, reference::e = k.e, reference::f = k.f;
    const int width = 639, height = 479;
    const screen_window window(width, k.xmin, k.xmax - k.xmin, height, k.ymin, k.ymax - k.ymin, 1000);
    Log &log = drawn->log;
    log.push_back("initgraph 0 \"\"");
    before_last_point = log.size();
    double x = k.xs, y = k.ys;
    bool escaped = false;
    for (long i = 0; i < k.steps; ++i) {
        escaped = extended(x) * x + extended(y) * y > 1000000;
        if (escaped)
            break;
        double xn = reference::fktX(x, y);
        double yn = reference::fktY(x, y);
        x = xn;
        y = yn;
        before_last_point = log.size();
        int l, m;
        if (window.at_unbounded(x, y, l, m))
            log.push_back("putpixel " + std::to_string(l) + " " + std::to_string(height - m) + " 1");
    }
    drawn->ended = true;
    log.push_back("closegraph");
    log.push_back(escaped ? "print Überlauf!" : "getch");
}

Drawn plain_loop(const Case &k)
{
    Drawn r;
    current = &k;
    drawn = &r;
    r.fault = extended_fault(plain_steps);
    if (!r.ended)
        r.log.resize(before_last_point);
    return r;
}

Drawn drawing_loop(const Case &k)
{
    ::a = k.a, ::b = k.b, ::c = k.c, ::d = k.d, ::e = k.e, ::f = k.f;
    fake = FakePlatform();
    fake.key_after = k.steps;
    current = &k;
    Drawn r;
    drawn = &r;
    bool captured = capture_output([] {
        drawn->fault = extended_fault(
            [] { orbit(current->xs, current->ys, current->xmin, current->xmax, current->ymin, current->ymax, 1); });
    });
    EXPECT_TRUE(captured) << "standard output could not be captured";
    r.log = fake.log;
    return r;
}

// The first entry where the two logs part, or -1.
long first_difference(const Log &got, const Log &want)
{
    for (size_t i = 0; i < got.size() || i < want.size(); ++i)
        if (i >= got.size() || i >= want.size() || got[i] != want[i])
            return long(i);
    return -1;
}

TEST(DrawnPixels, EveryPixelInOrderAsThePlainLoopOfTheUnoptimisedModel)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"chaotic", 3.85, 3.7, 0.5, 0.5, 0.02, 0.03, 0.3, 0.4, 0, 1, 0, 1, 300000, false, false},
        {"a species dying out into the subnormals", 3.85, 0.9, 0.5, 0.5, 0.02, 0.03, 0.3, 0.4, 0, 1, 0, 1, 100000,
         false, false},
        // x = y grows by 0.07 a step near 707: several points with both coordinates at
        // 707 or just above lie inside, the first beyond 707.1068 escapes.
        {"along the diagonal, escaping just past 707", 1.0001, 1.0001, 0, 0, 0, 0, 1, 1, -1000, 1000, -1000, 1000,
         100000, true, false},
        {"along the other diagonal, y negative", 1.0001, 1.0001, 0, 0, 0, 0, 1, -1, -1000, 1000, -1000, 1000, 100000,
         true, false},
        {"growing x, past 707 to 1000", 1.001, 0, 0, 0, 0, 0, 1, 0, 0, 1000, -1, 1, 100000, true, false},
        {"falling x, past -707 to -1000", 1.001, 0, 0, 0, 0, 0, -1, 0, -1000, 0, -1, 1, 100000, true, false},
        {"growing y, past 707 to 1000", 0, 1.001, 0, 0, 0, 0, 0, 1, -1, 1, 0, 1000, 100000, true, false},
        {"the start on the edge", 1, 1, 0, 0, 0, 0, 707, 707, 0, 1000, 0, 1000, 1000, false, false},
        {"NaN, never escaping", nan, 0.5, 0.5, 0.5, 0, 0, 0.3, 0.4, 0, 1, 0, 1, 1000, false, true},
        {"to infinity in one step", 1e306, 0, 0, 0, 0, 0, 999, 0, 0, 1000, -1, 1, 1000, true, true},
    };
    for (const Case &k : cases) {
        Drawn want = plain_loop(k);
        Drawn got = drawing_loop(k);
        long at = first_difference(got.log, want.log);
        EXPECT_EQ(at, -1) << k.what << ": " << got.log.size() << " entries, " << want.log.size()
                          << " expected; first apart: \"" << (at >= 0 && size_t(at) < got.log.size() ? got.log[at] : "")
                          << "\" for \"" << (at >= 0 && size_t(at) < want.log.size() ? want.log[at] : "") << "\"";
        EXPECT_EQ(got.fault, want.fault) << k.what;
        EXPECT_EQ(want.fault >= 0, k.faults) << k.what;
        if (want.ended) {
            EXPECT_EQ(want.log.back(), k.escapes ? "print Überlauf!" : "getch") << k.what;
        }
    }
}

} // namespace
