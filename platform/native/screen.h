#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "platform/classic_screen.h"

// A pixel's colour number. A type of its own, not a byte: a byte's store may alias
// anything, so after each pixel the drawing loop would load the model's parameters again.
enum class Pixel : std::uint8_t {};

// The graphics screen in memory, one colour number per pixel: putpixel writes only
// here, and a backend shows it at its own pace.
struct Framebuffer {
    int width = 0;
    int height = 0;
    std::vector<Pixel> pixels;

    void reset(int w, int h)
    {
        width = w;
        height = h;
        pixels.assign(std::size_t(w) * std::size_t(h), Pixel{0});
    }
    std::uint8_t at(int x, int y) const { return std::uint8_t(pixels[pixel_index(x, y, width)]); }
};

// What a backend's screen shows, pixel by pixel, so that a frame sends only what changed.
class ShownPixels {
public:
    static constexpr Pixel unknown = Pixel(0xFF); // never sent, or lost since

    ShownPixels(int width, int height, Pixel shown = unknown)
        : width_(width), pixels_(std::size_t(width) * std::size_t(height), shown)
    {
    }
    void forget() { std::fill(pixels_.begin(), pixels_.end(), unknown); }
    bool row_changed(const Framebuffer &fb, int y) const
    {
        std::size_t at = pixel_index(0, y, width_);
        return std::memcmp(&fb.pixels[at], &pixels_[at], std::size_t(width_)) != 0;
    }
    bool changed(const Framebuffer &fb, int x, int y) const
    {
        std::size_t at = pixel_index(x, y, width_);
        return fb.pixels[at] != pixels_[at];
    }
    // The first and last column where row y changed; false where nothing did.
    bool changed_span(const Framebuffer &fb, int y, int &first, int &last) const
    {
        if (!row_changed(fb, y))
            return false;
        for (first = 0; !changed(fb, first, y);)
            ++first;
        for (last = width_ - 1; !changed(fb, last, y);)
            --last;
        return true;
    }
    // Columns first to last of row y now shown as fb has them.
    void take_span(const Framebuffer &fb, int y, int first, int last)
    {
        std::size_t at = pixel_index(first, y, width_);
        std::memcpy(&pixels_[at], &fb.pixels[at], std::size_t(last - first + 1));
    }
    void take(const Framebuffer &fb) { pixels_ = fb.pixels; }

private:
    int width_;
    std::vector<Pixel> pixels_;
};

// A backend: a desktop window or the terminal's character cells.
class Screen {
public:
    virtual ~Screen() = default;
    // Shows what changed in fb since the last frame.
    virtual void present(const Framebuffer &fb) = 0;
    // Handles the backend's own events; keys pressed in it are appended to keys.
    virtual void pump(std::deque<int> &keys) = 0;
    virtual std::chrono::nanoseconds frame_interval() const = 0;
};

// Each gives nullptr where its kind of screen can't be opened; on success fb is sized and blank.
std::unique_ptr<Screen> open_window(Framebuffer &fb);
std::unique_ptr<Screen> open_terminal(Framebuffer &fb);
// The 640 x 480 screen as pixels in a terminal that shows images.
std::unique_ptr<Screen> open_image_terminal(Framebuffer &fb);
