#include <cstdio>

#include "platform/platform.h"
#include "platform/terminal/terminal.h"

namespace {
// Unbuffered, so no text printed before a trap or a signal can be lost.
__attribute__((constructor)) void unbuffer_output() { setvbuf(stdout, nullptr, _IONBF, 0); }
} // namespace

// Redirected output holds only the program's own texts.
void clrscr() { terminal_clear_text(); }
