#pragma once

#include <cstddef>
#include <cstdint>

// The classic VGA screen, 640 x 480 in 16 colours, that the window, the terminal's images
// and the page show, and the codes initgraph writes back for it.
constexpr int classic_width = 640, classic_height = 480;
constexpr int vga_driver = 9, vga_high_mode = 2;

// Where pixel (x, y) lies in a screen's pixels, row after row.
constexpr std::size_t pixel_index(int x, int y, int width)
{
    return std::size_t(y) * std::size_t(width) + std::size_t(x);
}

// The classic 16-colour palette as 0xRRGGBB: colour 0 black, 1 blue, …, 15 white.
constexpr std::uint32_t classic_palette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
