// The screen reduced for a terminal too small for it: no lit pixel lost, each shown
// where it belongs, and a pixel drawn over shown as it is now.
#include <gtest/gtest.h>

#include "platform/linux/terminal/image.h"

namespace {

constexpr int w = 640, h = 480;

struct Lit {
    int x, y;
    long count;
};

// The lit pixels of a reduced picture: where the last one is, and how many there are.
Lit lit(const Framebuffer &r)
{
    Lit l{-1, -1, 0};
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x)
            if (r.at(x, y) != 0)
                l = {x, y, l.count + 1};
    return l;
}

void set(Framebuffer &fb, int x, int y, int colour) { fb.pixels[pixel_index(x, y, fb.width)] = Pixel(colour); }

struct Reduction {
    const char *what;
    int width, height;
};

void PrintTo(const Reduction &k, std::ostream *os) { *os << k.what; }

class Reduced : public testing::TestWithParam<Reduction> {};

// One pixel lit at a time along the top row and down the left column, then put out: it
// shows as one pixel, in the shown column and row that cover it, which never go back.
TEST_P(Reduced, ShowsEverySinglePixelWhereItBelongs)
{
    const Reduction &k = GetParam();
    ReducedScreen reduced(k.width, k.height, w, h);
    Framebuffer fb;
    fb.reset(w, h);
    int last = 0;
    for (int x = 0; x < w; ++x) {
        set(fb, x, 0, 9);
        Lit l = lit(reduced.reduce(fb));
        ASSERT_EQ(l.count, 1) << "source column " << x;
        EXPECT_EQ(l.y, 0);
        // Covering: the shown column's share of the source holds x.
        EXPECT_LE(long(l.x) * w / k.width, x);
        EXPECT_GT(long(l.x + 1) * w / k.width, x);
        EXPECT_LE(l.x - last, 1) << "a shown column skipped at source column " << x;
        last = l.x;
        set(fb, x, 0, 0);
        ASSERT_EQ(lit(reduced.reduce(fb)).count, 0) << "source column " << x << " still shown";
    }
    EXPECT_EQ(last, k.width - 1);
    last = 0;
    for (int y = 0; y < h; ++y) {
        set(fb, 0, y, 9);
        Lit l = lit(reduced.reduce(fb));
        ASSERT_EQ(l.count, 1) << "source row " << y;
        EXPECT_EQ(l.x, 0);
        EXPECT_LE(long(l.y) * h / k.height, y);
        EXPECT_GT(long(l.y + 1) * h / k.height, y);
        EXPECT_LE(l.y - last, 1) << "a shown row skipped at source row " << y;
        last = l.y;
        set(fb, 0, y, 0);
        ASSERT_EQ(lit(reduced.reduce(fb)).count, 0) << "source row " << y << " still shown";
    }
    EXPECT_EQ(last, k.height - 1);
}

const Reduction reductions[] = {
    {"xterm_80_by_24_default_font", 398, 299},
    {"a_pixel_short", 639, 479},
    {"half", 320, 240},
    {"a_quarter", 160, 120},
};

INSTANTIATE_TEST_SUITE_P(Sizes, Reduced, testing::ValuesIn(reductions),
                         [](const auto &info) { return std::string(info.param.what); });

// Where several pixels fall in one shown pixel, a lit one wins over black wherever it is,
// and the last of them (by row, then column) gives the colour.
TEST(Reduced, LitWinsInTheColourOfTheLast)
{
    ReducedScreen reduced(320, 240, w, h);
    Framebuffer fb;
    fb.reset(w, h);
    set(fb, 11, 7, 4); // shown pixel (5, 3)
    EXPECT_EQ(reduced.reduce(fb).at(5, 3), 4);
    set(fb, 10, 7, 2);
    EXPECT_EQ(reduced.reduce(fb).at(5, 3), 4) << "an earlier pixel took the colour";
    set(fb, 10, 6, 14);
    set(fb, 11, 7, 0);
    EXPECT_EQ(reduced.reduce(fb).at(5, 3), 2);
    EXPECT_EQ(lit(reduced.reduce(fb)).count, 1);
}

} // namespace
