// initgraph and closegraph: the classic screen in a window of its own, or, where no
// desktop has one, shown nowhere: the drawing then runs, and ends, as anywhere, where a
// key can end it, where the console's input is open.
#include <cstdio>

#include "platform/native/graphics.h"
#include "platform/platform.h"
#include "platform/windows/keyboard.h"

namespace {

// The classic screen that nothing shows.
class UnseenScreen final : public Screen {
public:
    void present(const Framebuffer &) override {}
    void pump(std::deque<int> &) override {}
    std::chrono::nanoseconds frame_interval() const override { return std::chrono::hours(1); }
};

std::unique_ptr<Screen> open_unseen(Framebuffer &fb)
{
    if (!console_keys())
        return nullptr;
    fb.reset(classic_width, classic_height);
    return std::make_unique<UnseenScreen>();
}

} // namespace

void initgraph(int *driver, int *mode, const char *)
{
    fflush(stdout); // every prompt out before the drawing
    Framebuffer &fb = graphics_framebuffer();
    std::unique_ptr<Screen> screen;
    if ((screen = open_window(fb)) || (screen = open_unseen(fb))) {
        *driver = vga_driver;
        *mode = vga_high_mode;
    }
    graphics_opened(std::move(screen));
}

void closegraph() { graphics_closed(); }
