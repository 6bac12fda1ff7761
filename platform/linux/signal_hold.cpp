#include "platform/native/thread_signals.h"

#include "platform/linux/signal_hold.h"

// A thread starts with the signal mask of the thread that starts it.
void start_without_outside_signals(const std::function<void()> &start)
{
    SignalHold hold;
    start();
}
