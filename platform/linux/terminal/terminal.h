#pragma once

#include <cstddef>

struct TerminalAnswers;

// The terminal the program runs on, and every change it makes to it. Whatever ends the
// run, the modes, cursor, line wrap and main screen come back, but only while the
// terminal is still this run's: a run that is not in the foreground of its controlling
// terminal never changes it, and waits for the foreground before it draws.

// A graphics screen can be drawn: a terminal that addresses the cursor (TERM set, not
// "dumb") and whose keys the program can read.
bool terminal_can_draw();
// Its text area: in character cells, and in pixels as the terminal reports it (0 x 0
// where it doesn't).
struct TextArea {
    int cols = 0, rows = 0;
    int width = 0, height = 0;
};
bool terminal_text_area(TextArea &area);

// Asks the terminal what it can show, where that is safe: in the foreground, raw mode
// on, keyboard and screen the same terminal. Writes the queries, then reads the answers
// until the device attributes come or timeout_ms has passed. What the user typed
// meanwhile goes, in order, before the keys that follow; answers that come later are
// dropped, never taken as keys. False where it can't ask.
bool terminal_ask(const char *queries, size_t size, long timeout_ms, TerminalAnswers &answers);

// Text in the user's character set (LC_CTYPE): UTF-8, or an 8-bit set without braille.
bool terminal_utf8();

// The codes of one key press reach the program together; a later one is the next key.
constexpr int terminal_key_window_ms = 20;

// Keys. True when one is waiting, after at most timeout_ms (-1: until one comes or no
// key ever can). Reads the terminal only while the run is in the foreground; a terminal
// that went away ends the run as SIGHUP does.
bool terminal_key_waiting(int timeout_ms);
// Takes one key press whole (platform/linux/terminal/key_reader.h says what one is),
// waiting for each code after the first at most terminal_key_window_ms. Returns its
// first code, the key; EOF when none came.
int terminal_take_key();
// Keys back to lines and echo.
void terminal_cooked();

// What a screen adds on entering graphics mode (after the alternate screen, every time
// it is entered) and on leaving it (before the main screen, however the run ends);
// static strings, or nullptr. Cleared on leaving.
void terminal_graphics_sequences(const char *enter, const char *leave);
// Alternate screen, cursor hidden, no line wrap, once the run is in the foreground;
// false when it never can be (an orphaned background run, a terminal gone). What the
// terminal does not take of it goes out before anything else is written.
bool terminal_enter_graphics();
// Back to the main screen with modes, cursor and wrap as before; then the text screen
// (standard output) blank with the cursor top left, where it is this terminal. An answer
// to the queries still owed is read first, a while, so that the shell never gets it.
void terminal_text_mode();
// The text screen blank, cursor top left, where standard output is a terminal that
// addresses the cursor and is this run's to change.
void terminal_clear_text();

// Standard output on a terminal watched for a line left open, which is ended when the
// run ends (exit); once, after its character set is settled. The text screen cleared
// leaves none open.
void terminal_watch_line_end();
void terminal_at_line_start();

// Writes one frame, waiting at most about 100 ms for a terminal that doesn't read;
// false when not all of it went out (the next frame then draws everything). A frame cut
// short inside a sequence is ended with close (a static string, or nullptr) before
// anything else is written.
bool terminal_write(const char *data, size_t size, const char *close = nullptr);
// Before each frame: where the run lost the terminal to another job, waits until it is
// back. True once after the terminal's contents became unknown (resumed, a frame cut
// short): the frame then draws everything.
bool terminal_prepare_frame();

// How a run ends, put back and by signals, is in platform/linux/run_end.h.
