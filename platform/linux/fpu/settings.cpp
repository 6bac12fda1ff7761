// Floating-point settings for the whole run: extended precision, round to nearest;
// overflow, division by zero and invalid operations end the program with status 3.
//
// On x86-64 the x87 and SSE units trap them. Elsewhere (and with the software
// extended type chosen on x86) nothing traps: the extended type faults by itself,
// and what the program's double arithmetic raised is looked at before graphics start
// and at the end of the run, the two places its double results lead to.
#include <cfenv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "extended/arithmetic.h"
#include "extended/fault.h"
#include "platform/linux/fpu/faults.h"
#include "platform/linux/run_end.h"
#include "platform/startup.h"

#if ARITHMETIC_IS_X87
#include <fpu_control.h>
#define POPULATIONSDYNAMIK_FPU_TRAPS 1
#endif

void fpu_raise_pending() noexcept
{
#if defined(FE_OVERFLOW) && defined(FE_INVALID) && defined(FE_DIVBYZERO)
    // Two are raised together only where the first fault went on; the overflow is then
    // reported first.
    int raised = fetestexcept(FE_OVERFLOW | FE_INVALID | FE_DIVBYZERO);
    if (raised & FE_OVERFLOW)
        fpu_fault(fpu_fault_kind::overflow);
    if (raised & FE_INVALID)
        fpu_fault(fpu_fault_kind::domain);
    if (raised & FE_DIVBYZERO)
        fpu_fault(fpu_fault_kind::divide_by_zero);
#endif
}

namespace {

// The fault's report, written where the trap handler may write: write() is
// async-signal-safe, the C library's streams are not.
void write_error(const char *s) noexcept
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

// This runs in signal context, where fpu_fault makes only async-signal-safe calls.
// Where nothing traps, only a sent SIGFPE or an integer division by zero reaches it.
void on_fpe(int sig, siginfo_t *info, void *)
{
    if (info->si_code <= 0) // sent with kill, not a fault: an ordinary fatal signal
        terminal_die_by(sig);
    fpu_fault(fpu_fault_of(info->si_code));
}

} // namespace

void set_floating_point()
{
    fpu_fault_hooks({terminal_restore_for_exit, write_error});
    feclearexcept(FE_ALL_EXCEPT);
#ifdef POPULATIONSDYNAMIK_FPU_TRAPS
    fpu_control_t cw;
    _FPU_GETCW(cw);
    cw = (cw & ~(_FPU_EXTENDED | _FPU_RC_ZERO)) | _FPU_EXTENDED | _FPU_RC_NEAREST;
    _FPU_SETCW(cw);
    feenableexcept(FE_OVERFLOW | FE_DIVBYZERO | FE_INVALID);
#else
    std::atexit([] { fpu_raise_pending(); });
#endif

    struct sigaction sa {};
    sa.sa_sigaction = on_fpe;
    sa.sa_flags = SA_SIGINFO;
    sigfillset(&sa.sa_mask); // no second signal cuts the report short
    sigaction(SIGFPE, &sa, nullptr);
}
