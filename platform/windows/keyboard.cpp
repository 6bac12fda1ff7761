// kbhit, kbhit_skippable and getch: keys pressed in the window, and the console's key-down
// events, taken from the console itself (CONIN$), so that the answers may come from a
// file. A key arrives whole: no wait for the rest of one.
#include <chrono>
#include <cstdio>
#include <deque>
#include <windows.h>

#include "platform/kbhit_countdown.h"
#include "platform/native/graphics.h"
#include "platform/platform.h"
#include "platform/windows/keyboard.h"

namespace {

using Clock = std::chrono::steady_clock;

// The window and the console are looked at once a millisecond, at a look of the countdown.
constexpr auto poll_interval = std::chrono::milliseconds(1);
// The most events one look takes away before the next key; the rest wait for the next.
constexpr int events_per_look = 64;

KbhitCountdown countdown;
bool key_waiting = false;
Clock::time_point next_poll;
std::deque<int> window_keys;

HANDLE console_input()
{
    static const HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                            nullptr, OPEN_EXISTING, 0, nullptr);
    return input;
}

// A modifier alone is no key, nor is a key's release.
bool is_key(const INPUT_RECORD &r)
{
    return r.EventType == KEY_EVENT && r.Event.KeyEvent.bKeyDown && !modifier_key(r.Event.KeyEvent.wVirtualKeyCode);
}

// Drops the console's events before its first key, which stays; true when one waits.
bool key_in_console()
{
    HANDLE input = console_input();
    for (int i = 0; i < events_per_look; ++i) {
        INPUT_RECORD r;
        DWORD n = 0;
        if (!PeekConsoleInputW(input, &r, 1, &n) || n == 0)
            return false;
        if (is_key(r))
            return true;
        ReadConsoleInputW(input, &r, 1, &n);
    }
    return false;
}

// The slow path of kbhit is out of line, or the drawing loop's flattening would take
// it in. While a key waits, every call comes here.
[[gnu::noinline]] int poll_keyboard()
{
    if (!key_waiting) {
        countdown.looked();
        Clock::time_point now = Clock::now();
        if (now < next_poll)
            return 0;
        next_poll = now + poll_interval;
        present_frames(now, window_keys);
        key_waiting = !window_keys.empty() || key_in_console();
    }
    if (key_waiting)
        countdown.look_next();
    return key_waiting;
}

} // namespace

bool modifier_key(unsigned virtual_key)
{
    switch (virtual_key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
        return true;
    default:
        return false;
    }
}

bool console_keys()
{
    DWORD mode;
    return GetConsoleMode(console_input(), &mode) != 0;
}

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
// one comes from the console: its character, or 0 for a key without one (as DOS's getch
// gave first).
int getch()
{
    key_waiting = false;
    countdown.look_next();
    next_poll = {};
    if (!window_keys.empty()) {
        int key = window_keys.front();
        window_keys.pop_front();
        return key;
    }
    HANDLE input = console_input();
    while (!key_in_console()) {
        if (WaitForSingleObject(input, INFINITE) != WAIT_OBJECT_0)
            return EOF;
    }
    INPUT_RECORD r;
    DWORD n = 0;
    if (!ReadConsoleInputW(input, &r, 1, &n) || n == 0)
        return EOF;
    return r.Event.KeyEvent.uChar.UnicodeChar;
}
