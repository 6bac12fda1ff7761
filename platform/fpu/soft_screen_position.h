#pragma once

// The screen position u = size · (c − low) / range of a coordinate with the software
// extended type, for the drawing loop, which uses only whether 1 <= u < size and trunc(u).
// Those are mostly decided by an estimate in double precision; where it can't tell, the
// extended chain itself decides, with its faults at the same moments as there: u
// computed here, its comparisons in inside().
//
// Why the estimate can decide: with U the exact value, each of the extended chain's three
// roundings is off by at most 2^-64 relative to its own result (none underflows: with
// double operands the results stay far inside the x87's range), so
// |u − U| <= 3.0001 · 2^-64 · |U|. In double, c − low and size · (c − low) are off by at
// most 2^-53 relative (where they are subnormal they are exact: multiples of 2^-1074),
// the quotient by 2^-53 relative or 2^-1075 where it is subnormal:
// |q − U| <= 3.0001 · 2^-53 · |U| + 2^-1075. Together |u − q| < 2^-51 · |q| + 2^-1074.
// The margin 2^-48 · |q| + 2^-1000, less the rounding of q ± margin (2^-53 of |q| +
// margin), still exceeds that: u lies in [lo, hi]. Where that interval lies below 1, at
// or above size, or within one [t, t + 1) inside the screen, so does u: the comparisons
// come out as for q, and trunc(u) = t.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "platform/fpu/soft_extended.h"

#define SOFT_SCREEN_POSITION_HOT inline __attribute__((always_inline))
#define SOFT_SCREEN_POSITION_COLD __attribute__((noinline, cold))

class soft_screen_position {
public:
    SOFT_SCREEN_POSITION_HOT soft_screen_position(int size, double c, double low, double range) noexcept
    {
        // Before any double arithmetic, from the bits alone: c and low finite, below 2^960,
        // range normal, below 2^901, and |c|, |low| below 2^61 · |range|. Then nothing
        // overflows, divides by zero or is invalid, and |q| < 2^95.
        std::uint32_t ec = exponent_field(c), el = exponent_field(low), er = exponent_field(range);
        std::uint32_t e = ec > el ? ec : el;
        if (__builtin_expect(er - 1 < 1923 && e <= er + 60, 1)) {
            double q = double(size) * (c - low) / range;
            double margin = std::fabs(q) * 0x1p-48 + 0x1p-1000;
            double lo = q - margin, hi = q + margin;
            if (hi < 1 || lo >= size)
                return; // outside
            if (lo >= 1) { // and below size: within int
                int t = int(lo);
                if (hi < double(t) + 1) { // [lo, hi] within [t, t + 1), inside the screen
                    state_ = inside_at;
                    at_ = t;
                    return;
                }
            }
        }
        *this = exactly(size, c, low, range);
    }

    // 1 <= u < size.
    SOFT_SCREEN_POSITION_HOT bool inside() const noexcept
    {
        if (__builtin_expect(state_ == not_a_number, 0))
            return compared_with_nan();
        return state_ == inside_at;
    }

    // trunc(u), for a position inside.
    SOFT_SCREEN_POSITION_HOT int truncated() const noexcept { return at_; }

private:
    enum state : std::uint8_t { outside, inside_at, not_a_number };

    int at_ = 0;
    std::uint8_t state_ = outside;

    soft_screen_position(std::uint8_t state, int at) noexcept : at_(at), state_(state) {}

    // The extended chain, where the estimate can't tell. An invalid operation faults
    // there, so u comes out a NaN only from a NaN operand, and then its first comparison
    // faults: left to inside(). Any other u compares, and truncates inside the screen,
    // without a fault, so that is done here.
    SOFT_SCREEN_POSITION_COLD static soft_screen_position exactly(int size, double c, double low,
                                                                  double range) noexcept
    {
        soft_extended u = size * (soft_extended(c) - low) / range;
        if (is_nan(c) || is_nan(low) || is_nan(range))
            return {not_a_number, 0};
        if (u >= 1 && u < size)
            return {inside_at, u.truncated()};
        return {outside, 0};
    }

    // 1 <= u with u a NaN: the type's own fault.
    SOFT_SCREEN_POSITION_COLD static bool compared_with_nan() noexcept
    {
        return soft_extended(std::numeric_limits<double>::quiet_NaN()) >= 1;
    }

    static std::uint64_t bits(double v) noexcept
    {
        std::uint64_t b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    }
    static std::uint32_t exponent_field(double v) noexcept { return std::uint32_t(bits(v) >> 52) & 0x7ff; }
    static bool is_nan(double v) noexcept { return bits(v) << 1 > std::uint64_t(0x7ff) << 53; }
};

#undef SOFT_SCREEN_POSITION_HOT
#undef SOFT_SCREEN_POSITION_COLD
