// The program's number entry: every scanf of the program reaches this one by the
// linker's --wrap. A number typed beyond the range of a double is an overflow, as on
// x86, where strtod's overflow traps inside scanf. A number too small for a double is no
// fault.
#include <cerrno>
#include <cfenv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "extended/fault.h"

#ifdef __MINGW32__
// MinGW's scanf is an inline function over __mingw_vfscanf, the name the calls reach.
// Its conversion sets no ERANGE, and the overflow it raises on the x87 would trap only
// at a later prompt: the overflow flag decides, raised with the traps masked.
extern "C" int __real___mingw_vfscanf(FILE *in, const char *format, va_list args);
extern "C" int __wrap___mingw_vfscanf(FILE *in, const char *format, va_list ap)
{
    fenv_t run;
    feholdexcept(&run);
    va_list args;
    va_copy(args, ap);
    int n = __real___mingw_vfscanf(in, format, args);
    va_end(args);
    bool overflow = fetestexcept(FE_OVERFLOW);
    fesetenv(&run);
    if (n == 1 && std::strcmp(format, "%lf") == 0 && overflow && std::isinf(*va_arg(ap, double *)))
        fpu_fault(fpu_fault_kind::overflow);
    return n;
}
#else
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
#endif
