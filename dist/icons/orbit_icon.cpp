// Draws the icon's orbit: the model's own map computes it, the program's drawing loop
// draws it on the tests' recording platform, and the pixels the loop set are written
// as a PNG on standard output:
//   orbit_icon SIZE
// The picture is the program's colour 1 on its white, which stands out on a dark tab bar
// as on a light one.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "dist/icons/png.h"
#include "icon.h"
#include "orbit/orbit.h"
#include "tests/fake_platform.h"

namespace {

// The orbit of the README's pictures, its window drawn in to the attractor.
constexpr double params[6] = {2.92, -1.74, 0.24, 0, 0.44, 0.87};
constexpr double xs = 0.3, ys = 0.4, xmin = 0.6, xmax = 1.42, ymin = 0.0, ymax = 0.43;
constexpr long steps = 400000;
// Colours 15 and 1 of the classic 16-colour palette.
constexpr std::uint32_t background = 0xFFFFFF, foreground = 0x0000AA;

} // namespace

int main(int argc, char **argv)
{
    int size = argc == 2 ? std::atoi(argv[1]) : 0;
    if (size < 8 || size > 1024) {
        std::fprintf(stderr, "usage: orbit_icon SIZE (8 to 1024)\n");
        return 2;
    }
    icon::a = params[0], icon::b = params[1], icon::c = params[2];
    icon::d = params[3], icon::e = params[4], icon::f = params[5];
    double x = xs, y = ys;
    for (long i = 0; i < steps; ++i) {
        double xn = icon::fktX(x, y), yn = icon::fktY(x, y);
        fake.images.emplace_back(xn, yn);
        x = xn;
        y = yn;
    }
    fake.step_limit = steps; // then a key: the drawing's normal end
    fake.maxx = fake.maxy = size - 1;
    orbit(xs, ys, xmin, xmax, ymin, ymax, 1);
    if (fake.log.empty() || fake.log.back() != "getch") {
        std::fprintf(stderr, "orbit_icon: the orbit did not run its %ld steps\n", steps);
        return 1;
    }
    std::vector<bool> lit(static_cast<size_t>(size) * size);
    for (const std::string &entry : fake.log) {
        std::istringstream in(entry);
        std::string call;
        int l, m, colour;
        if (in >> call >> l >> m >> colour && call == "putpixel" && colour == 1)
            lit[static_cast<size_t>(m) * size + l] = true;
    }
    std::string png = two_colour_png(lit, size, background, foreground);
    std::fwrite(png.data(), 1, png.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
