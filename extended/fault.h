#pragma once

// The one way a floating-point fault ends the program: what the run changed put back, two
// lines on the error output, status 3. The x87's trap handler and the software arithmetic
// both end here.
enum class fpu_fault_kind { overflow, divide_by_zero, domain };

[[noreturn]] void fpu_fault(fpu_fault_kind kind) noexcept;

// What the platform's floating-point room hands in as it sets up the run, for a fault
// that may come in its trap handler; both are async-signal-safe. put_back runs first (the
// terminal put back); write_error writes the report's texts, where the C library's error
// stream, which a signal handler may not use, would write them otherwise.
struct FaultHooks {
    void (*put_back)() noexcept = nullptr;
    void (*write_error)(const char *text) noexcept = nullptr;
};
void fpu_fault_hooks(FaultHooks hooks) noexcept;
