#include <cstdarg>
#include <cstdio>

#include "platform/entry.h"
#include "platform/platform.h"
#include "platform/terminal/terminal.h"

namespace {
// Unbuffered, so no text printed before a trap or a signal can be lost.
__attribute__((constructor)) void unbuffer_output() { setvbuf(stdout, nullptr, _IONBF, 0); }
} // namespace

// Redirected output holds only the program's own texts.
void clrscr() { terminal_clear_text(); }

// Every scanf of the program reaches the checked entry (CMakeLists.txt): glibc's name for it.
extern "C" int __wrap___isoc99_scanf(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    int n = checked_vscanf(format, ap);
    va_end(ap);
    return n;
}
