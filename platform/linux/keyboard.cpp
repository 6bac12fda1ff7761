// The terminal's keys for the native keyboard (native/keyboard.h); they come whole from
// terminal/input.cpp.
#include <cstdio>

#include "platform/native/keyboard.h"
#include "platform/linux/terminal/terminal.h"

bool own_key_waiting() { return terminal_key_waiting(0); }

int take_own_key(bool window_key_taken)
{
    int key = EOF;
    if (!window_key_taken && terminal_key_waiting(-1))
        key = terminal_take_key();
    terminal_cooked();
    return key;
}
