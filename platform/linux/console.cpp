#include <cstdio>

#include "platform/platform.h"
#include "platform/startup.h"
#include "platform/linux/terminal/terminal.h"

// Unbuffered, so no text printed before a trap or a signal can be lost.
void unbuffer_output() { setvbuf(stdout, nullptr, _IONBF, 0); }

// Redirected output holds only the program's own texts.
void clrscr() { terminal_clear_text(); }
