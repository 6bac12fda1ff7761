#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/screen.h"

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
    // What ends a frame cut short anywhere, so that the terminal takes what follows anew.
    virtual const char *close() const = 0;
};

std::unique_ptr<ImageEncoder> sixel_encoder(int width, int height, int scale);
std::unique_ptr<ImageEncoder> kitty_encoder(int width, int height, int scale);

// What the terminal shows, pixel by pixel, as the encoders track it.
class ShownPixels {
public:
    static constexpr Pixel unknown = Pixel(0xFF); // never sent, or lost since

    ShownPixels(int width, int height) : width_(width), pixels_(std::size_t(width) * height, unknown) {}
    void forget() { std::fill(pixels_.begin(), pixels_.end(), unknown); }
    bool row_changed(const Framebuffer &fb, int y) const
    {
        std::size_t at = std::size_t(y) * width_;
        return std::memcmp(&fb.pixels[at], &pixels_[at], std::size_t(width_)) != 0;
    }
    bool changed(const Framebuffer &fb, int x, int y) const
    {
        std::size_t at = std::size_t(y) * width_ + x;
        return fb.pixels[at] != pixels_[at];
    }
    void take(const Framebuffer &fb) { pixels_ = fb.pixels; }

private:
    int width_;
    std::vector<Pixel> pixels_;
};
