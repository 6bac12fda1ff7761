#include <cstdarg>
#include <cstdio>

#include "platform/entry.h"
#include "platform/platform.h"
#include "platform/web/page.h"

namespace {
// Unbuffered: a prompt must be on the screen before the read waits for its line.
__attribute__((constructor)) void unbuffer_output() { setvbuf(stdout, nullptr, _IONBF, 0); }
} // namespace

void clrscr() { page_clear_text(); }

// Every scanf of the program reaches the checked entry (web.cmake): musl's name for it.
extern "C" int __wrap_scanf(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    int n = checked_vscanf(format, ap);
    va_end(ap);
    return n;
}
