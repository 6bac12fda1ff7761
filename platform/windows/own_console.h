#pragma once

// Where the program is the only one on its console, and reads and writes it, the console
// stays open at the end until a key is pressed (own_console.cpp).
void keep_own_console_open();
