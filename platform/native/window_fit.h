#pragma once

#include <algorithm>

#include "platform/classic_screen.h"

// The desktop windows open at the largest whole scale at which they take at most this
// share of the display's usable area.
constexpr int window_share_percent = 80;

inline int window_scale(int usable_width, int usable_height)
{
    int s = std::min(usable_width * window_share_percent / (100 * classic_width),
                     usable_height * window_share_percent / (100 * classic_height));
    return std::max(s, 1);
}

// Where the picture sits in a window's drawing area of a size, which the user or a
// window manager may have chosen: at the largest whole scale that fits, centred.
struct WindowFit {
    int scale, left, top;
};

inline WindowFit window_fit(int area_width, int area_height, int width, int height)
{
    int s = std::max(1, std::min(area_width / width, area_height / height));
    return {s, std::max(0, (area_width - width * s) / 2), std::max(0, (area_height - height * s) / 2)};
}
