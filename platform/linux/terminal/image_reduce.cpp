// The graphics screen reduced to fewer pixels, for a terminal whose text area is too
// small for it, with every lit pixel kept.
#include "platform/linux/terminal/image.h"

namespace {

// Where each of n shown cells begins among size source cells (n + 1 entries, the last size).
std::vector<int> bounds(int n, int size)
{
    std::vector<int> b(std::size_t(n) + 1);
    for (int i = 0; i <= n; ++i)
        b[std::size_t(i)] = int(long(i) * size / n);
    return b;
}

} // namespace

ReducedScreen::ReducedScreen(int width, int height, int source_width, int source_height)
    : columns_(bounds(width, source_width)), rows_(bounds(height, source_height)),
      row_of_(std::size_t(source_height)), dirty_(std::size_t(height), false), seen_(source_width, source_height)
{
    for (int r = 0; r < height; ++r)
        std::fill(row_of_.begin() + rows_[std::size_t(r)], row_of_.begin() + rows_[std::size_t(r) + 1], r);
    reduced_.reset(width, height);
}

const Framebuffer &ReducedScreen::reduce(const Framebuffer &fb)
{
    for (int y = 0; y < fb.height; ++y)
        if (seen_.row_changed(fb, y))
            dirty_[std::size_t(row_of_[std::size_t(y)])] = true;
    for (int r = 0; r < reduced_.height; ++r)
        if (dirty_[std::size_t(r)]) {
            dirty_[std::size_t(r)] = false;
            reduce_row(fb, r);
        }
    seen_.take(fb);
    return reduced_;
}

void ReducedScreen::reduce_row(const Framebuffer &fb, int r)
{
    Pixel *shown = &reduced_.pixels[pixel_index(0, r, reduced_.width)];
    std::fill_n(shown, reduced_.width, Pixel{0});
    for (int y = rows_[std::size_t(r)]; y < rows_[std::size_t(r) + 1]; ++y)
        for (int c = 0; c < reduced_.width; ++c)
            for (int x = columns_[std::size_t(c)]; x < columns_[std::size_t(c) + 1]; ++x)
                if (Pixel p = fb.pixels[pixel_index(x, y, fb.width)]; p != Pixel{0})
                    shown[c] = p;
}
