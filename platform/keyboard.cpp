#include <chrono>
#include <cstdio>
#include <deque>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/screen.h"
#include "platform/terminal/terminal.h"

namespace {

using Clock = std::chrono::steady_clock;

// kbhit is called once per orbit step, a few nanoseconds apart: the clock is read
// only every so many calls, and the terminal and window only every millisecond.
constexpr int calls_per_clock_read = 1024;
constexpr auto poll_interval = std::chrono::milliseconds(1);
constexpr int window_wait_ms = 10;

int countdown = 1;
bool key_waiting = false;
Clock::time_point next_poll;
std::deque<int> window_keys;

// The slow path of kbhit, kept out of line so the counter alone sits in the drawing
// loop; while a key waits, every call comes here.
[[gnu::noinline]] int poll_keyboard()
{
    if (!key_waiting) {
        countdown = calls_per_clock_read;
        Clock::time_point now = Clock::now();
        if (now < next_poll)
            return 0;
        next_poll = now + poll_interval;
        graphics_service(now, window_keys);
        key_waiting = !window_keys.empty() || terminal_key_waiting(0);
    }
    if (key_waiting)
        countdown = 1;
    return key_waiting;
}

} // namespace

int kbhit()
{
    if (--countdown > 0)
        return 0;
    return poll_keyboard();
}

int getch()
{
    key_waiting = false;
    countdown = 1;
    next_poll = {};
    int key = EOF;
    for (;;) {
        if (!window_keys.empty()) {
            key = window_keys.front();
            window_keys.pop_front();
            break;
        }
        bool window = graphics_open();
        if (!terminal_has_keyboard() && !window)
            break; // no keyboard at all: no key will ever come
        if (terminal_has_keyboard()) {
            if (terminal_key_waiting(window ? window_wait_ms : -1)) {
                key = terminal_read_key();
                break;
            }
            if (!window)
                break; // the terminal will never give one
        } else {
            usleep(window_wait_ms * 1000);
        }
        graphics_service(Clock::now(), window_keys);
    }
    if (!graphics_open())
        terminal_cooked();
    return key;
}
