#pragma once

// Faults as the differential tests see them: the x87's flags, its traps masked, or its
// first trap; and the software type's fault reporter replaced so that a fault goes back
// to the test.
#include <csetjmp>

#include "extended/arithmetic.h"

extern std::jmp_buf *fault_exit;
extern int fault_seen; // a fpu_fault_kind, or -1

#ifdef __x86_64__
// What the x87 raised since the last call, as a fault kind, or -1.
int x87_fault();
#endif

// Runs run() with the software type; a fault ends it. Returns the fault's kind, or -1.
template <class F> int soft_fault(F run)
{
    std::jmp_buf here;
    fault_exit = &here;
    fault_seen = -1;
    if (setjmp(here) == 0)
        run();
    fault_exit = nullptr;
    return fault_seen;
}

// The fault the build's extended type raises in run(), or -1: the x87's flags with its
// traps masked, or the software type's reporter.
template <class F> int extended_fault(F run)
{
#if ARITHMETIC_IS_X87
    x87_fault(); // clears what came before
    run();
    return x87_fault();
#else
    return soft_fault(run);
#endif
}

#ifdef __GLIBC__ // traps need glibc's feenableexcept
extern sigjmp_buf *trap_exit;
extern int trap_seen; // a fpu_fault_kind, or -1
void trap_faults(bool on);

// Runs run() with the traps of the x87 and of the double arithmetic unmasked, as the
// program runs: the first fault ends it. Returns the fault's kind, or -1.
template <class F> int x87_trapped(F run)
{
    sigjmp_buf here;
    trap_exit = &here;
    trap_seen = -1;
    if (sigsetjmp(here, 1) == 0) {
        trap_faults(true);
        run();
    }
    trap_faults(false);
    trap_exit = nullptr;
    return trap_seen;
}
#endif
