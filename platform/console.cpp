#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/fpu/fault.h"
#include "platform/platform.h"
#include "platform/terminal/terminal.h"

namespace {
// Unbuffered, so no text printed before a trap or a signal can be lost.
__attribute__((constructor)) void unbuffer_output() { setvbuf(stdout, nullptr, _IONBF, 0); }
} // namespace

// Redirected output holds only the program's own texts.
void clrscr() { terminal_clear_text(); }

// Every scanf of the program, by the linker's --wrap (CMakeLists.txt): a number typed
// beyond the range of a double is an overflow, as on x86, where strtod's overflow
// traps inside scanf. A number too small for a double is no fault.
namespace {
int checked_vscanf(const char *format, va_list ap)
{
    va_list args;
    va_copy(args, ap);
    errno = 0;
    int n = vscanf(format, args);
    va_end(args);
    if (n == 1 && std::strcmp(format, "%lf") == 0) {
        double v = *va_arg(ap, double *);
        if (std::isinf(v) && errno == ERANGE)
            fpu_fault(fpu_fault_kind::overflow);
    }
    return n;
}
} // namespace

// glibc's name for scanf in the program's calls.
extern "C" int __wrap___isoc99_scanf(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    int n = checked_vscanf(format, ap);
    va_end(ap);
    return n;
}
