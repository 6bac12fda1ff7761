#include <emscripten.h>

#include "platform/kbhit_countdown.h"
#include "platform/platform.h"
#include "platform/web/page.h"

namespace {

// At a look of the countdown the page is asked for keys, and once a slice of drawing is
// done the worker gets its turn. A turn costs the drawing some 0.6 ms; a slice a little
// shorter than the display's frames still answers each of the page's requests for one
// in time.
constexpr double slice_ms = 12;

KbhitCountdown countdown;
double slice_end = 0;

// Out of line, so that the counter alone inlines where a caller asks at every step;
// the drawing loop asks kbhit_skippable after each 0, so its calls all come here.
[[gnu::noinline]] int check_page()
{
    countdown.looked();
    if (!page_keys_waiting()) {
        if (emscripten_get_now() < slice_end)
            return 0;
        page_yield();
        slice_end = emscripten_get_now() + slice_ms;
        if (!page_keys_waiting())
            return 0;
    }
    countdown.look_next();
    return 1;
}

} // namespace

int kbhit()
{
    if (!countdown.due())
        return 0;
    return check_page();
}

int kbhit_skippable() { return countdown.skippable(); }

int getch()
{
    countdown.look_next();
    return page_take_key();
}
