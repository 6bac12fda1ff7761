#pragma once

#include <csignal>

#include "extended/fault.h"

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

// Where nothing traps: ends the program for an overflow, invalid operation or division
// by zero that double arithmetic raised since the start (settings.cpp).
void fpu_raise_pending() noexcept;
