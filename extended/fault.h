#pragma once

#include <csignal>

// The one way a floating-point fault ends the program: the terminal put back, two lines
// on the error output, status 3. The x87's trap handler and the software arithmetic
// both end here.
enum class fpu_fault_kind { overflow, divide_by_zero, domain };

[[noreturn]] void fpu_fault(fpu_fault_kind kind) noexcept;

// The kind of fault a trapped SIGFPE reports in its si_code.
inline fpu_fault_kind fpu_fault_of(int si_code) noexcept
{
    switch (si_code) {
    case FPE_FLTOVF:
        return fpu_fault_kind::overflow;
    case FPE_FLTDIV:
    case FPE_INTDIV:
        return fpu_fault_kind::divide_by_zero;
    default:
        return fpu_fault_kind::domain;
    }
}

// What runs first (the terminal put back); it must be async-signal-safe.
void fpu_fault_cleanup(void (*cleanup)() noexcept) noexcept;

// Where nothing traps: ends the program for an overflow, invalid operation or division
// by zero that double arithmetic raised since the start (settings.cpp).
void fpu_raise_pending() noexcept;
