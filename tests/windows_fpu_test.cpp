// The Windows run's floating-point settings, set anew over whatever the C library's
// start-up or a library left in the x87's control word and in SSE's.
#include <gtest/gtest.h>

#include <xmmintrin.h>

#include "platform/startup.h"

namespace {

// x87 control word: the exception masks (invalid 0x1, divide 0x4, overflow 0x8 of 0x3f),
// precision (0x300: 64-bit) and rounding (0xc00: 0 is to nearest). MXCSR: the masks seven
// bits above the flags, rounding in 0x6000.
constexpr unsigned traps = 0x1 | 0x4 | 0x8, all_masks = 0x3f;

unsigned short control_word()
{
    unsigned short cw;
    asm volatile("fnstcw %0" : "=m"(cw));
    return cw;
}

void load_control_word(unsigned short cw) { asm volatile("fldcw %0" : : "m"(cw)); }

TEST(WindowsFloatingPoint, ExtendedPrecisionToNearestWithTheThreeTraps)
{
    // 53-bit precision, rounding up, every trap masked, in both units.
    load_control_word(0x200 | 0x800 | all_masks);
    _mm_setcsr(0x4000 | all_masks << 7);
    set_floating_point();
    unsigned short cw = control_word();
    unsigned mxcsr = _mm_getcsr();
    // Quiet again before anything else computes.
    load_control_word(0x37f);
    _mm_setcsr(0x1f80);

    EXPECT_EQ(cw & 0x300, 0x300) << "precision";
    EXPECT_EQ(cw & 0xc00, 0) << "rounding";
    EXPECT_EQ(cw & all_masks, all_masks & ~traps) << "x87 traps";
    EXPECT_EQ(mxcsr & 0x6000, 0u) << "SSE rounding";
    EXPECT_EQ(mxcsr >> 7 & all_masks, all_masks & ~traps) << "SSE traps";
}

} // namespace
