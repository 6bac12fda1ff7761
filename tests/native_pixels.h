#pragma once

#include <cstdint>
#include <vector>

#include "tests/orbit_input.h"

constexpr int native_width = 640, native_height = 480;

// The picture the program's drawing loop makes of an orbit on a 640 x 480 screen, as
// colour numbers row by row: orbit() on the recording platform, fed the model's images
// until they repeat, so the picture is complete. Empty for an orbit that doesn't repeat
// within a few million steps, and for one that escapes, unless escaping: then what is
// drawn before "Überlauf!". With steps given, the picture of that many steps, whether
// the orbit repeats or not (an escape before them, as escaping says).
std::vector<std::uint8_t> native_pixels(const OrbitInput &o, bool escaping = false, long steps = 0);

// The palette colour nearest to 0xRRGGBB, as a screenshot is read back.
int nearest_palette_color(std::uint32_t rgb);
