// Floating-point settings for the whole run: extended precision, round to nearest;
// overflow, division by zero and invalid operations end the program with status 3.
#include <cfenv>
#include <csignal>
#include <cstring>
#include <fpu_control.h>
#include <unistd.h>

#include "platform/terminal/terminal.h"

namespace {

const char *fault_name(int code)
{
    switch (code) {
    case FPE_FLTOVF:
        return "Overflow";
    case FPE_FLTDIV:
    case FPE_INTDIV:
        return "Divide by 0";
    case FPE_FLTUND:
        return "Underflow";
    case FPE_FLTRES:
        return "Partial loss of precision";
    default:
        return "Domain";
    }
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

// Runs in signal context: only async-signal-safe calls.
void on_fpe(int sig, siginfo_t *info, void *)
{
    if (info->si_code <= 0) // sent with kill, not a fault: an ordinary fatal signal
        terminal_die_by(sig);
    terminal_restore_for_exit();
    write_text("Floating point error: ");
    write_text(fault_name(info->si_code));
    write_text(".\n");
    write_text("Abnormal program termination\n");
    _exit(3);
}

__attribute__((constructor)) void set_floating_point()
{
    fpu_control_t cw;
    _FPU_GETCW(cw);
    cw = (cw & ~(_FPU_EXTENDED | _FPU_RC_ZERO)) | _FPU_EXTENDED | _FPU_RC_NEAREST;
    _FPU_SETCW(cw);
    feclearexcept(FE_ALL_EXCEPT);
    feenableexcept(FE_OVERFLOW | FE_DIVBYZERO | FE_INVALID);

    struct sigaction sa {};
    sa.sa_sigaction = on_fpe;
    sa.sa_flags = SA_SIGINFO;
    sigfillset(&sa.sa_mask); // no second signal cuts the report short
    sigaction(SIGFPE, &sa, nullptr);
}

} // namespace
