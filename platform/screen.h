#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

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
        pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), Pixel{0});
    }
    std::uint8_t at(int x, int y) const { return std::uint8_t(pixels[static_cast<size_t>(y) * width + x]); }
    void set(int x, int y, int color) { pixels[static_cast<size_t>(y) * width + x] = Pixel(color); }
};

// The classic 16-colour palette as 0xRRGGBB: colour 0 black, 1 blue, …, 15 white.
constexpr std::uint32_t classic_palette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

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
