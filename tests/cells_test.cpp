// The terminal's cell frames on tiny framebuffers: exactly the bytes written for them.
#include <gtest/gtest.h>

#include <string>

#include "platform/linux/terminal/cells.h"
#include "tests/support/light.h"

namespace {

// Every non-empty frame in ANSI colours is expected to open with reset, which drops earlier
// attributes and sets a black background. clear_all follows it only where the whole screen is
// drawn anew.
const std::string reset = "\x1b[0;40m", clear_all = "\x1b[2J", blue = "\x1b[34m";

// Row comes before column and both count from 1, as the terminal's cursor sequence has them: at(2,
// 4) is the fourth cell of the second row.
std::string at(int row, int col) { return "\x1b[" + std::to_string(row) + ';' + std::to_string(col) + 'H'; }

// U+2800 + dots in UTF-8.
std::string braille(unsigned dots)
{
    // The upper two dot bits go into the second byte and the lower six into the third: 0x49 gives
    // E2 A1 89. The casts are needed because a braced list of char takes no narrowing from
    // unsigned.
    return {char(0xE2), char(0xA0 | (dots >> 6)), char(0x80 | (dots & 0x3F))};
}

// The tests count on reset leaving every pixel at colour 0, since they compare whole strings and a
// stray dot would show in them.
Framebuffer blank(int w, int h)
{
    Framebuffer fb;
    fb.reset(w, h);
    return fb;
}

// A pixel inside one cell of 2 x 4, and the bit it must set in the glyph's number.
struct Dot {
    int x, y;
    unsigned bit;
};

class BrailleDot : public ::testing::TestWithParam<Dot> {};

// Dots 1-2-3-7 down the left column, 4-5-6-8 down the right.
TEST_P(BrailleDot, SetsItsOwnBit)
{
    const Dot &d = GetParam();
    Framebuffer fb = blank(2, 4);
    light(fb, d.x, d.y, 1);
    CellFrames frames(braille_glyphs, Colours::ansi, 1, 1);
    EXPECT_EQ(frames.next(fb, 1, 1, true), reset + clear_all + at(1, 1) + blue + braille(d.bit));
}

// The first three rows count down the columns, bit 1 << (y + 3 * x), so (1, 2) is 0x20. The bottom
// row breaks this pattern with 0x40 and 0x80.
INSTANTIATE_TEST_SUITE_P(Cell, BrailleDot,
                         ::testing::Values(Dot{0, 0, 0x01}, Dot{0, 1, 0x02}, Dot{0, 2, 0x04}, Dot{0, 3, 0x40},
                                           Dot{1, 0, 0x08}, Dot{1, 1, 0x10}, Dot{1, 2, 0x20}, Dot{1, 3, 0x80}),
                         [](const ::testing::TestParamInfo<Dot> &info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, and each must be unique: "x0y3".
                             return "x" + std::to_string(info.param.x) + "y" + std::to_string(info.param.y);
                         });

// Writing a glyph moves the cursor one cell on, so a neighbour to the right needs no at(). The
// colour outlasts a cursor move, so blue is expected once for all three cells.
TEST(CellFrames, MovesTheCursorOnlyWhereTheNextCellIsNotTheNext)
{
    Framebuffer fb = blank(8, 8); // 4 x 2 cells
    light(fb, 0, 0, 1);              // cell (1, 1)
    light(fb, 2, 0, 1);              // cell (1, 2): right after it
    // 7 / 2 = 3 and 7 / 4 = 1 give the fourth column of the second row; within that cell the dot
    // is (1, 3), bit 0x80.
    light(fb, 7, 7, 1);              // cell (2, 4)
    CellFrames frames(braille_glyphs, Colours::ansi, 4, 2);
    EXPECT_EQ(frames.next(fb, 4, 2, true),
              reset + clear_all + at(1, 1) + blue + braille(0x01) + braille(0x01) + at(2, 4) + braille(0x80));
}

// One CellFrames object serves all the calls, because each frame is compared with the one it gave
// before; the order of the steps matters.
TEST(CellFrames, SendsOnlyWhatChanged)
{
    Framebuffer fb = blank(4, 4);
    light(fb, 0, 0, 1);
    CellFrames frames(braille_glyphs, Colours::ansi, 2, 1);
    // Its text is dropped: this call only sets the state that the next ones are compared with.
    frames.next(fb, 2, 1, true);
    EXPECT_EQ(frames.next(fb, 2, 1, false), "") << "nothing changed";
    light(fb, 3, 1, 1); // second cell
    // The colour isn't carried over from the last frame: blue is sent again after reset, though it
    // was the last colour used.
    EXPECT_EQ(frames.next(fb, 2, 1, false), reset + at(1, 2) + blue + braille(0x10));
    light(fb, 3, 1, 2); // the same dot in green: a new colour is a change
    EXPECT_EQ(frames.next(fb, 2, 1, false), reset + at(1, 2) + "\x1b[32m" + braille(0x10));
    light(fb, 0, 0, 0); // colour 0 clears the dot: the cell becomes blank
    // An emptied cell is written as a plain space, not as the empty braille glyph, and needs no
    // colour.
    EXPECT_EQ(frames.next(fb, 2, 1, false), reset + at(1, 1) + " ");
}

TEST(CellFrames, ShowsTheHighestColourOfACellInTheTerminalsColours)
{
    Framebuffer fb = blank(4, 4);
    light(fb, 0, 0, 1);
    light(fb, 0, 3, 12); // light red beats blue and green in the first cell,
    light(fb, 1, 0, 2);  // neither the first nor the last of its dots
    light(fb, 2, 0, 2);  // green alone in the second
    CellFrames ansi(braille_glyphs, Colours::ansi, 2, 1);
    // The first cell's dots are 0x01 + 0x40 + 0x08 = 0x49: the dots of lower colours stay lit, but
    // take the winning colour 12.
    EXPECT_EQ(ansi.next(fb, 2, 1, true),
              reset + clear_all + at(1, 1) + "\x1b[91m" + braille(0x49) + "\x1b[32m" + braille(0x01));
    CellFrames rgb(braille_glyphs, Colours::rgb, 2, 1);
    EXPECT_EQ(rgb.next(fb, 2, 1, true), "\x1b[0;48;2;0;0;0m" + clear_all + at(1, 1) + "\x1b[38;2;255;85;85m" +
                                            braille(0x49) + "\x1b[38;2;0;170;0m" + braille(0x01));
    // Without colours nothing is sent between the two cells, though their colours differ.
    CellFrames none(braille_glyphs, Colours::none, 2, 1);
    EXPECT_EQ(none.next(fb, 2, 1, true), "\x1b[0m" + clear_all + at(1, 1) + braille(0x49) + braille(0x01));
}

struct ClassicColour {
    const char *name;
    int color;
    int sgr;         // of the terminal's 16 colours
    const char *rgb; // 24-bit
};

// GoogleTest finds this by the argument's namespace, so it must stay in the same one as the
// struct; a failure then shows the colour's name instead of raw bytes.
void PrintTo(const ClassicColour &k, std::ostream *os) { *os << k.name; }

class InTheTerminalsColours : public ::testing::TestWithParam<ClassicColour> {};

TEST_P(InTheTerminalsColours, EachClassicColourIsItsNearestAnsiColourAndItsExactRgb)
{
    const ClassicColour &k = GetParam();
    Framebuffer fb = blank(2, 4);
    light(fb, 0, 0, k.color);
    CellFrames ansi(braille_glyphs, Colours::ansi, 1, 1);
    EXPECT_EQ(ansi.next(fb, 1, 1, true),
              reset + clear_all + at(1, 1) + "\x1b[" + std::to_string(k.sgr) + 'm' + braille(0x01));
    CellFrames rgb(braille_glyphs, Colours::rgb, 1, 1);
    EXPECT_EQ(rgb.next(fb, 1, 1, true),
              "\x1b[0;48;2;0;0;0m" + clear_all + at(1, 1) + "\x1b[38;2;" + k.rgb + 'm' + braille(0x01));
}

// The classic numbers and the terminal's have the bits for red and blue swapped: 1 is 34 and 4 is
// 31. Adding 8 to a number moves its code from the 30s to the 90s, so 11 is 96. Colour 0 has no
// row here, since it lights no dot.
INSTANTIATE_TEST_SUITE_P(
    Palette, InTheTerminalsColours,
    ::testing::Values(ClassicColour{"blue", 1, 34, "0;0;170"}, ClassicColour{"green", 2, 32, "0;170;0"},
                      ClassicColour{"cyan", 3, 36, "0;170;170"}, ClassicColour{"red", 4, 31, "170;0;0"},
                      ClassicColour{"magenta", 5, 35, "170;0;170"}, ClassicColour{"brown", 6, 33, "170;85;0"},
                      ClassicColour{"light_grey", 7, 37, "170;170;170"},
                      ClassicColour{"dark_grey", 8, 90, "85;85;85"},
                      ClassicColour{"light_blue", 9, 94, "85;85;255"},
                      ClassicColour{"light_green", 10, 92, "85;255;85"},
                      ClassicColour{"light_cyan", 11, 96, "85;255;255"},
                      ClassicColour{"light_red", 12, 91, "255;85;85"},
                      ClassicColour{"light_magenta", 13, 95, "255;85;255"},
                      ClassicColour{"yellow", 14, 93, "255;255;85"}, ClassicColour{"white", 15, 97, "255;255;255"}),
    [](const ::testing::TestParamInfo<ClassicColour> &info) { return std::string(info.param.name); });

// The size changes are passed with false as the last argument, yet a full redraw is expected: the
// new size alone must cause it.
TEST(CellFrames, RedrawsAllThatFitsAfterASizeChange)
{
    Framebuffer fb = blank(4, 8); // 2 x 2 cells, all lit
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 4; ++x)
            light(fb, x, y, 1);
    CellFrames frames(braille_glyphs, Colours::ansi, 2, 2);
    frames.next(fb, 2, 2, true);
    // One column now: the left cells only, drawn anew.
    EXPECT_EQ(frames.next(fb, 1, 2, false), reset + clear_all + at(1, 1) + blue + braille(0xFF) + at(2, 1) +
                                                braille(0xFF));
    // Back to two: everything again.
    EXPECT_EQ(frames.next(fb, 2, 2, false), reset + clear_all + at(1, 1) + blue + braille(0xFF) + braille(0xFF) +
                                                at(2, 1) + braille(0xFF) + braille(0xFF));
    // One row, then two again: the same for rows.
    EXPECT_EQ(frames.next(fb, 2, 1, false), reset + clear_all + at(1, 1) + blue + braille(0xFF) + braille(0xFF));
    // The second row starts with a cursor move of its own, so nothing depends on the terminal
    // wrapping at the right edge.
    EXPECT_EQ(frames.next(fb, 2, 2, false), reset + clear_all + at(1, 1) + blue + braille(0xFF) + braille(0xFF) +
                                                at(2, 1) + braille(0xFF) + braille(0xFF));
    // A terminal larger than the grid gets the grid.
    EXPECT_EQ(frames.next(fb, 9, 9, true), reset + clear_all + at(1, 1) + blue + braille(0xFF) + braille(0xFF) +
                                               at(2, 1) + braille(0xFF) + braille(0xFF));
}

// With these glyphs 3 x 2 pixels make 3 x 1 cells, where braille cells would take 2 x 4 pixels
// each. The three columns cover each way a cell can be lit.
TEST(CellFrames, AsciiCellsAreOnePixelWideAndTwoHigh)
{
    Framebuffer fb = blank(3, 2);
    light(fb, 0, 0, 1); // top
    light(fb, 1, 1, 1); // bottom
    light(fb, 2, 0, 1); // both
    light(fb, 2, 1, 1);
    CellFrames frames(ascii_glyphs, Colours::ansi, 3, 1);
    EXPECT_EQ(frames.next(fb, 3, 1, true), reset + clear_all + at(1, 1) + blue + "'.:");
}

} // namespace
