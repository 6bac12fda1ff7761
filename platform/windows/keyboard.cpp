// The console's keys for the native keyboard (native/keyboard.h): its key-down events,
// taken from the console itself (CONIN$), so that the answers may come from a file. A key
// arrives whole: no wait for the rest of one.
#include <cstdio>
#include <windows.h>

#include "platform/native/keyboard.h"
#include "platform/windows/keyboard.h"

namespace {

// The most events one look takes away before the next key; the rest wait for the next.
constexpr int events_per_look = 64;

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

bool own_key_waiting() { return key_in_console(); }

// Its character, or 0 for a key without one (as DOS's getch gave first).
int take_own_key(bool window_key_taken)
{
    if (window_key_taken)
        return EOF;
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
