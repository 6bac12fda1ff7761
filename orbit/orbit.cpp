#include "orbit.h"

#include <cstdio>

#include "platform/fpu/extended.h"
#include "platform/fpu/screen_position.h"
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

    double x = xs, y = ys;
    int width = getmaxx();
    int height = getmaxy();

    while (!kbhit()) {
        if (extended(x) * x + extended(y) * y > 1000000) {
            closegraph();
            printf("Überlauf!");
            return;
        }
        double xn = fktX(x, y);
        double yn = fktY(x, y);
        // u = width · (xn − xmin) / dx, v = height · (yn − ymin) / dy, in extended.
        screen_position u(width, xn, xmin, dx);
        screen_position v(height, yn, ymin, dy);
        // 0 < trunc(u) < width exactly when 1 <= u < width (likewise v): deciding on the
        // untruncated values never converts a value off the screen to an integer.
        if (u.inside() && v.inside()) {
            int l = u.truncated();
            int m = height - v.truncated();
            putpixel(l, m, color);
        }
        x = xn;
        y = yn;
    }
    closegraph();
    getch();
}
