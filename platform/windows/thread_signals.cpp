#include "platform/native/thread_signals.h"

// No signal comes from outside on Windows: Ctrl-C's handler runs on a thread of its own.
void start_without_outside_signals(const std::function<void()> &start) { start(); }
