#pragma once

#include <functional>

// Signals from outside the process go to the program's own thread, where their handlers
// put the terminal back: a thread that start() starts takes none of them. Each native
// platform defines this (platform/linux/signal_hold.cpp).
void start_without_outside_signals(const std::function<void()> &start);
