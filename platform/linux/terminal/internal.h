#pragma once

// What the terminal's keys (input.cpp) and its modes and screen (terminal.cpp) need of
// each other.
#include "platform/linux/signal_hold.h"

// How long the terminal may keep a frame, or the queries, waiting before the rest is dropped.
constexpr long frame_wait_ms = 100;

// Sends first what writes cut short still owe the screen (the rest of the graphics
// screen's set-up, the end of a cut frame), waiting at most wait_ms for each; false
// while some of it is still owed. Whatever else goes to the screen goes after it, or
// it would land inside a sequence left open. Async-signal-safe.
bool terminal_send_owed(long wait_ms) noexcept;

// Single keys, where the keyboard is still the run's once signals are held: a stop and a
// continue in the background since the caller looked make it the shell's.
bool terminal_take_keyboard();
// The terminal went away: the run ends as a hang-up ends it. Only a run told to outlive
// hang-ups (nohup) that draws elsewhere goes on, without the terminal's keys.
void terminal_gone();
// In raw mode, before the modes are put back: an answer still owed would come after
// them, echoed and then read by the shell. Reads until it has come, or nothing has come
// for as long as a reply may pause; keys read meanwhile go before the ones after them.
// Returns at once where nothing is owed.
void terminal_drain_answers();
