#pragma once

// An orbit as the user enters it: a..f, the start point, the window.
struct OrbitInput {
    double a, b, c, d, e, f;
    double xs, ys, xmin, xmax, ymin, ymax;
};
