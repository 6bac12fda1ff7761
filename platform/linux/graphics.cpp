#include <cstdio>

#include "platform/linux/fpu/faults.h"
#include "platform/native/graphics.h"
#include "platform/platform.h"
#include "platform/linux/terminal/terminal.h"

namespace {

// The code written back to driver and mode for the terminal's character cells; the window
// and the terminal's images are the classic VGA screen.
constexpr int terminal_driver = 17, terminal_mode = 0;

} // namespace

void initgraph(int *driver, int *mode, const char *)
{
    fpu_raise_pending(); // where nothing trapped the window's range
    fflush(stdout); // no prompt may land on the graphics screen
    Framebuffer &fb = graphics_framebuffer();
    std::unique_ptr<Screen> screen;
    if ((screen = open_window(fb)) || (screen = open_image_terminal(fb))) {
        *driver = vga_driver;
        *mode = vga_high_mode;
    } else if ((screen = open_terminal(fb))) {
        *driver = terminal_driver;
        *mode = terminal_mode;
    }
    graphics_opened(std::move(screen));
}

void closegraph()
{
    graphics_closed();
    terminal_text_mode();
}
