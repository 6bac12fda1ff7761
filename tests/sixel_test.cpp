// The sixel frames: their exact bytes on tiny screens, and what a sixel decoder makes
// of a run of frames at every scale.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <random>
#include <string>

#include "platform/native/screen.h"
#include "tests/small_screens.h"
#include "tests/support/light.h"

namespace {

TEST(Sixel, FramesOfATinyScreen)
{
    Framebuffer fb = blank(4, 7);
    auto e = sixel_encoder(4, 7, 1);
    light(fb, 1, 2, 1);
    // Everything the first time, black included; colour 1 to the nearest whole percents.
    EXPECT_EQ(frame(*e, fb), "\x1bP0;1;0q\"1;1;4;7#0;2;0;0;0#1;2;0;0;67#0~z~~$#1?C-#0!4@\x1b\\");
    EXPECT_EQ(frame(*e, fb), "");
    // The unchanged first band is a bare new line; the second has the one changed pixel.
    light(fb, 2, 6, 15);
    EXPECT_EQ(frame(*e, fb), "\x1bP0;1;0q\"1;1;4;7#15;2;100;100;100-#15??@\x1b\\");
    // Back to black: painted, not left transparent; nothing after the last changed band.
    light(fb, 1, 2, 0);
    EXPECT_EQ(frame(*e, fb), "\x1bP0;1;0q\"1;1;4;7#0;2;0;0;0#0?C\x1b\\");
    e->forget();
    EXPECT_EQ(frame(*e, fb), "\x1bP0;1;0q\"1;1;4;7#0;2;0;0;0#15;2;100;100;100#0!4~-#0@@?@$#15??@\x1b\\");
}

TEST(Sixel, EachPixelASquareAtDoubleScale)
{
    Framebuffer fb = blank(2, 2);
    auto e = sixel_encoder(2, 2, 2);
    light(fb, 1, 0, 1);
    EXPECT_EQ(frame(*e, fb), "\x1bP0;1;0q\"1;1;4;4#0;2;0;0;0#1;2;0;0;67#0NNKK$#1??BB\x1b\\");
}

TEST(Sixel, RegistersInWholePercents)
{
    Framebuffer fb = blank(16, 1);
    for (int c = 0; c < 16; ++c)
        light(fb, c, 0, c);
    auto e = sixel_encoder(16, 1, 1);
    std::string out = frame(*e, fb);
    EXPECT_NE(out.find("#6;2;67;33;0#"), std::string::npos) << out;   // 0xAA5500
    EXPECT_NE(out.find("#9;2;33;33;100#"), std::string::npos) << out; // 0x5555FF
}

// A decoder as a VT340 reads the frames: registers private to each image, zero bits
// transparent, the image from the top left of a canvas of device pixels.
class Terminal {
public:
    Terminal(int w, int h) : w_(w), h_(h), canvas_(std::size_t(w) * h, -1) {}

    // Applies one frame; false with a reason for anything a terminal wouldn't show as meant.
    bool apply(const std::string &s, std::string &why)
    {
        if (s.empty())
            return true;
        const std::string start = "\x1bP0;1;0q";
        if (s.compare(0, start.size(), start) != 0 || s.size() < start.size() + 2 ||
            s.compare(s.size() - 2, 2, "\x1b\\") != 0)
            return fail(why, "not one sixel image");
        std::map<int, std::array<int, 3>> registers;
        int color = -1, x = 0, band = 0;
        std::size_t i = start.size();
        auto number = [&] {
            int n = 0;
            while (i < s.size() && s[i] >= '0' && s[i] <= '9')
                n = n * 10 + (s[i++] - '0');
            return n;
        };
        auto put = [&](int bits, int count) {
            for (int k = 0; k < count; ++k, ++x)
                for (int b = 0; b < 6; ++b)
                    if (bits >> b & 1) {
                        int y = band * 6 + b;
                        if (x >= w_ || y >= h_)
                            return false;
                        canvas_[std::size_t(y) * w_ + x] = color;
                    }
            return true;
        };
        for (std::size_t end = s.size() - 2; i < end;) {
            char ch = s[i];
            if (ch == '"') {
                ++i;
                int pan = number(), pad = (s[i] == ';' ? (++i, number()) : 0);
                if (pan != pad)
                    return fail(why, "pixels not square");
                while (s[i] == ';' || (s[i] >= '0' && s[i] <= '9'))
                    ++i;
            } else if (ch == '#') {
                ++i;
                int n = number();
                if (s[i] == ';') {
                    ++i;
                    if (number() != 2)
                        return fail(why, "not an RGB register");
                    std::array<int, 3> rgb{};
                    for (int &v : rgb) {
                        if (s[i++] != ';')
                            return fail(why, "short register");
                        v = number();
                    }
                    registers[n] = rgb;
                } else {
                    if (!registers.count(n))
                        return fail(why, "register " + std::to_string(n) + " used before it was defined");
                    color = nearest(registers[n]);
                }
            } else if (ch == '!') {
                ++i;
                int n = number();
                if (color < 0 || !put(s[i++] - '?', n))
                    return fail(why, "repeat outside the image");
            } else if (ch == '$') {
                ++i;
                x = 0;
            } else if (ch == '-') {
                ++i;
                x = 0;
                ++band;
            } else if (ch >= '?' && ch <= '~') {
                ++i;
                if (color < 0 || !put(ch - '?', 1))
                    return fail(why, "sixel outside the image");
            } else {
                return fail(why, "stray byte " + std::to_string(int(ch)));
            }
        }
        return true;
    }

    // -1 where nothing was ever painted
    int at(int x, int y) const { return canvas_[std::size_t(y) * w_ + x]; }

private:
    static bool fail(std::string &why, const std::string &what)
    {
        why = what;
        return false;
    }
    static int nearest(const std::array<int, 3> &rgb)
    {
        int best = 0, best_d = 1 << 30;
        for (int c = 0; c < 16; ++c) {
            int d = 0;
            for (int k = 0; k < 3; ++k) {
                int v = (int(classic_palette[c] >> (16 - 8 * k) & 0xFF) * 100 + 127) / 255 - rgb[std::size_t(k)];
                d += v * v;
            }
            if (d < best_d) {
                best = c;
                best_d = d;
            }
        }
        return best;
    }

    int w_, h_;
    std::vector<int> canvas_;
};

// Sparse changes and whole new screens, frame after frame: after each the terminal
// shows the screen, each pixel a square, whatever the scale and the band boundaries.
TEST(Sixel, DecodedFramesShowTheScreen)
{
    std::mt19937 random(7);
    for (int scale = 1; scale <= 5; ++scale) {
        const int w = 13, h = 11;
        Framebuffer fb = blank(w, h);
        auto e = sixel_encoder(w, h, scale);
        Terminal t(w * scale, h * scale);
        for (int step = 0; step < 40; ++step) {
            int changes = step % 10 == 9 ? w * h : int(random() % 6);
            for (int k = 0; k < changes; ++k)
                light(fb, int(random() % w), int(random() % h), int(random() % 16));
            if (step == 25) { // the terminal lost its picture
                e->forget();
                t = Terminal(w * scale, h * scale);
            }
            std::string why;
            ASSERT_TRUE(t.apply(frame(*e, fb), why)) << why << " at scale " << scale << ", frame " << step;
            for (int y = 0; y < h * scale; ++y)
                for (int x = 0; x < w * scale; ++x)
                    ASSERT_EQ(t.at(x, y), fb.at(x / scale, y / scale))
                        << "device pixel " << x << "," << y << " at scale " << scale << ", frame " << step;
        }
    }
}

} // namespace
