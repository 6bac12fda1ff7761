#include "caught_faults.h"

#include <cfenv>
#include <csignal>

#include "extended/fault.h"
#ifdef __GLIBC__
#include "platform/linux/fpu/faults.h"
#endif

std::jmp_buf *fault_exit = nullptr;
int fault_seen = -1;

// The fault reporter of the software type, here: note the fault and go back to the test.
void fpu_fault(fpu_fault_kind kind) noexcept
{
    fault_seen = int(kind);
    std::longjmp(*fault_exit, 1);
}

#ifdef __x86_64__
int x87_fault()
{
    int raised = std::fetestexcept(FE_OVERFLOW | FE_DIVBYZERO | FE_INVALID);
    std::feclearexcept(FE_ALL_EXCEPT);
    if (raised & FE_INVALID)
        return int(fpu_fault_kind::domain);
    if (raised & FE_DIVBYZERO)
        return int(fpu_fault_kind::divide_by_zero);
    if (raised & FE_OVERFLOW)
        return int(fpu_fault_kind::overflow);
    return -1;
}
#endif

#ifdef __GLIBC__
sigjmp_buf *trap_exit = nullptr;
int trap_seen = -1;

namespace {

struct sigaction before;

void on_trap(int, siginfo_t *info, void *)
{
    trap_seen = int(fpu_fault_of(info->si_code));
    siglongjmp(*trap_exit, 1);
}

} // namespace

void trap_faults(bool on)
{
    // Cleared before the traps change: with one still pending, the x87 would raise it there.
    std::feclearexcept(FE_ALL_EXCEPT);
    if (on) {
        struct sigaction sa {};
        sa.sa_sigaction = on_trap;
        sa.sa_flags = SA_SIGINFO;
        sigaction(SIGFPE, &sa, &before);
        feenableexcept(FE_OVERFLOW | FE_DIVBYZERO | FE_INVALID);
    } else {
        fedisableexcept(FE_ALL_EXCEPT);
        sigaction(SIGFPE, &before, nullptr);
    }
}
#endif
