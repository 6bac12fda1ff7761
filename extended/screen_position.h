#pragma once

// Where a point lands on the screen: u = width · (cx − xmin) / dx and
// v = height · (cy − ymin) / dy in the extended arithmetic, of which the drawing loop uses
// only whether 1 <= u < width and 1 <= v < height, and trunc(u), trunc(v). A screen_window
// is made before the loop; at() computes u and v (and raises their faults) and compares.
//
// Mostly an estimate in double precision decides, for both coordinates at once:
// q = (c − low) · k, with k = size / range taken once (k_, low_). It needs no division,
// whereas the x87's chain would hold the drawing loop up: its results come late, and each
// step's work waits in the CPU until they do. Where the estimate can't tell, the extended
// chain decides (exactly()), with its faults at the same moments as in the program.
//
// Why the estimate can decide. With U the exact value, each of the extended chain's three
// roundings is off by at most 2^-64 relative to its own result (none underflows: with
// double operands the results stay far inside the x87's range), so
// |u − U| <= 3.0001 · 2^-64 · |U|. The estimate is taken only where, from the bits alone
// (estimable()), low and the bound on c are finite and below 2^61 · range and range is normal in
// [2^-900, 2^901): then nothing overflows or is invalid, k is normal (or zero), |q| < 2^94,
// and c − low, k and the product are each off by at most 2^-53 relative (c − low is exact
// where it is subnormal, the product off by 2^-1075 where it is):
// |q − U| <= 3.0001 · 2^-53 · |U| + 2^-1074. Together |u − q| < 2^-51 · |q| + 2^-1074.
// With M = size · 2^-50 (margin_), q is clamped to [M − 0.5, size + 0.5] (below_ and
// beyond_; outside it u < 0 or u > size), and a = trunc(q − M), b = trunc(q + M) are
// taken (at()'s a and b); each sum is off by at most
// E = 2^-53 · (size + 1), and |u − q| < D = 2^-51 · (size + 0.5) + 2^-1074 inside the
// clamp. Where a = b = t, t + M − E <= q (if t >= 0) and q < t + 1 − M + E, and
// M − E − D > 0 for size >= 2: u lies in (t, t + 1) if t >= 1, below 1 if t <= 0. So
// 1 <= u < size exactly when 1 <= t < size, and trunc(u) = t; with a size below 2 nothing
// lies inside. Where a != b, the chain decides.
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "extended/extended.h"

#define SCREEN_POSITION_HOT inline __attribute__((always_inline))
#define SCREEN_POSITION_COLD __attribute__((noinline, cold))

// The window on the screen; E is the extended type that decides where the estimate can't.
template <class E> class basic_screen_window {
public:
    // For points with |cx| and |cy| at most bound, and for the corner (xmin, ymin).
    basic_screen_window(int width, double xmin, double dx, int height, double ymin, double dy,
                        double bound) noexcept
        : across_{width, xmin, dx}, down_{height, ymin, dy}, low_{xmin, ymin},
          margin_{width * 0x1p-50, height * 0x1p-50}, beyond_{width + 0.5, height + 0.5},
          last_column_(last_inside(width)), last_row_(last_inside(height))
    {
        // Not a constant: GCC compiles a clamp to a constant into three instructions, not maxpd.
        below_ = margin_ - 0.5;
        // From the bits alone, before any double arithmetic with them.
        estimated_ = estimable(xmin, dx, bound) && estimable(ymin, dy, bound);
        if (estimated_)
            k_ = pair{width / dx, height / dy};
    }

    // Whether (cx, cy) lands inside, 1 <= u < width and 1 <= v < height; if so, trunc(u)
    // in column and trunc(v) in row. The chain's faults come in the order of the program's
    // u, v and u >= 1 && u < width && v >= 1 && v < height.
    SCREEN_POSITION_HOT bool at(double cx, double cy, int &column, int &row) const noexcept
    {
        place p;
        if (__builtin_expect(estimated_, 1)) {
            pair q = (pair{cx, cy} - low_) * k_;
            q = q < below_ ? below_ : q;
            q = q < beyond_ ? q : beyond_;
            place a = __builtin_convertvector(q - margin_, place);
            place b = __builtin_convertvector(q + margin_, place);
            if (__builtin_expect(std::memcmp(&a, &b, sizeof a) == 0, 1))
                p = a;
            else
                p = exactly(cx, cy);
        } else {
            p = exactly(cx, cy);
        }
        return placed(p, column, row);
    }

    // As at(), for a finite point however far beyond the bound. The extended chain alone
    // decides: the double estimate could overflow there, and the chain cannot.
    bool at_unbounded(double cx, double cy, int &column, int &row) const noexcept
    {
        return placed(exactly(cx, cy), column, row);
    }

private:
    using pair = double __attribute__((vector_size(16)));
    using place = int __attribute__((vector_size(8))); // trunc(u), trunc(v), or 0 outside

    // One axis as the extended chain computes it.
    struct axis {
        int size;
        double low, range;

        // trunc(u) inside, 0 outside, -1 for a NaN. An invalid operation faults here, so u
        // comes out a NaN only from a NaN operand; its comparison's fault is left to the
        // caller. Any other u compares, and truncates inside the screen, without a fault.
        int exactly(double c) const noexcept
        {
            E u = size * (E(c) - low) / range;
            settled(u); // its faults now, even where a NaN operand leaves u unused
            if (is_nan(c) || is_nan(low) || is_nan(range))
                return -1;
            if (u >= 1 && u < size)
                return itrunc(u);
            return 0;
        }
    };

    axis across_, down_;
    pair low_, margin_, beyond_, below_;
    pair k_ = {0, 0};
    unsigned last_column_, last_row_; // size − 1: trunc(u) − 1 below it inside
    bool estimated_;

    static unsigned last_inside(int size) noexcept { return size > 1 ? unsigned(size - 1) : 0; }

    SCREEN_POSITION_HOT bool placed(place p, int &column, int &row) const noexcept
    {
        column = p[0];
        row = p[1];
        return unsigned(column) - 1 < last_column_ && unsigned(row) - 1 < last_row_;
    }

    // Gives a place, not a bool and out-parameters: to GCC a call that writes through a
    // pointer writes memory, and then the model's parameters' loads stay in the drawing loop.
    SCREEN_POSITION_COLD place exactly(double cx, double cy) const noexcept
    {
        int t = across_.exactly(cx);
        int s = down_.exactly(cy);
        bool in = (t < 0 ? compared_with_nan() : t > 0) && (s < 0 ? compared_with_nan() : s > 0);
        return in ? place{t, s} : place{0, 0};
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
    // results go unused.
    static void settled(E &v) noexcept
    {
        if constexpr (std::is_same_v<E, long double>)
            __asm__ volatile("" : "+m"(v));
    }

    // low and every c within bound below 2^61 · range, range normal in [2^-900, 2^901).
    static bool estimable(double low, double range, double bound) noexcept
    {
        std::uint32_t er = exponent_field(range);
        return !(bits(range) >> 63) && er >= 1023 - 900 && er < 1023 + 901 && exponent_field(low) <= er + 60 &&
               exponent_field(bound) <= er + 60;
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

using screen_window = basic_screen_window<extended>;

#undef SCREEN_POSITION_HOT
#undef SCREEN_POSITION_COLD
