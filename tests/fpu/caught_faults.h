#pragma once

// Faults as the differential tests see them: the x87's flags, its traps masked, and the
// software type's fault reporter replaced so that a fault goes back to the test.
#include <csetjmp>

extern std::jmp_buf *fault_exit;
extern int fault_seen; // a fpu_fault_kind, or -1

// What the x87 raised since the last call, as a fault kind, or -1.
int x87_fault();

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
