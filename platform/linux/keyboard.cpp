// kbhit, kbhit_skippable and getch: when to look for a key, and what one key is. The
// terminal itself is read in terminal/input.cpp.
#include <chrono>
#include <cstdio>
#include <deque>

#include "platform/linux/graphics.h"
#include "platform/kbhit_countdown.h"
#include "platform/platform.h"
#include "platform/linux/terminal/terminal.h"

namespace {

using Clock = std::chrono::steady_clock;

// The terminal and the window are looked at once a millisecond, at a look of the countdown.
constexpr auto poll_interval = std::chrono::milliseconds(1);
// The longest control sequence taken as one key (ESC [ parameters … final byte).
constexpr int max_sequence = 32;

constexpr int escape = 0x1b;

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
        key_waiting = !window_keys.empty() || terminal_key_waiting(0);
    }
    if (key_waiting)
        countdown.look_next();
    return key_waiting;
}

// One key press from the terminal, and nothing after it: a byte, a UTF-8 character, or
// an escape sequence (ESC [ through its final byte, ESC O and one more; ESC with any
// other byte is Alt and that key). Its first code is the key.
int take_terminal_key()
{
    int first = terminal_read_byte(0);
    if (first == escape) {
        int second = terminal_read_byte(terminal_key_window_ms);
        if (second == '[') {
            for (int i = 0; i < max_sequence; ++i) {
                int c = terminal_read_byte(terminal_key_window_ms);
                if (c == EOF || (c >= 0x40 && c <= 0x7e))
                    break;
            }
        } else if (second == 'O') {
            terminal_read_byte(terminal_key_window_ms);
        }
    } else if (first >= 0xc0 && first < 0xf8 && terminal_utf8()) {
        int continuation = first >= 0xf0 ? 3 : first >= 0xe0 ? 2 : 1;
        for (int i = 0; i < continuation; ++i)
            terminal_read_byte(terminal_key_window_ms);
    }
    return first;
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

// The drawing has left graphics mode by now: a key that a window took is queued, else
// one comes from the terminal.
int getch()
{
    key_waiting = false;
    countdown.look_next();
    next_poll = {};
    int key = EOF;
    if (!window_keys.empty()) {
        key = window_keys.front();
        window_keys.pop_front();
    } else if (terminal_key_waiting(-1)) {
        key = take_terminal_key();
    }
    terminal_cooked();
    return key;
}
