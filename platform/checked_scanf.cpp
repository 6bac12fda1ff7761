// The program's number entry: every scanf of the program reaches this one by the
// linker's --wrap. A number typed beyond the range of a double is an overflow, as on
// x86, where strtod's overflow traps inside scanf. A number too small for a double is no
// fault.
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "extended/fault.h"

// The C library's name for scanf in the program's calls: glibc's headers make it
// __isoc99_scanf; musl (emscripten) keeps scanf.
#ifdef __GLIBC__
#define CHECKED_SCANF __wrap___isoc99_scanf
#else
#define CHECKED_SCANF __wrap_scanf
#endif

extern "C" int CHECKED_SCANF(const char *format, ...)
{
    va_list ap, args;
    va_start(ap, format);
    va_copy(args, ap);
    errno = 0;
    int n = vscanf(format, args);
    va_end(args);
    if (n == 1 && std::strcmp(format, "%lf") == 0) {
        double v = *va_arg(ap, double *);
        if (std::isinf(v) && errno == ERANGE)
            fpu_fault(fpu_fault_kind::overflow);
    }
    va_end(ap);
    return n;
}
