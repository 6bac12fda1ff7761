#include "orbit.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "extended/extended.h"
#include "extended/screen_position.h"
#include "platform/platform.h"

void orbit2(int color)
{
    // An entry that doesn't convert leaves its value at zero: an empty window, a quiet end.
    double xs = 0, ys = 0, xmin = 0, xmax = 0, ymin = 0, ymax = 0;

    printf("\nStartwert x: ");
    scanf("%lf", &xs);
    printf("Startwert y: ");
    scanf("%lf", &ys);
    printf("\nx-Untergrenze: ");
    scanf("%lf", &xmin);
    printf("x-Obergrenze: ");
    scanf("%lf", &xmax);
    printf("y-Untergrenze: ");
    scanf("%lf", &ymin);
    printf("y-Obergrenze: ");
    scanf("%lf", &ymax);

    orbit(xs, ys, xmin, xmax, ymin, ymax, color);
}

namespace {

// The point drawn as the loop ends, which need not have passed the overflow test. Out of
// line, so that its code stays out of the drawing loop's way.
[[gnu::noinline, gnu::cold]] void plot_last(const screen_window &window, double cx, double cy, int height, int color)
{
    int l, m;
    if (window.at_unbounded(cx, cy, l, m))
        putpixel(l, height - m, color);
}

// The overflow test, where surely_inside can't tell. Out of line, so that the loop's
// code holds no x87 register copy at all: the benchmark's script checks for them there
// (scripts/drawing_loop_copies.awk), where the test's copies once cost the loop its speed.
[[gnu::noinline, gnu::cold]] bool beyond_circle(double x, double y)
{
    return extended(x) * x + extended(y) * y > 1000000;
}

// Whether (x, y) lies surely inside the circle of the overflow test: both |x| and |y|
// below 707, since 2 · 707² < 10^6, the extended test then finds the sum of squares
// below 10^6 too. The bits decide, so that from one step to the next the point passes
// through no extended arithmetic but the map's. Every other point, NaN and the
// infinities among them, takes the extended test with its faults; what the bits skip
// (inexact, denormal) the program never reads.
bool surely_inside(double x, double y)
{
    constexpr std::uint64_t magnitude = ~(std::uint64_t(1) << 63);
    constexpr std::uint64_t edge = __builtin_bit_cast(std::uint64_t, 707.0);
    std::uint64_t bx, by;
    std::memcpy(&bx, &x, sizeof bx);
    std::memcpy(&by, &y, sizeof by);
    return (bx & magnitude) < edge && (by & magnitude) < edge;
}

// Steps from (x, y) until a key (true) or the overflow test (false). Each point is drawn
// one step late, after the next step's map: the pixel's work then finds its operands at
// hand instead of waiting for the map's last result, and the CPU keeps more steps of the
// map in flight. The last point is drawn as the loop ends, so the pixels and their order
// are the program's own. The function is flattened so that the map inlines even where it
// is large (the software extended type).
[[gnu::flatten]] bool draw(double x, double y, const screen_window &window, double xmin, double ymin, int height,
                           int color)
{
    // u = width · (c − xmin) / dx, v = height · (c − ymin) / dy, in extended.
    // 0 < trunc(u) < width exactly when 1 <= u < width (likewise v): deciding on the
    // untruncated values never converts a value off the screen to an integer.
    auto plot = [&](double cx, double cy) {
        int l, m;
        if (window.at(cx, cy, l, m))
            putpixel(l, height - m, color);
    };
    // The window's corner stands in for the start point, which is not drawn: it lies
    // outside (u = v = 0). A position's faults depend on the window alone (the points are
    // finite), so the corner faults where the first point would, and no later point
    // faults unless the corner did.
    double px = xmin, py = ymin;
    while (!kbhit()) {
        // This step and those whose key test kbhit already knows to be no key: with no
        // call among them the compiler keeps the model's parameters out of their loop.
        for (int n = 1 + kbhit_skippable(); n > 0; --n) {
            if (!surely_inside(x, y) && beyond_circle(x, y)) {
                plot_last(window, px, py, height, color);
                return false;
            }
            double xn = fktX(x, y);
            double yn = fktY(x, y);
            // A fault of the map comes before the last point is drawn. It ends the run
            // without another frame, so the order never shows.
            plot(px, py);
            px = x = xn;
            py = y = yn;
        }
    }
    plot_last(window, px, py, height, color);
    return true;
}

} // namespace

void orbit(double xs, double ys, double xmin, double xmax, double ymin, double ymax, int color)
{
    double dx = xmax - xmin;
    double dy = ymax - ymin;
    if (dx <= 0 || dy <= 0)
        return;

    int driver = 0, mode = 0;
    initgraph(&driver, &mode, "");
    if (graphresult() != 0)
        return;

    // The largest column and row (639 and 479 on a 640 x 480 screen), not the pixel
    // counts: the mapping stretches the window from column 0 to column width.
    int width = getmaxx();
    int height = getmaxy();
    // Every point drawn inside the loop but the corner has passed the overflow test:
    // |x|, |y| <= 1000.
    const screen_window window(width, xmin, dx, height, ymin, dy, 1000);
    bool key = draw(xs, ys, window, xmin, ymin, height, color);
    closegraph();
    if (!key) {
        printf("Überlauf!");
        return;
    }
    getch();
}
