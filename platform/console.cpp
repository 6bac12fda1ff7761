#include <cstdio>
#include <unistd.h>

#include "platform/platform.h"

namespace {
// Unbuffered, so no text printed before a trap or a signal can be lost.
__attribute__((constructor)) void unbuffer_output() { setvbuf(stdout, nullptr, _IONBF, 0); }
} // namespace

void clrscr()
{
    // Redirected output holds only the program's own texts.
    if (isatty(STDOUT_FILENO))
        fputs("\x1b[H\x1b[2J", stdout);
}
