#include "caught_faults.h"

#include <cfenv>

#include "platform/fpu/fault.h"

std::jmp_buf *fault_exit = nullptr;
int fault_seen = -1;

// The fault reporter of the software type, here: note the fault and go back to the test.
void fpu_fault(fpu_fault_kind kind) noexcept
{
    fault_seen = int(kind);
    std::longjmp(*fault_exit, 1);
}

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
