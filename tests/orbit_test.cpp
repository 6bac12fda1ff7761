/*
 * Runs orbit() and orbit2() on the fake platform, which supplies the images of the map and the key
 * press, and compares its log of graphics, key and print calls, order included, with the expected
 * one. A test describes its run in a FakePlatform; run_orbit or run_orbit2 moves that into the
 * global fake, runs the code with standard output captured, and leaves the results in fake for the
 * checks. Outside Emscripten run_orbit also arms the floating-point traps, so a faulting operation
 * ends the test program.
 */
#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <unistd.h>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "orbit/orbit.h"

namespace {

using Log = std::vector<std::string>;

struct Call {
    double xs, ys, xmin, xmax, ymin, ymax;
};
// Carries the arguments into run_orbit's lambda, which captures nothing; it must be set before
// capture_output runs.
Call call;

#ifndef __EMSCRIPTEN__
// Arms or disarms the traps of overflow, division by zero and invalid operations.
void trap_faults(bool on)
{
#ifdef _WIN32 // no feenableexcept, and _controlfp sets SSE's masks only: the x87's by hand
    constexpr unsigned short x87_masks = 0x1 | 0x4 | 0x8;
    unsigned short cw;
    asm volatile("fnstcw %0" : "=m"(cw));
    // A set bit in the x87 control word masks its exception, so arming clears the three bits and
    // disarming sets them; the other control bits stay as read.
    cw = on ? cw & ~x87_masks : cw | x87_masks;
    asm volatile("fldcw %0" : : "m"(cw));
    _controlfp(on ? _MCW_EM & ~(_EM_OVERFLOW | _EM_ZERODIVIDE | _EM_INVALID) : _MCW_EM, _MCW_EM);
#else
    if (on)
        feenableexcept(FE_OVERFLOW | FE_DIVBYZERO | FE_INVALID);
    else
        fedisableexcept(FE_ALL_EXCEPT);
#endif
}
#endif

// Runs orbit as the program does: traps armed for overflow, division by zero and
// invalid operations, so an escaping value would kill the test.
void run_orbit(const Call &k, FakePlatform setup = FakePlatform())
{
    // Replacing the whole object also drops the log and counters of the run before, so the cases
    // of a table start afresh.
    fake = std::move(setup);
    call = k;
    bool captured = capture_output([] {
#ifdef __EMSCRIPTEN__ // no trap hardware: only the extended type faults
        orbit(call.xs, call.ys, call.xmin, call.xmax, call.ymin, call.ymax, 1);
#else
        // A flag left set by earlier arithmetic could raise a fault as soon as its x87 trap is
        // unmasked, so the flags are cleared first.
        feclearexcept(FE_ALL_EXCEPT);
        trap_faults(true);
        orbit(call.xs, call.ys, call.xmin, call.xmax, call.ymin, call.ymax, 1);
        trap_faults(false);
#endif
    });
    ASSERT_TRUE(captured) << "standard output could not be captured";
}

FakePlatform one_image(double x, double y, int maxx = 639, int maxy = 479)
{
    FakePlatform p;
    p.images = {{x, y}};
    p.key_after = 1; // exactly one step
    p.maxx = maxx;
    p.maxy = maxy;
    return p;
}

TEST(Orbit, AfterOneStepAKeyLeavesGraphicsThenIsTaken)
{
    FakePlatform p;
    p.images = {{0.5025, 0.42}};
    p.key_after = 1;
    // The column is 0.5025 / 2 * 639 = 160.5, cut to 160; the row is 479 less the whole part of
    // 0.42 / 2 * 479 = 100.6, so 379.
    run_orbit({0.5, 0.4, 0, 2, 0, 2}, p);
    EXPECT_EQ(fake.log, (Log{"initgraph 0 \"\"", "putpixel 160 379 1", "closegraph", "getch"}));
    EXPECT_EQ(fake.printed, "");
}

TEST(Orbit, PixelMappingAndExcludedEdges)
{
    struct Case {
        const char *what;
        Call window;
        double x, y;
        const char *pixel; // nullptr: nothing drawn
    };
    // Pixels in column 0, row 0, the last column or the last row are not drawn, and the test
    // applies after truncation: 0.999 in a window 639 wide gives column 0 and is dropped, while 1
    // gives column 1 and is kept. In the first case (2 + 3) / 10 * 639 = 319.5 gives column 319,
    // and 1 / 4 * 479 = 119.75 gives row 479 - 119 = 360.
    const Case cases[] = {
        {"middle of a window 10 wide", {0, 0, -3, 7, 0, 4}, 2, 1, "putpixel 319 360 1"},
        {"at xmin: column 0", {0, 0, 0, 2, 0, 2}, 0, 1, nullptr},
        {"at xmax: column width", {0, 0, 0, 2, 0, 2}, 2, 1, nullptr},
        {"at ymin: row height", {0, 0, 0, 2, 0, 2}, 1, 0, nullptr},
        {"at ymax: row 0", {0, 0, 0, 2, 0, 2}, 1, 2, nullptr},
        {"within a pixel of the left edge", {0, 0, 0, 639, 0, 479}, 0.999, 100, nullptr},
        {"within a pixel of the bottom edge", {0, 0, 0, 639, 0, 479}, 100, 0.999, nullptr},
        {"first column and last row inside", {0, 0, 0, 639, 0, 479}, 1, 1, "putpixel 1 478 1"},
        {"last column and first row inside", {0, 0, 0, 639, 0, 479}, 638.999, 478.999, "putpixel 638 1 1"},
        {"row is height minus the truncated value", {0, 0, 0, 639, 0, 479}, 10.5, 10.5, "putpixel 10 469 1"},
        {"left of the window", {0, 0, 0, 2, 0, 2}, -1, 1, nullptr},
        {"below the window", {0, 0, 0, 2, 0, 2}, 1, -1, nullptr},
        {"column beyond any double", {0, 0, 0, 1e-300, 0, 1}, 1e300, 0.5, nullptr},
        {"column far below zero", {0, 0, 0, 1e-300, 0, 1}, -1e300, 0.5, nullptr},
        {"row beyond any double", {0, 0, 0, 1, 0, 1e-300}, 0.5, 1e300, nullptr},
    };
    for (const Case &k : cases) {
        run_orbit(k.window, one_image(k.x, k.y));
        Log want{"initgraph 0 \"\""};
        if (k.pixel)
            want.push_back(k.pixel);
        want.insert(want.end(), {"closegraph", "getch"});
        EXPECT_EQ(fake.log, want) << k.what;
    }
}

TEST(Orbit, MappingUsesTheScreenSizeTheLibraryReports)
{
    // With maxima of 159 and 99, 1 / 2 * 159 = 79.5 gives column 79 and 0.5 / 2 * 99 = 24.75 gives
    // row 99 - 24 = 75.
    run_orbit({0, 0, 0, 2, 0, 2}, one_image(1, 0.5, 159, 99));
    EXPECT_EQ(fake.log, (Log{"initgraph 0 \"\"", "putpixel 79 75 1", "closegraph", "getch"}));
}

TEST(Orbit, EmptyOrReversedWindowReturnsWithoutGraphics)
{
    const Call windows[] = {
        {0, 0, 1, 1, 0, 2},  // xmax == xmin
        {0, 0, 0, 2, 3, 3},  // ymax == ymin
        {0, 0, 2, 0, 0, 2},  // reversed x
        {0, 0, 0, 2, 2, -1}, // reversed y
    };
    for (const Call &w : windows) {
        run_orbit(w, one_image(1, 1));
        // The empty log shows that the window is checked before initgraph, and that no key is
        // waited for.
        EXPECT_EQ(fake.log, Log{});
        EXPECT_EQ(fake.steps, 0);
    }
}

TEST(Orbit, FailedGraphicsStartReturnsSilently)
{
    FakePlatform p = one_image(1, 1);
    p.graphics_fails = true;
    run_orbit({0, 0, 0, 2, 0, 2}, p);
    // No closegraph follows, since graphics never began, and no getch holds up the return.
    EXPECT_EQ(fake.log, Log{"initgraph 0 \"\""});
    EXPECT_EQ(fake.steps, 0);
}

TEST(Orbit, OverflowLeavesGraphicsThenReports)
{
    struct Case {
        const char *what;
        double xs, ys;
        long steps; // steps taken before the point that escapes
    };
    // Only a point beyond radius 1000 escapes: 600² + 800² is exactly 1000000, so that start is
    // still mapped, to (600, 900), which is drawn and then escapes. The square of 1e200 is past
    // the largest double but within extended precision, so it must not set off the overflow trap.
    const Case cases[] = {
        {"start beyond the circle", 600, 900, 0},
        {"start far beyond any double's square", 1e200, 0, 0},
        {"start exactly on the circle is mapped", 600, 800, 1},
    };
    for (const Case &k : cases) {
        FakePlatform p;
        p.images = {{600, 900}};
        run_orbit({k.xs, k.ys, 0, 2000, 0, 2000}, p);
        Log want{"initgraph 0 \"\""};
        if (k.steps)
            want.push_back("putpixel 191 264 1");
        // The message must come after closegraph, and this way out takes no key.
        want.insert(want.end(), {"closegraph", "print Überlauf!"});
        EXPECT_EQ(fake.log, want) << k.what;
        EXPECT_EQ(fake.steps, k.steps) << k.what;
    }
}

// The point drawn as the orbit escapes has not passed the overflow test: it may lie near
// the end of the doubles, or far off a tiny window, and is drawn without a fault, where
// it lands on the screen, before "Überlauf!".
TEST(Orbit, EscapingPointsAreDrawnWithoutAFault)
{
    const double huge = std::numeric_limits<double>::max();
    struct Case {
        const char *what;
        Call window;
        std::vector<std::pair<double, double>> images;
        Log drawn;
        bool key = false; // a key waits once the last image is there
    };
    // The starts lie within the circle, so the map is applied at least once. In the first case
    // 5e307 * 639 is about 3.2e310, past the largest double, so scaling in double would overflow.
    // In the window from 1e307 to 1e308, 5.5e307 is the middle and must still land in column 319.
    // The subnormal windows draw their first image at the middle, then send (600, 800) or (800,
    // 600), which is on the circle and so is mapped once more.
    const Case cases[] = {
        {"beyond the largest double over the width", {500, 0, 0, 1, 0, 1}, {{5e307, 0.5}}, {}},
        {"at the largest double", {500, 0, 0, 1, 0, 1}, {{huge, 0.5}}, {}},
        {"at the most negative double", {500, 0, 0, 1, 0, 1}, {{-huge, 0.5}}, {}},
        {"upwards", {0, 500, 0, 1, 0, 1}, {{0.5, huge}}, {}},
        {"downwards", {0, 500, 0, 1, 0, 1}, {{0.5, -huge}}, {}},
        {"onto a window near the end of the doubles", {500, 0, 1e307, 1e308, 0, 1}, {{5.5e307, 0.5}},
         {"putpixel 319 240 1"}},
        {"as a key comes", {500, 0, 0, 1, 0, 1}, {{5e307, 0.5}}, {}, true},
        {"off a window a few subnormals wide, from on the circle",
         {0.5, 0.5, 0, 0x1p-1064, 0, 1},
         {{0x1p-1065, 0.5}, {600, 800}, {600, 800.0001}},
         {"putpixel 319 240 1"}},
        {"off a window a few subnormals tall, from on the circle",
         {0.5, 0.5, 0, 1, 0, 0x1p-1064},
         {{0.5, 0x1p-1065}, {800, 600}, {800.0001, 600}},
         {"putpixel 319 240 1"}},
        {"off a window the smallest subnormal wide", {0.5, 0.5, 0, 0x1p-1074, 0, 1}, {{999.9, 0}, {1000.1, 0}}, {}},
    };
    for (const Case &k : cases) {
        FakePlatform p;
        p.images = k.images;
        if (k.key)
            p.key_after = long(k.images.size());
        run_orbit(k.window, p);
        Log want{"initgraph 0 \"\""};
        want.insert(want.end(), k.drawn.begin(), k.drawn.end());
        want.push_back("closegraph");
        want.push_back(k.key ? "getch" : "print Überlauf!");
        EXPECT_EQ(fake.log, want) << k.what;
        EXPECT_EQ(fake.steps, long(k.images.size())) << k.what;
    }
}

TEST(Orbit, KeyTestComesBeforeTheOverflowTest)
{
    FakePlatform p = one_image(1, 1);
    // A key is waiting before the first step, and the start is already beyond the circle; the key
    // must win, so nothing is printed.
    p.key_after = 0;
    run_orbit({600, 900, 0, 2, 0, 2}, p);
    EXPECT_EQ(fake.log, (Log{"initgraph 0 \"\"", "closegraph", "getch"}));
    EXPECT_EQ(fake.printed, "");
}

TEST(Orbit, DrawsEveryStepUntilAKey)
{
    FakePlatform p;
    p.images = {{0.5, 0.5}, {1.0, 1.0}, {1.5, 1.5}, {1.5, 1.5}};
    p.key_after = 4;
    run_orbit({0.25, 0.25, 0, 2, 0, 2}, p);
    EXPECT_EQ(fake.log, (Log{"initgraph 0 \"\"", "putpixel 159 360 1", "putpixel 319 240 1",
                             "putpixel 479 120 1", "putpixel 479 120 1", "closegraph", "getch"}));
    // Four looks at the keyboard precede the four steps and the fifth finds the key. The repeated
    // last image is drawn again, not skipped.
    EXPECT_EQ(fake.kbhit_calls, 5);
}

// Runs orbit2 with the given typed input.
void run_orbit2(const char *input, FakePlatform setup)
{
    // Standard input reopened on a file of it (stdin itself is a constant in some C libraries).
    char path[] = "/tmp/orbit2-input-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, input, strlen(input)), ssize_t(strlen(input)));
    close(fd);
    ASSERT_TRUE(freopen(path, "r", stdin));
    fake = std::move(setup);
    ASSERT_TRUE(capture_output([] { orbit2(1); })) << "standard output could not be captured";
    // Standard input leaves the temporary file before it is unlinked, and later reads meet end of
    // file instead of leftover answers.
    ASSERT_TRUE(freopen("/dev/null", "r", stdin));
    unlink(path);
}

TEST(Orbit2, PromptsReadsAndDraws)
{
    // The numbers may be parted by spaces or line ends. They give the start (0.5, 0.4) and a
    // window from 0 to 2 both ways, hence the same pixel as in the first orbit test.
    run_orbit2("0.5 0.4\n0\n2\n0 2\n", one_image(0.5025, 0.42));
    EXPECT_EQ(fake.log, (Log{"print \nStartwert x: Startwert y: \nx-Untergrenze: x-Obergrenze: "
                             "y-Untergrenze: y-Obergrenze: ",
                             "initgraph 0 \"\"", "putpixel 160 379 1", "closegraph", "getch"}));
}

TEST(Orbit2, UnreadEntriesLeaveAnEmptyWindow)
{
    run_orbit2("0,5\n", one_image(1, 1));
    // The prompts are the sole entry: orbit() returned before initgraph, as it does for an empty
    // window.
    ASSERT_EQ(fake.log.size(), 1u);
    EXPECT_EQ(fake.log[0].rfind("print ", 0), 0u);
}

} // namespace
