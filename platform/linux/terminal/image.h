#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/native/screen.h"

// The screen painted black, where an image screen starts and where it starts again (a
// resize, a resume): a terminal's own background may be white.
constexpr char paint_black[] = "\x1b[40m\x1b[2J";

// Two texts joined into one at compile time: a static sequence that begins with another.
template <std::size_t N, std::size_t M> struct Joined {
    char text[N + M - 1] = {};
    constexpr Joined(const char (&first)[N], const char (&then)[M])
    {
        for (std::size_t i = 0; i + 1 < N; ++i)
            text[i] = first[i];
        for (std::size_t i = 0; i < M; ++i)
            text[N - 1 + i] = then[i];
    }
};

// The graphics screen as one image in the terminal, at the top left, each pixel a
// scale x scale square: what a frame sends in one of the terminals' image protocols.
class ImageEncoder {
public:
    virtual ~ImageEncoder() = default;
    // Appends what shows the pixels of fb that changed since the last frame; nothing
    // when none did.
    virtual void frame(const Framebuffer &fb, std::string &out) = 0;
    // The terminal's picture is lost (cleared, resized, resumed): the next frame sends all of it.
    virtual void forget() = 0;
    // What the terminal is set to for these images each time graphics mode is entered
    // (the screen painted black first: a terminal's own background may be white), and
    // what removes every image and undoes that, before graphics mode is left.
    virtual const char *enter() const = 0;
    virtual const char *leave() const = 0;
    // What ends a frame cut short anywhere, so that the terminal takes what follows anew;
    // it begins with ST, whose ESC is left out where the cut came right after one.
    virtual const char *close() const = 0;
};

// The largest whole scale at which the screen fits width x height device pixels, up to
// the program's bound on every image; 0 where not even 1 fits.
int image_scale(int width, int height);

// How the screen is drawn in width x height device pixels: each pixel a scale x scale
// square where it fits whole; else reduced to the largest size of its shape that fits
// (scale 1), down to a quarter a side; else not at all (scale 0).
struct ImageSize {
    int width = 0, height = 0, scale = 0;
};
ImageSize image_size(int width, int height);

// The screen on fewer pixels than it has. A plain down-scaling would drop single pixels,
// and an orbit is single pixels: a shown pixel is lit wherever any pixel it covers is
// lit, in the colour of the last of them. Only the rows that cover changed rows are
// made again.
class ReducedScreen {
public:
    ReducedScreen(int width, int height, int source_width, int source_height);
    // The reduced picture of fb.
    const Framebuffer &reduce(const Framebuffer &fb);

private:
    void reduce_row(const Framebuffer &fb, int r);

    std::vector<int> columns_, rows_; // where each shown column and row begins in the source, and its end
    std::vector<int> row_of_;         // the shown row each source row falls in
    std::vector<bool> dirty_;
    ShownPixels seen_; // the source as last reduced
    Framebuffer reduced_;
};

std::unique_ptr<ImageEncoder> sixel_encoder(int width, int height, int scale);
std::unique_ptr<ImageEncoder> kitty_encoder(int width, int height, int scale);
