// How large the graphics screen is drawn as an image: one rule for every bound on it
// (the text area, the largest image a terminal takes, the largest this program sends).
#include <algorithm>

#include "platform/linux/terminal/image.h"

namespace {

// No image is larger a side, whatever room the terminal reports: wider than a 4K display,
// and its first frame a fraction of a second's work for the program and the terminal
// (a reported 65535 pixels a side would be scale 102, 18 GB of pixels).
constexpr int largest_image = 4096;
// Smaller than this a side, the orbit is better seen in the terminal's character cells.
constexpr int smallest_reduction = 4;

constexpr int fitting(int width, int height)
{
    return std::max(0, std::min(width / classic_width, height / classic_height));
}

} // namespace

int image_scale(int width, int height)
{
    return std::min(fitting(width, height), fitting(largest_image, largest_image));
}

ImageSize image_size(int width, int height)
{
    if (int scale = image_scale(width, height))
        return {classic_width, classic_height, scale};
    // The screen's shape kept: the side with less room sets the other.
    int w = std::min(width, int(long(height) * classic_width / classic_height));
    int h = std::min(height, int(long(width) * classic_height / classic_width));
    if (w < classic_width / smallest_reduction || h < classic_height / smallest_reduction)
        return {};
    return {w, h, 1};
}
