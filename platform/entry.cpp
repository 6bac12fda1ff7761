/*
 * Reads input through vscanf and ends the program when a lone double overflows.
 */
#include "platform/entry.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/fpu/fault.h"

int checked_vscanf(const char *format, va_list ap)
{
    va_list args;
    // vscanf uses up the copy; ap must still yield the destination pointer below.
    va_copy(args, ap);
    errno = 0;
    int n = vscanf(format, args);
    va_end(args);
    if (n == 1 && std::strcmp(format, "%lf") == 0) {
        double v = *va_arg(ap, double *);
        // A typed "inf" is infinite too, but without ERANGE, so it passes.
        if (std::isinf(v) && errno == ERANGE)
            fpu_fault(fpu_fault_kind::overflow);
    }
    return n;
}
