#pragma once

// The screen position u = size · (c − low) / range of a coordinate with the software
// extended type, for the drawing loop, which uses only whether 1 <= u < size and trunc(u).
// Those are mostly decided by an estimate in double precision; where it can't tell, the
// extended chain itself decides, with its faults at the same moments as before: u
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

#include "platform/fpu/soft_extended.h"

class soft_screen_position {
public:
    __attribute__((always_inline)) soft_screen_position(int size, double c, double low, double range) noexcept
        : size_(size)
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
            if (hi < 1 || lo >= size) {
                state_ = outside;
                return;
            }
            if (lo >= 1) { // and below size: within int
                int t = int(lo);
                if (hi < double(t) + 1) { // [lo, hi] within [t, t + 1), inside the screen
                    state_ = inside_at;
                    at_ = t;
                    return;
                }
            }
        }
        u_ = size * (soft_extended(c) - low) / range;
    }

    // 1 <= u < size.
    __attribute__((always_inline)) bool inside() const noexcept
    {
        if (__builtin_expect(state_ != undecided, 1))
            return state_ == inside_at;
        return u_ >= 1 && u_ < size_;
    }

    // trunc(u), for a position inside.
    __attribute__((always_inline)) int truncated() const noexcept
    {
        return state_ == undecided ? u_.truncated() : at_;
    }

private:
    enum state : std::uint8_t { undecided, outside, inside_at };

    soft_extended u_;
    int size_;
    int at_ = 0;
    std::uint8_t state_ = undecided;

    static std::uint32_t exponent_field(double v) noexcept
    {
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        return std::uint32_t(bits >> 52) & 0x7ff;
    }
};
