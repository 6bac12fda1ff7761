#include <emscripten.h>

#include "platform/platform.h"
#include "platform/web/page.h"

namespace {

// Every orbit step counts as one kbhit call, made or answered for by kbhit_skippable:
// the clock (a microsecond a read) and the page are asked only every so many calls,
// and the worker gets its turn once a slice of drawing is done. A turn costs the
// drawing some 0.6 ms; a slice a little shorter than the display's frames still
// answers each of the page's requests for one in time.
constexpr int calls_per_check = 4096;
constexpr double slice_ms = 12;

int countdown = 1;
double slice_end = 0;

// Out of line, so that the counter alone inlines where a caller asks at every step;
// the drawing loop asks kbhit_skippable after each 0, so its calls all come here.
[[gnu::noinline]] int check_page()
{
    countdown = calls_per_check;
    if (!page_keys_waiting()) {
        if (emscripten_get_now() < slice_end)
            return 0;
        page_yield();
        slice_end = emscripten_get_now() + slice_ms;
        if (!page_keys_waiting())
            return 0;
    }
    countdown = 1;
    return 1;
}

} // namespace

int kbhit()
{
    if (--countdown > 0)
        return 0;
    return check_page();
}

int kbhit_skippable()
{
    int n = countdown - 1;
    countdown = 1;
    return n;
}

int getch()
{
    countdown = 1;
    return page_take_key();
}
