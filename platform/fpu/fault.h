#pragma once

// The one way a floating-point fault ends the program: the terminal put back, two lines
// on the error output, status 3. The x87's trap handler and the software arithmetic
// both end here.
enum class fpu_fault_kind { overflow, divide_by_zero, domain };

[[noreturn]] void fpu_fault(fpu_fault_kind kind) noexcept;

// What runs first (the terminal put back); it must be async-signal-safe.
void fpu_fault_cleanup(void (*cleanup)() noexcept) noexcept;

// Where nothing traps: ends the program for an overflow, invalid operation or division
// by zero that double arithmetic raised since the start (settings.cpp).
void fpu_raise_pending() noexcept;
