// Lists the pixels that orbit() draws on a 640 x 480 screen for the twelve values typed
// at the program's prompts (native_pixels: the whole picture of an orbit that comes to
// repeat, or all it draws before it escapes), one "column row" line per pixel, by
// column, then row: the reference for the page's canvas and its saved pictures. With a
// count of steps after the values, the picture of that many steps (of any orbit): the
// reference for another build's arithmetic.
//   orbit_pixels a b c d e f xs ys xmin xmax ymin ymax [steps]
#include <cstdio>
#include <cstdlib>

#include "tests/fake_platform.h"
#include "tests/native_pixels.h"

namespace {
OrbitInput orbit_input;
std::vector<std::uint8_t> pixels;
long steps;
} // namespace

int main(int argc, char **argv)
{
    if (argc != 13 && argc != 14) {
        fprintf(stderr, "usage: %s a b c d e f xs ys xmin xmax ymin ymax [steps]\n", argv[0]);
        return 2;
    }
    steps = argc == 14 ? std::atol(argv[13]) : 0;
    double v[12] = {};
    for (int i = 0; i < 12; ++i)
        sscanf(argv[i + 1], "%lf", &v[i]); // as the program reads them
    orbit_input = {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11]};
    // What the drawing prints ("Überlauf!") is kept from the list.
    if (!capture_output([] { pixels = native_pixels(orbit_input, true, steps); }) || pixels.empty()) {
        fprintf(stderr, "orbit_pixels: the orbit neither repeats nor escapes\n");
        return 1;
    }
    for (int l = 0; l < native_width; ++l)
        for (int m = 0; m < native_height; ++m)
            if (pixels[size_t(m) * native_width + l])
                printf("%d %d\n", l, m);
}
