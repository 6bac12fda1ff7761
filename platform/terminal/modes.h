#pragma once

// What the terminal's keys (input.cpp) need of its modes and its screen (terminal.cpp).
#include <csignal>

#include "platform/run_end.h"

// How long the terminal may keep a frame, or the queries, waiting before the rest is dropped.
constexpr long frame_wait_ms = 100;

// Holds every signal that can arrive from outside while the terminal's state changes or
// something goes out to it; the terminal's bounded waits keep that short.
class SignalHold {
public:
    SignalHold() noexcept
    {
        sigset_t outside = terminal_outside_signals();
        pthread_sigmask(SIG_BLOCK, &outside, &old_);
    }
    ~SignalHold() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    SignalHold(const SignalHold &) = delete;
    SignalHold &operator=(const SignalHold &) = delete;

private:
    sigset_t old_;
};

// Single keys, where the keyboard is still the run's once signals are held: a stop and a
// continue in the background since the caller looked make it the shell's.
bool terminal_take_keyboard();
// The terminal went away: the run ends as a hang-up ends it. Only a run told to outlive
// hang-ups (nohup) that draws elsewhere goes on, without the terminal's keys.
void terminal_gone();
