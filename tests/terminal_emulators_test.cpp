// The terminal's image screens in real terminal emulators on a virtual X server:
// Debian's xterm as a VT340 for sixel, and kitty for its graphics protocol. A
// screenshot of the window, read back into the 640 x 480 screen, must equal the
// picture the drawing loop makes of the same orbit.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/native_pixels.h"
#include "tests/terminal_emulator.h"

namespace {

std::string number(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// A fixed point, a predator-prey spiral into one, and a long cycle: finite pictures.
const OrbitInput fixed_point{1.5, 1.5, 0.25, 0.25, 0.1, 0.1, 0.5, 0.4, 0, 2, 0, 2};
const OrbitInput spiral{1.29, -0.54, 0.04, 0, 0.48, 0.81, 0.3, 0.4, 0.1, 3, -0.3, 0.4};
const OrbitInput cycle_1024{2.39, 3.45, 0.41, 0.4, 0.04, -0.1, 0.3, 0.4, 0.4, 0.9, -0.1, 1.6};

struct FramesCase {
    const char *what;
    Emulator emulator;
    int cols, rows, scale;
    OrbitInput orbit;
};

void PrintTo(const FramesCase &k, std::ostream *os) { *os << k.what; }

class EncoderFrames : public testing::TestWithParam<FramesCase> {};

// The encoders alone, frames adding to the picture as the drawing does.
TEST_P(EncoderFrames, ShowThePicturePixelForPixel)
{
    const FramesCase &k = GetParam();
    std::vector<std::uint8_t> picture = native_pixels(k.orbit);
    ASSERT_FALSE(picture.empty()) << "the orbit doesn't repeat";
    std::vector<std::string> command = {TERMINAL_FRAMES_BINARY, k.emulator == Emulator::kitty ? "kitty" : "sixel",
                                        std::to_string(k.scale)};
    for (double v : {k.orbit.a, k.orbit.b, k.orbit.c, k.orbit.d, k.orbit.e, k.orbit.f, k.orbit.xs, k.orbit.ys,
                     k.orbit.xmin, k.orbit.xmax, k.orbit.ymin, k.orbit.ymax})
        command.push_back(number(v));
    EmulatorWindow term(k.emulator, k.cols, k.rows, command);
    ASSERT_NE(term.window(), 0u) << "the terminal window never appeared";
    std::string why;
    EXPECT_EQ(term.wait_for_screen(k.scale, picture, why), 0) << why;
}

const FramesCase frames_cases[] = {
    {"xterm_spiral", Emulator::xterm_vt340, 110, 40, 1, spiral},
    {"xterm_cycle_of_1024", Emulator::xterm_vt340, 110, 40, 1, cycle_1024},
    {"kitty_spiral", Emulator::kitty, 100, 40, 1, spiral},
    {"kitty_cycle_of_1024_at_double_scale", Emulator::kitty, 170, 60, 2, cycle_1024},
    {"kitty_fixed_point", Emulator::kitty, 100, 40, 1, fixed_point},
};

INSTANTIATE_TEST_SUITE_P(Terminal, EncoderFrames, testing::ValuesIn(frames_cases),
                         [](const auto &info) { return std::string(info.param.what); });

} // namespace
