/*
 * Turns an orbit's values into text of 17 significant digits, enough for each finite double to
 * read back unchanged, and into newline-ended input.
 */
#include "tests/orbit_input.h"

#include <cstdio>

std::vector<std::string> numbers(const OrbitInput &o)
{
    std::vector<std::string> out;
    for (double v : {o.a, o.b, o.c, o.d, o.e, o.f, o.xs, o.ys, o.xmin, o.xmax, o.ymin, o.ymax}) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.17g", v);
        out.push_back(buf);
    }
    return out;
}

std::string typed(const OrbitInput &o)
{
    std::string s;
    for (const std::string &n : numbers(o))
        s += n + "\n";
    return s;
}
