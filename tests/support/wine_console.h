#pragma once

#include <string>

namespace support {

// A Windows program under wine shows its text through wine's console, which draws the
// console's screen on the terminal: with the cursor's moves, a space as a move right,
// each line end as "\r\r\n". Its keys are the console's events, read once the console
// reads the terminal; Enter is a carriage return.

// Whether the program under test runs there (POPULATIONSDYNAMIK_CONSOLE=wine).
bool wine_console();

// Started so, the program is the only process on its console, as where a double-click
// starts it on Windows: at its end it shows this line and waits for a key.
constexpr char console_wait_line[] = "[Programmende - weiter mit einer Taste]";

// The terminal's modes set for the console's keys: a carriage return stays one. False
// where they can't be set.
bool keys_for_wine_console(int master);

// The text wine's console drew: its moves right as spaces, its other control sequences
// dropped, its line ends as a terminal's.
std::string console_text(const std::string &drawn);

} // namespace support
