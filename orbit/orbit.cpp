#include "orbit.h"

#include <cstdio>

#include "platform/platform.h"

// Whether the CPU has fisttp (SSE3). Asked once per drawing: a check inside itrunc kept
// it from inlining, a call per coordinate in the drawing loop.
static bool have_fisttp()
{
#if defined(__x86_64__) && defined(__GNUC__)
    return __builtin_cpu_supports("sse3");
#else
    return false;
#endif
}

// Truncates toward zero without switching the x87 rounding mode twice, as a plain
// conversion compiled for baseline x86-64 does.
static inline int itrunc(long double v, bool fisttp)
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (fisttp) {
        int r;
        __asm__("fisttpl %0" : "=m"(r) : "t"(v) : "st");
        return r;
    }
#else
    (void)fisttp;
#endif
    return (int)v;
}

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

    const bool fisttp = have_fisttp();
    double x = xs, y = ys;
    int width = getmaxx();
    int height = getmaxy();

    while (!kbhit()) {
        if ((long double)x * x + (long double)y * y > 1000000.0L) {
            closegraph();
            printf("Überlauf!");
            return;
        }
        double xn = fktX(x, y);
        double yn = fktY(x, y);
        long double u = width * ((long double)xn - xmin) / dx;
        long double v = height * ((long double)yn - ymin) / dy;
        // 0 < trunc(u) < width exactly when 1 <= u < width (likewise v): deciding on the
        // untruncated values never converts a value off the screen to an integer.
        if (u >= 1 && u < width && v >= 1 && v < height) {
            int l = itrunc(u, fisttp);
            int m = height - itrunc(v, fisttp);
            putpixel(l, m, color);
        }
        x = xn;
        y = yn;
    }
    closegraph();
    getch();
}
