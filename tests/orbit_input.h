#pragma once

#include <string>
#include <vector>

// An orbit as the user enters it: a..f, the start point, the window.
struct OrbitInput {
    double a, b, c, d, e, f;
    double xs, ys, xmin, xmax, ymin, ymax;
};

// Its twelve numbers in the order they are asked for, each with the digits that read
// back as the same double.
std::vector<std::string> numbers(const OrbitInput &o);
// What the user types: each number on a line of its own.
std::string typed(const OrbitInput &o);
