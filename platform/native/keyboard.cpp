// kbhit, kbhit_skippable and getch: when to look for a key, in the window and in the
// platform's own input (keyboard.h).
#include "platform/native/keyboard.h"

#include <chrono>
#include <cstdio>
#include <deque>

#include "platform/kbhit_countdown.h"
#include "platform/native/graphics.h"
#include "platform/platform.h"

namespace {

using Clock = std::chrono::steady_clock;

// The window and the platform's own input are looked at once a millisecond, at a look of
// the countdown.
constexpr auto poll_interval = std::chrono::milliseconds(1);
KbhitCountdown countdown;
bool key_waiting = false;
Clock::time_point next_poll;
std::deque<int> window_keys;

// The slow path of kbhit is out of line, or the drawing loop's flattening would take
// the screens in. While a key waits, every call comes here.
[[gnu::noinline]] int poll_keyboard()
{
    if (!key_waiting) {
        countdown.looked();
        Clock::time_point now = Clock::now();
        if (now < next_poll)
            return 0;
        next_poll = now + poll_interval;
        present_frames(now, window_keys);
        key_waiting = !window_keys.empty() || own_key_waiting();
    }
    if (key_waiting)
        countdown.look_next();
    return key_waiting;
}

} // namespace

// The drawing loop asks kbhit_skippable after each answer of 0, so each of its calls
// comes to the poll; a caller asking at every step gets the same answers.
int kbhit()
{
    if (!countdown.due())
        return 0;
    return poll_keyboard();
}

int kbhit_skippable() { return countdown.skippable(); }

// The drawing has left graphics mode by now: a key that the window took is queued, else
// one comes from the platform's own input.
int getch()
{
    key_waiting = false;
    countdown.look_next();
    next_poll = {};
    bool window_key = !window_keys.empty();
    int key = EOF;
    if (window_key) {
        key = window_keys.front();
        window_keys.pop_front();
    }
    int own = take_own_key(window_key);
    return window_key ? key : own;
}
