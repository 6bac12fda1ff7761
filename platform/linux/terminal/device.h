#pragma once

#include <cstddef>
#include <sys/types.h>

// The terminal as a device: which descriptors, whose it is now, and writes that wait
// for it only so long. Everything marked async-signal-safe may run in a handler.

// The keyboard: standard input when it is a terminal, else the controlling terminal,
// else (no controlling terminal) the terminal standard output is on, opened for
// reading; -1 without one. Keys and screen belong together.
int device_keyboard_fd();
// Where the graphics screen is drawn: standard output when it is a terminal, else the
// keyboard's terminal; -1 without one.
int device_screen_fd();
// A terminal that goes away (hang-up) no longer gives keys.
void device_drop_keyboard();
// The terminal device behind fd, with /dev/tty standing for the controlling terminal; 0
// where there is none.
dev_t device_number(int fd);

// TERM names a terminal that can address the cursor.
bool device_addresses_cursor();

enum class Foreground { ours, another_job, gone };
// Async-signal-safe. The controlling terminal is the run's while its process group is
// the foreground one; a terminal that is not the controlling one has no foreground.
Foreground device_foreground(int fd) noexcept;
bool device_ours(int fd) noexcept;
// Waits, as a background job does (stopped by SIGTTOU, or polling where that is
// ignored), until the terminal is the run's; false where it never will be: an
// orphaned process group, a terminal gone, the run ending.
bool device_wait_foreground(int fd);

enum class Written { all, cut, gone };
// Async-signal-safe: writes to the screen through a descriptor of the program's own
// that never blocks, waiting at most wait_ms for a terminal that doesn't read. How many
// bytes went out goes to sent, where one is given.
Written device_write(const char *data, size_t size, long wait_ms, size_t *sent = nullptr) noexcept;

// Async-signal-safe.
long device_now_ms() noexcept;
void device_sleep_ms(long ms) noexcept;
