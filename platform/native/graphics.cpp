#include "platform/native/graphics.h"

#include "platform/platform.h"

namespace {

constexpr int grOk = 0;
constexpr int grNotDetected = -2;

int result = grOk;
Framebuffer fb;
std::unique_ptr<Screen> screen;
std::chrono::steady_clock::time_point next_frame;

} // namespace

Framebuffer &graphics_framebuffer() { return fb; }

void graphics_opened(std::unique_ptr<Screen> opened)
{
    screen = std::move(opened);
    result = screen ? grOk : grNotDetected;
    next_frame = std::chrono::steady_clock::now();
}

void graphics_closed()
{
    screen.reset();
    fb.reset(0, 0);
}

int graphresult()
{
    int r = result;
    result = grOk;
    return r;
}

int getmaxx() { return fb.width - 1; }
int getmaxy() { return fb.height - 1; }

void putpixel(int x, int y, int color)
{
    if (static_cast<unsigned>(x) < static_cast<unsigned>(fb.width) &&
        static_cast<unsigned>(y) < static_cast<unsigned>(fb.height)) {
        Pixel &p = fb.pixels[pixel_index(x, y, fb.width)];
        Pixel c = Pixel(color & 15);
        // An orbit mostly revisits lit pixels. A store whose address comes out of the
        // pixel mapping holds up the drawing loop's next loads (~15 % of its speed);
        // a load and a well-predicted branch don't.
        if (p != c)
            p = c;
    }
}

void present_frames(std::chrono::steady_clock::time_point now, std::deque<int> &keys)
{
    if (!screen)
        return;
    screen->pump(keys);
    if (now >= next_frame) {
        screen->present(fb);
        next_frame = now + screen->frame_interval();
    }
}
