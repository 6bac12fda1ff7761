#pragma once

#include "platform/native/screen.h"

// Sets one pixel of a framebuffer, as putpixel does for the program.
inline void light(Framebuffer &fb, int x, int y, int color) { fb.pixels[pixel_index(x, y, fb.width)] = Pixel(color); }
