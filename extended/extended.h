#pragma once

// The program's extended arithmetic: a 64-bit significand, every result rounded to
// nearest even, the x87's exponent range; rounded once more where converted to double.
// With the x87's arithmetic that is its own long double (the settings fix its precision);
// otherwise the software type.
#include "extended/arithmetic.h"

#if ARITHMETIC_IS_X87

using extended = long double;

// Whether the CPU has fisttp (SSE3), asked once at start: a check at each conversion
// would keep itrunc from inlining into the drawing loop.
inline const bool have_fisttp = (__builtin_cpu_init(), __builtin_cpu_supports("sse3"));

// Truncates toward zero without switching the x87 rounding mode twice, as a plain
// conversion compiled for baseline x86-64 does.
inline int itrunc(extended v)
{
    if (have_fisttp) {
        int r;
        __asm__("fisttpl %0" : "=m"(r) : "t"(v) : "st");
        return r;
    }
    return (int)v;
}

#else

#include "extended/soft_extended.h"

using extended = soft_extended;

#endif
