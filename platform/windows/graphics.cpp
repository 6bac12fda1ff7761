// initgraph … closegraph with no screen to show the drawing yet: the classic screen's
// size and codes, its pixels shown nowhere. The drawing runs, and ends, as anywhere,
// where a key can end it: where the console's input is open.
#include <cstdio>

#include "platform/classic_screen.h"
#include "platform/platform.h"
#include "platform/windows/keyboard.h"

namespace {

constexpr int grOk = 0;
constexpr int grNotDetected = -2;

int result = grOk;

} // namespace

void initgraph(int *driver, int *mode, const char *)
{
    fflush(stdout); // every prompt out before the drawing
    if (!console_keys()) {
        result = grNotDetected;
        return;
    }
    *driver = vga_driver;
    *mode = vga_high_mode;
    result = grOk;
}

int graphresult()
{
    int r = result;
    result = grOk;
    return r;
}

int getmaxx() { return classic_width - 1; }
int getmaxy() { return classic_height - 1; }

void putpixel(int, int, int) {}

void closegraph() {}
