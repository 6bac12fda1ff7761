// Floating-point settings for the whole run, as on Linux: extended precision, round to
// nearest; overflow, division by zero and invalid operations trap on the x87 and in SSE
// and end the program with status 3. The hardware's trap comes as a Windows exception,
// which a vectored handler turns into the program's fault.
#include <cfenv>
#include <cstring>
#include <windows.h>
#include <xmmintrin.h>

#include "extended/fault.h"
#include "platform/startup.h"

namespace {

// The x87's control word: the exception masks, precision (64-bit mantissa) and rounding.
constexpr unsigned short x87_invalid = 0x1, x87_divide = 0x4, x87_overflow = 0x8;
constexpr unsigned short x87_precision = 0x300, x87_extended = 0x300, x87_rounding = 0xc00;
// MXCSR: the exception flags, their masks seven bits above them, and rounding.
constexpr unsigned sse_invalid = 0x1, sse_divide = 0x4, sse_overflow = 0x8, sse_flags = 0x3f;
constexpr unsigned sse_mask_shift = 7, sse_rounding = 0x6000, sse_quiet = 0x1f80;

// The report's texts, on the error output as the C library's text mode writes it.
void write_error(const char *s) noexcept
{
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    while (*s) {
        size_t n = std::strcspn(s, "\n");
        DWORD written;
        if (n > 0 && !WriteFile(err, s, DWORD(n), &written, nullptr))
            return;
        s += n;
        if (*s == '\n') {
            if (!WriteFile(err, "\r\n", 2, &written, nullptr))
                return;
            ++s;
        }
    }
}

// SSE reports its faults as one code; the flags that are not masked tell which.
fpu_fault_kind sse_fault(unsigned mxcsr)
{
    unsigned raised = mxcsr & ~(mxcsr >> sse_mask_shift) & sse_flags;
    if (raised & sse_invalid)
        return fpu_fault_kind::domain;
    if (raised & sse_divide)
        return fpu_fault_kind::divide_by_zero;
    return fpu_fault_kind::overflow;
}

LONG CALLBACK on_exception(EXCEPTION_POINTERS *e)
{
    fpu_fault_kind kind;
    switch (e->ExceptionRecord->ExceptionCode) {
    case STATUS_FLOAT_OVERFLOW:
        kind = fpu_fault_kind::overflow;
        break;
    case STATUS_FLOAT_DIVIDE_BY_ZERO:
    case STATUS_INTEGER_DIVIDE_BY_ZERO:
        kind = fpu_fault_kind::divide_by_zero;
        break;
    case STATUS_FLOAT_INVALID_OPERATION:
    case STATUS_FLOAT_STACK_CHECK:
        kind = fpu_fault_kind::domain;
        break;
    case STATUS_FLOAT_MULTIPLE_TRAPS:
        kind = sse_fault(e->ContextRecord->MxCsr);
        break;
    default:
        return EXCEPTION_CONTINUE_SEARCH;
    }
    // Nothing pending may trap again while the run ends.
    asm volatile("fnclex");
    _mm_setcsr(sse_quiet);
    fpu_fault(kind);
}

} // namespace

void set_floating_point()
{
    fpu_fault_hooks({nullptr, write_error});
    feclearexcept(FE_ALL_EXCEPT);
    unsigned short cw;
    asm volatile("fnstcw %0" : "=m"(cw));
    cw = (cw & ~(x87_precision | x87_rounding | x87_invalid | x87_divide | x87_overflow)) | x87_extended;
    asm volatile("fldcw %0" : : "m"(cw));
    unsigned mxcsr = _mm_getcsr();
    mxcsr &= ~(sse_rounding | (sse_invalid | sse_divide | sse_overflow) << sse_mask_shift);
    _mm_setcsr(mxcsr);
    AddVectoredExceptionHandler(1, on_exception);
}
