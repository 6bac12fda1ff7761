#pragma once

// Where a coordinate lands on the screen: u = size · (c − low) / range in the extended
// arithmetic, of which the drawing loop uses only whether 1 <= u < size and trunc(u).
// A screen_axis is one axis of the window, made before the loop; at(c) computes u
// (and raises its faults), the position's inside() makes the comparisons.
//
// Mostly an estimate in double precision decides, q = (c − low) · k with k = size / range
// taken once: it needs no division, and the x87's chain would hold the drawing loop up
// (its results come late, and each step's work waits in the CPU until they do).
// Where the estimate can't tell, the extended chain itself decides, with its faults at the
// same moments as there.
//
// Why the estimate can decide: with U the exact value, each of the extended chain's three
// roundings is off by at most 2^-64 relative to its own result (none underflows: with
// double operands the results stay far inside the x87's range), so
// |u − U| <= 3.0001 · 2^-64 · |U|. The estimate is taken only where, from the bits alone,
// low and c are finite and below 2^61 · range and range is normal in [2^-900, 2^901):
// then nothing overflows or is invalid, k is normal (or zero), |q| < 2^94, and c − low, k
// and the product are each off by at most 2^-53 relative (c − low is exact where it is
// subnormal, the product off by 2^-1075 where it is):
// |q − U| <= 3.0001 · 2^-53 · |U| + 2^-1075. Together |u − q| < 2^-51 · |q| + 2^-1074.
// - 1 <= q < size: t = trunc(q) and f = q − t exactly (t <= q < 2t); with
//   M = size · 2^-50 > 2^-51 · q + 2^-1074, M <= f <= 1 − M puts u in (t, t + 1): inside,
//   trunc(u) = t.
// - q < 0.5: u < 1. q >= size + 0.5: u > size (2^-51 · |q| stays below 2^-19 there).
// Anything else, the chain.
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "platform/fpu/extended.h"

#define SCREEN_POSITION_HOT inline __attribute__((always_inline))
#define SCREEN_POSITION_COLD __attribute__((noinline, cold))

// One coordinate's place on the screen; E is the extended type that decides where the
// estimate can't.
template <class E> class basic_screen_axis {
public:
    class position {
    public:
        // 1 <= u < size.
        SCREEN_POSITION_HOT bool inside() const noexcept
        {
            if (__builtin_expect(state_ == not_a_number, 0))
                return compared_with_nan();
            return state_ == inside_at;
        }

        // trunc(u), for a position inside.
        SCREEN_POSITION_HOT int truncated() const noexcept { return at_; }

    private:
        friend class basic_screen_axis;
        SCREEN_POSITION_HOT position(std::uint8_t state, int at) noexcept : at_(at), state_(state) {}

        int at_;
        std::uint8_t state_;
    };

    basic_screen_axis(int size, double low, double range) noexcept
        : size_(size), low_(low), range_(range), size_as_double_(size), beyond_(size + 0.5),
          margin_(size * 0x1p-50), below_next_(1 - margin_)
    {
        // From the bits alone, before any double arithmetic with them.
        std::uint32_t er = exponent_field(range), el = exponent_field(low);
        if (!(bits(range) >> 63) && er >= 1023 - 900 && er < 1023 + 901 && el <= er + 60) {
            k_ = size / range;
            below_ = std::uint64_t(er + 61) << 53; // |c| < 2^(er + 61 − 1023) <= 2^61 · range
        }
    }

    // Where c lands. With the chain, u's faults come here; a NaN's comparison, in inside().
    SCREEN_POSITION_HOT position at(double c) const noexcept
    {
        if (__builtin_expect(bits(c) << 1 < below_, 1)) {
            double q = (c - low_) * k_;
            if (q >= 1 && q < size_as_double_) {
                int t = int(q);
                double f = q - t;
                if (f >= margin_ && f <= below_next_)
                    return {inside_at, t};
            } else if (q < 0.5 || q >= beyond_) {
                return {outside, 0};
            }
        }
        int t = exactly(c);
        return {t > 0 ? inside_at : t == 0 ? outside : not_a_number, t};
    }

    double low() const noexcept { return low_; }

private:
    enum state : std::uint8_t { outside, inside_at, not_a_number };

    int size_;
    double low_, range_;
    double size_as_double_, beyond_, margin_, below_next_;
    double k_ = 0;
    std::uint64_t below_ = 0; // bits(c) << 1 below this: the estimate may decide

    // The extended chain. An invalid operation faults there, so u comes out a NaN only from
    // a NaN operand, and then its first comparison faults: left to inside(). Any other u
    // compares, and truncates inside the screen, without a fault, so that is done here.
    // Gives trunc(u) inside, 0 outside, -1 for a NaN: to GCC a call that gives an object
    // writes memory, and then the model's parameters' loads stay in the drawing loop.
    SCREEN_POSITION_COLD int exactly(double c) const noexcept
    {
        E u = size_ * (E(c) - low_) / range_;
        settled(u); // its faults now, even where a NaN operand leaves u unused
        if (is_nan(c) || is_nan(low_) || is_nan(range_))
            return -1;
        if (u >= 1 && u < size_)
            return itrunc(u);
        return 0;
    }

    // 1 <= u with u a NaN: the type's own fault, in the type's own comparison.
    SCREEN_POSITION_COLD static bool compared_with_nan() noexcept
    {
        E nan = E(std::numeric_limits<double>::quiet_NaN());
        settled(nan);
        return nan >= 1;
    }

    // On the x87: v as computed, opaque to the compiler from here: nothing moves its
    // computation past this point or decides with v what only a run can; its faults are
    // instructions the compiler may move or drop. The software type's are calls out of
    // line, which may not return, so the compiler keeps them in order even where their
    // results go unused; an opaque statement there would make these functions write
    // memory to the compiler, and the model's parameters' loads stay in the drawing loop.
    static void settled(E &v) noexcept
    {
        if constexpr (std::is_same_v<E, long double>)
            __asm__ volatile("" : "+m"(v));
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

using screen_axis = basic_screen_axis<extended>;
using screen_position = screen_axis::position;

#undef SCREEN_POSITION_HOT
#undef SCREEN_POSITION_COLD
