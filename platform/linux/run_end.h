#pragma once

// How a run ends from anywhere in the platform: the terminal put back, and the signals
// that come from outside. The terminal defines them; the window and the floating-point
// settings use them without knowing the terminal.

// Async-signal-safe: puts back what this run changed, modes first, bounded in time.
void terminal_restore_for_exit() noexcept;
// Async-signal-safe: the terminal put back, then the process dies by sig's default.
[[noreturn]] void terminal_die_by(int sig) noexcept;
