#pragma once

// Tiny graphics screens for the encoders' tests.
#include <string>

#include "platform/linux/terminal/image.h"

inline Framebuffer blank(int w, int h)
{
    Framebuffer fb;
    fb.reset(w, h);
    return fb;
}

// What the encoder sends for fb as its next frame.
inline std::string frame(ImageEncoder &e, const Framebuffer &fb)
{
    std::string out;
    e.frame(fb, out);
    return out;
}
