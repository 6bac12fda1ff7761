#include "extended/fault.h"

#include <cstring>
#include <unistd.h>

namespace {

void (*before_exit)() noexcept = nullptr;

const char *name(fpu_fault_kind kind)
{
    switch (kind) {
    case fpu_fault_kind::overflow:
        return "Overflow";
    case fpu_fault_kind::divide_by_zero:
        return "Divide by 0";
    case fpu_fault_kind::domain:
        break;
    }
    return "Domain";
}

void write_text(const char *s)
{
    size_t n = strlen(s);
    while (n > 0) {
        ssize_t w = write(STDERR_FILENO, s, n);
        if (w <= 0)
            return;
        s += w;
        n -= static_cast<size_t>(w);
    }
}

} // namespace

void fpu_fault_cleanup(void (*cleanup)() noexcept) noexcept { before_exit = cleanup; }

// This is called from a signal handler too, so it makes only async-signal-safe calls.
void fpu_fault(fpu_fault_kind kind) noexcept
{
    if (before_exit)
        before_exit();
    write_text("Floating point error: ");
    write_text(name(kind));
    write_text(".\nAbnormal program termination\n");
    _exit(3);
}
