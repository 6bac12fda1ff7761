#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A square PNG of one bit per pixel: colour on (0xRRGGBB) where lit, row by row, else off.
// Its pixels are stored uncompressed, so the same picture gives the same bytes anywhere.
std::string two_colour_png(const std::vector<bool> &lit, int size, std::uint32_t off, std::uint32_t on);
