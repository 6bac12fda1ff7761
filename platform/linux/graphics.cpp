#include <cstdio>

#include "platform/linux/fpu/faults.h"
#include "platform/linux/graphics.h"
#include "platform/platform.h"
#include "platform/native/screen.h"
#include "platform/linux/terminal/terminal.h"

namespace {

constexpr int grOk = 0;
constexpr int grNotDetected = -2;
// The code written back to driver and mode for the terminal's character cells; the window
// and the terminal's images are the classic VGA screen.
constexpr int terminal_driver = 17, terminal_mode = 0;

int result = grOk;
Framebuffer fb;
std::unique_ptr<Screen> screen;
std::chrono::steady_clock::time_point next_frame;

} // namespace

void initgraph(int *driver, int *mode, const char *)
{
    fpu_raise_pending(); // where nothing trapped the window's range
    fflush(stdout); // no prompt may land on the graphics screen
    if ((screen = open_window(fb)) || (screen = open_image_terminal(fb))) {
        *driver = vga_driver;
        *mode = vga_high_mode;
    } else if ((screen = open_terminal(fb))) {
        *driver = terminal_driver;
        *mode = terminal_mode;
    } else {
        result = grNotDetected;
        return;
    }
    result = grOk;
    next_frame = std::chrono::steady_clock::now();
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

void closegraph()
{
    screen.reset();
    fb.reset(0, 0);
    terminal_text_mode();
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
