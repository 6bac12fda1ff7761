/*
 * Ends the process on a floating-point fault, reporting through hooks held in one global that a
 * later registration replaces whole.
 */
#include "extended/fault.h"

#include <cstdio>
#include <cstdlib>

namespace {

FaultHooks hooks;

const char *name(fpu_fault_kind kind)
{
    switch (kind) {
    case fpu_fault_kind::overflow:
        return "Overflow";
    case fpu_fault_kind::divide_by_zero:
        return "Divide by 0";
    case fpu_fault_kind::domain:
        // Leaves the switch for the final return, which also covers a value outside the
        // enumeration.
        break;
    }
    return "Domain";
}

void write_text(const char *s) noexcept
{
    if (hooks.write_error)
        hooks.write_error(s);
    else
        std::fputs(s, stderr);
}

} // namespace

void fpu_fault_hooks(FaultHooks given) noexcept { hooks = given; }

// This is called from a signal handler too, where the hooks make it async-signal-safe.
void fpu_fault(fpu_fault_kind kind) noexcept
{
    if (hooks.put_back)
        hooks.put_back();
    write_text("Floating point error: ");
    write_text(name(kind));
    write_text(".\nAbnormal program termination\n");
    // Runs no atexit handlers or static destructors, which could be unsafe inside a signal
    // handler.
    std::_Exit(3);
}
