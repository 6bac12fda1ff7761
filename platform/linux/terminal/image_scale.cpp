// How large the graphics screen is drawn as an image: one rule for every bound on it
// (the text area, the largest image a terminal takes, the largest this program sends).
#include <algorithm>

#include "platform/linux/terminal/image.h"

namespace {

// No image is larger a side, whatever room the terminal reports: wider than a 4K display,
// and its first frame a fraction of a second's work for the program and the terminal
// (a reported 65535 pixels a side would be scale 102, 18 GB of pixels).
constexpr int largest_image = 4096;

constexpr int fitting(int width, int height)
{
    return std::max(0, std::min(width / classic_width, height / classic_height));
}

} // namespace

int image_scale(int width, int height)
{
    return std::min(fitting(width, height), fitting(largest_image, largest_image));
}
