#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/platform.h"
#include "platform/classic_screen.h"
#include "platform/web/page.h"

namespace {

constexpr int grOk = 0;

// The classic palette as the canvas stores it: R, G, B, A in memory order.
constexpr std::uint32_t rgba(int i)
{
    std::uint32_t rgb = classic_palette[i];
    return 0xFF000000u | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
}
constexpr std::uint32_t palette[16] = {rgba(0), rgba(1), rgba(2), rgba(3), rgba(4), rgba(5),
                                       rgba(6), rgba(7), rgba(8), rgba(9), rgba(10), rgba(11),
                                       rgba(12), rgba(13), rgba(14), rgba(15)};

int width = 0, height = 0;
std::vector<std::uint32_t> pixels;
std::vector<std::uint8_t> changed_rows; // one flag a row, cleared as a frame takes it

} // namespace

void initgraph(int *driver, int *mode, const char *)
{
    fflush(stdout);
    width = classic_width;
    height = classic_height;
    pixels.assign(static_cast<size_t>(width) * height, palette[0]);
    changed_rows.assign(height, 1);
    page_graphics_open(pixels.data(), changed_rows.data(), width, height);
    *driver = vga_driver;
    *mode = vga_high_mode;
}

int graphresult() { return grOk; }
int getmaxx() { return width - 1; }
int getmaxy() { return height - 1; }

void putpixel(int x, int y, int color)
{
    if (static_cast<unsigned>(x) < static_cast<unsigned>(width) &&
        static_cast<unsigned>(y) < static_cast<unsigned>(height)) {
        std::uint32_t &p = pixels[pixel_index(x, y, width)];
        std::uint32_t c = palette[color & 15];
        // An orbit mostly revisits lit pixels: a load and a compare cost less than a store.
        if (p != c) {
            p = c;
            changed_rows[y] = 1;
        }
    }
}

void closegraph()
{
    page_graphics_close();
    width = height = 0;
    pixels.clear();
    changed_rows.clear();
}
