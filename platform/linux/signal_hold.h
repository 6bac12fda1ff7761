#pragma once

#include <csignal>

// Every signal that comes from outside the process: all but the faults a thread's own
// instruction raises, which blocking would not stop (the kernel kills the process
// instead, with the terminal as it was).
inline sigset_t outside_signals() noexcept
{
    const int own_faults[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS};
    sigset_t outside;
    sigfillset(&outside);
    for (int sig : own_faults)
        sigdelset(&outside, sig);
    return outside;
}

// Holds every signal that can arrive from outside while it lives: while the terminal's
// state changes or something goes out to it (the terminal's bounded waits keep that
// short), and while a thread starts, which inherits the mask.
class SignalHold {
public:
    SignalHold() noexcept
    {
        sigset_t outside = outside_signals();
        pthread_sigmask(SIG_BLOCK, &outside, &old_);
    }
    ~SignalHold() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    SignalHold(const SignalHold &) = delete;
    SignalHold &operator=(const SignalHold &) = delete;

private:
    sigset_t old_;
};
