#pragma once

// The x87's extended format in software, for CPUs without it: a 64-bit significand
// with its leading bit, every result rounded to nearest even within the x87's
// exponent range, and the faults the x87 traps with the program's settings (overflow,
// division by zero, invalid operations). Quiet NaNs pass through arithmetic without a
// fault, as on the x87; an ordered comparison with one is invalid.
#include <cstdint>
#include <cstring>

#include "platform/fpu/fault.h"
#include "platform/fpu/wide.h"

// The common cases inline into the caller's loop; the rest stays out of its way.
#define SOFT_EXTENDED_HOT inline __attribute__((always_inline))
#define SOFT_EXTENDED_COLD __attribute__((noinline, cold))

class soft_extended {
public:
    soft_extended() noexcept = default;

    SOFT_EXTENDED_HOT soft_extended(double v) noexcept
    {
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        neg_ = bits >> 63;
        std::uint32_t field = (bits >> 52) & 0x7ff;
        if (__builtin_expect(field - 1 < 0x7fe, 1)) {
            m_ = bits << 11 | std::uint64_t(1) << 63;
            e_ = std::int32_t(field) - 1023;
            kind_ = finite;
        } else {
            *this = from_unusual_double(bits, field); // by value: *this stays in registers
        }
    }

    SOFT_EXTENDED_HOT soft_extended(int v) noexcept
    {
        neg_ = v < 0;
        std::uint64_t n = neg_ ? 0 - std::uint64_t(std::int64_t(v)) : std::uint64_t(v);
        if (n == 0) {
            kind_ = zero;
            return;
        }
        int lz = __builtin_clzll(n);
        m_ = n << lz;
        e_ = 63 - lz;
        kind_ = finite;
    }

    // The second rounding, to 53 bits or a subnormal; too large for a double: overflow.
    SOFT_EXTENDED_HOT explicit operator double() const noexcept
    {
        std::uint64_t bits;
        if (__builtin_expect(kind_ == finite && e_ >= -1022 && e_ <= 1023, 1)) {
            // To nearest even by one add: half less one, plus the last bit kept, carries
            // exactly when the bits dropped are above half, or at half with that bit odd.
            std::uint64_t q = m_ >> 11;
            q += ((m_ & 0x7ff) + 0x3ff + (q & 1)) >> 11;
            bits = (std::uint64_t(e_ + 1022) << 52) + q; // a carry moves into the exponent
            if (bits >= std::uint64_t(0x7ff) << 52)
                fpu_fault(fpu_fault_kind::overflow);
        } else {
            bits = unusual_double_bits(kind_, m_, e_);
        }
        bits |= std::uint64_t(neg_) << 63;
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }

    // Toward zero; beyond int (or NaN, infinity): invalid, as the x87's conversion.
    SOFT_EXTENDED_HOT int truncated() const noexcept
    {
        if (kind_ == zero)
            return 0;
        if (kind_ != finite || e_ > 31 || (e_ == 31 && !(neg_ && m_ >> 32 == std::uint64_t(1) << 31)))
            fpu_fault(fpu_fault_kind::domain);
        if (e_ < 0)
            return 0;
        std::uint64_t n = m_ >> (63 - e_);
        return int(neg_ ? 0 - n : n);
    }

    SOFT_EXTENDED_HOT friend soft_extended operator+(soft_extended p, soft_extended q) noexcept { return sum(p, q); }
    SOFT_EXTENDED_HOT friend soft_extended operator-(soft_extended p, soft_extended q) noexcept
    {
        q.neg_ = !q.neg_;
        return sum(p, q);
    }

    SOFT_EXTENDED_HOT friend soft_extended operator*(soft_extended p, soft_extended q) noexcept
    {
        if (__builtin_expect((p.kind_ | q.kind_) == finite, 1)) {
            bool neg = p.neg_ != q.neg_;
            // A power of two the compiler knows (extended(2) · c): the other factor moved,
            // exactly, without the product.
            if (__builtin_constant_p(p.m_) && p.m_ == std::uint64_t(1) << 63)
                return rounded(neg, q.m_, 0, p.e_ + q.e_);
            if (__builtin_constant_p(q.m_) && q.m_ == std::uint64_t(1) << 63)
                return rounded(neg, p.m_, 0, p.e_ + q.e_);
            std::uint64_t lo, hi = wide::product(p.m_, q.m_, lo); // in [2^126, 2^128)
            int lz = int(~hi >> 63);
            return rounded(neg, hi << lz | (lo >> 63 & lz), lo << lz, p.e_ + q.e_ + 1 - lz);
        }
        return unusual_product(p.detached(), q.detached()).detached();
    }

    SOFT_EXTENDED_HOT friend soft_extended operator/(soft_extended p, soft_extended q) noexcept
    {
        if (__builtin_expect((p.kind_ | q.kind_) == finite, 1)) {
            std::int32_t e = p.e_ - q.e_;
            std::uint64_t hi = p.m_, lo = 0; // p.m_ · 2^64, or · 2^63 when not below q.m_
            if (p.m_ >= q.m_) {
                lo = hi << 63;
                hi >>= 1;
            } else {
                --e;
            }
            // One 128/64 division gives the 64 bits kept; the rest against half the divisor
            // stands for the bits below them. (A quotient of two 64-bit significands is
            // never exactly halfway between two: it lies above half or below.)
            std::uint64_t r;
            std::uint64_t quotient = wide::quotient(hi, lo, q.m_, r);
            std::uint64_t below = r > q.m_ >> 1 ? std::uint64_t(1) << 63 | 1 : r != 0;
            return rounded(p.neg_ != q.neg_, quotient, below, e);
        }
        return unusual_quotient(p.detached(), q.detached()).detached();
    }

    SOFT_EXTENDED_HOT friend bool operator<(soft_extended p, soft_extended q) noexcept { return order(p, q) < 0; }
    SOFT_EXTENDED_HOT friend bool operator>(soft_extended p, soft_extended q) noexcept { return order(p, q) > 0; }
    SOFT_EXTENDED_HOT friend bool operator<=(soft_extended p, soft_extended q) noexcept { return order(p, q) <= 0; }
    SOFT_EXTENDED_HOT friend bool operator>=(soft_extended p, soft_extended q) noexcept { return order(p, q) >= 0; }

private:
    using u128 = unsigned __int128;
    enum kind : std::uint8_t { finite = 0, zero = 1, infinite = 2, nan = 4 };
    static constexpr std::int32_t emax = 16383, emin = -16382; // the x87's normal range

    std::uint64_t m_ = 0; // significand with bit 63 set when finite; a NaN's payload
    std::int32_t e_ = 0;  // finite: the value is m_ · 2^(e_ - 63)
    // Sign and kind in whole words: as bytes side by side they were merged into
    // partial-register moves and stack traffic in the caller's loop.
    std::uint32_t neg_ = 0;
    std::uint32_t kind_ = zero;

    SOFT_EXTENDED_HOT soft_extended(bool neg, std::uint32_t kind, std::uint64_t m = 0, std::int32_t e = 0) noexcept
        : m_(m), e_(e), neg_(neg), kind_(kind)
    {
    }

    // A copy made field by field, for the operands and results of calls out of line:
    // where objects pass through memory (WebAssembly), handing a cold call the operands
    // themselves or the caller's own result would keep those in memory on the hot path.
    SOFT_EXTENDED_HOT soft_extended detached() const noexcept { return soft_extended(neg_, kind_, m_, e_); }

    // v / 2^drop to nearest even, for drop >= 1.
    static u128 shifted_rounded(u128 v, int drop) noexcept
    {
        if (drop > 128)
            return 0;
        if (drop == 128)
            return v > u128(1) << 127;
        u128 q = v >> drop, rest = v & ((u128(1) << drop) - 1), half = u128(1) << (drop - 1);
        return q + (rest > half || (rest == half && (q & 1)));
    }

    // hi with bit 63 set, the value (hi + lo · 2^-64) · 2^(e - 63), rounded to 64 bits.
    SOFT_EXTENDED_HOT static soft_extended rounded(bool neg, std::uint64_t hi, std::uint64_t lo, std::int32_t e) noexcept
    {
        if (__builtin_expect(std::uint32_t(e - emin) > std::uint32_t(emax - emin), 0))
            return rounded_out_of_range(neg, u128(hi) << 64 | lo, e).detached();
        // Rounded up where lo is above half, or at half with hi odd.
        hi += (lo | (hi & 1)) > std::uint64_t(1) << 63;
        if (__builtin_expect(hi == 0, 0)) { // carried out: the next power of two
            hi = std::uint64_t(1) << 63;
            if (++e > emax)
                fpu_fault(fpu_fault_kind::overflow);
        }
        return soft_extended(neg, finite, hi, e);
    }

    // Beyond the range: the x87 traps the overflow; tiny values round on the grid of
    // its denormals (kept normalised here, with an exponent below emin).
    SOFT_EXTENDED_COLD static soft_extended rounded_out_of_range(bool neg, u128 sig, std::int32_t e) noexcept
    {
        if (e > emax)
            fpu_fault(fpu_fault_kind::overflow);
        std::int64_t drop = 64 + std::int64_t(emin) - e;
        u128 n = shifted_rounded(sig, drop > 129 ? 129 : int(drop));
        if (n == 0)
            return soft_extended(neg, zero);
        int lz = __builtin_clzll(std::uint64_t(n)); // n <= 2^63
        return soft_extended(neg, finite, std::uint64_t(n) << lz, emin - lz);
    }

    SOFT_EXTENDED_HOT static soft_extended sum(soft_extended p, soft_extended q) noexcept
    {
        if (__builtin_expect((p.kind_ | q.kind_) == finite, 1)) {
            // Scalars, not the objects, so that nothing goes through memory; the larger
            // one chosen without branches (its side changes from one step to the next).
            std::int64_t de = std::int64_t(p.e_) - q.e_;
            std::uint64_t swap = 0 - std::uint64_t(2 * de - (p.m_ < q.m_) < 0); // all ones: q larger
            std::uint64_t bm = p.m_ ^ ((p.m_ ^ q.m_) & swap), sm = bm ^ p.m_ ^ q.m_;
            std::int32_t be = p.e_ ^ ((p.e_ ^ q.e_) & std::int32_t(swap));
            bool neg = p.neg_ ^ ((p.neg_ ^ q.neg_) & swap);
            std::uint64_t d = std::uint64_t(de < 0 ? -de : de);
            if (__builtin_expect(d >= 64, 0))
                return distant_sum(neg, p.neg_ != q.neg_, bm, sm, be, std::uint32_t(d)).detached();
            // The larger at bits 126 to 63, the smaller aligned below it: 128 bits hold
            // both exactly, and their sum too, without a carry out.
            std::uint64_t bhi = bm >> 1, blo = bm << 63, shi = sm >> 1 >> d, slo = sm << (63 - d);
            std::uint64_t hi, lo;
            if (p.neg_ == q.neg_) {
                lo = blo + slo;
                hi = bhi + shi + (lo < blo);
            } else {
                lo = blo - slo;
                hi = bhi - shi - (blo < slo);
            }
            if (__builtin_expect(hi == 0, 0)) // cancelled to 64 bits or fewer: exact
                return lo ? rounded(neg, lo << __builtin_clzll(lo), 0, be - 63 - __builtin_clzll(lo))
                          : soft_extended(false, zero);
            int lz = __builtin_clzll(hi);
            return rounded(neg, hi << lz | (lo >> 1 >> (63 - lz)), lo << lz, be + 1 - lz);
        }
        return unusual_sum(p.detached(), q.detached()).detached();
    }

    // Operands 64 or more places apart: the smaller one shifted with a sticky bit.
    SOFT_EXTENDED_COLD static soft_extended distant_sum(bool neg, bool subtract, std::uint64_t bm, std::uint64_t sm,
                                                        std::int32_t be, std::uint32_t d) noexcept
    {
        // Below the 64 bits kept, 63 more and a sticky bit: exact enough to round once.
        u128 big = u128(bm) << 63, small;
        if (d < 127)
            small = (u128(sm) << 63) >> d | ((sm << (127 - d)) != 0);
        else
            small = 1;
        u128 r = subtract ? big - small : big + small;
        std::uint64_t hi = std::uint64_t(r >> 64), lo = std::uint64_t(r);
        int lz = __builtin_clzll(hi); // r >= 2^125
        return rounded(neg, hi << lz | (lo >> 1 >> (63 - lz)), lo << lz, be + 1 - lz);
    }

    // -1, 0, 1; a NaN is invalid.
    SOFT_EXTENDED_HOT static int order(soft_extended p, soft_extended q) noexcept
    {
        if (__builtin_expect((p.kind_ | q.kind_) & nan, 0))
            fpu_fault(fpu_fault_kind::domain);
        if (p.kind_ == zero && q.kind_ == zero)
            return 0;
        if (p.neg_ != q.neg_)
            return p.kind_ == zero ? (q.neg_ ? 1 : -1) : (p.neg_ ? -1 : 1);
        int magnitude; // of p against q
        if (p.kind_ != finite || q.kind_ != finite)
            magnitude = p.kind_ == q.kind_ ? 0 : (p.kind_ == infinite || q.kind_ == zero) ? 1 : -1;
        else if (p.e_ != q.e_)
            magnitude = p.e_ < q.e_ ? -1 : 1;
        else
            magnitude = p.m_ < q.m_ ? -1 : p.m_ > q.m_;
        return p.neg_ ? -magnitude : magnitude;
    }

    SOFT_EXTENDED_COLD static soft_extended from_unusual_double(std::uint64_t bits, std::uint32_t field) noexcept
    {
        bool neg = bits >> 63;
        std::uint64_t fraction = bits & ((std::uint64_t(1) << 52) - 1);
        if (field == 0x7ff)
            return soft_extended(neg, fraction ? nan : infinite, fraction << 11);
        if (fraction == 0)
            return soft_extended(neg, zero);
        int lz = __builtin_clzll(fraction); // a subnormal
        return soft_extended(neg, finite, fraction << lz, -1074 + 63 - lz);
    }

    // Bits of the double without its sign, for all but normal doubles.
    SOFT_EXTENDED_COLD static std::uint64_t unusual_double_bits(std::uint32_t kind, std::uint64_t m, std::int32_t e) noexcept
    {
        switch (kind) {
        case zero:
            return 0;
        case infinite:
            return std::uint64_t(0x7ff) << 52;
        case nan:
            return std::uint64_t(0x7ff) << 52 | std::uint64_t(1) << 51 | m >> 11;
        default:
            break;
        }
        if (e > 1023)
            fpu_fault(fpu_fault_kind::overflow);
        // A subnormal, or the smallest normal when rounding carries into bit 52.
        std::int64_t below = -1022 - std::int64_t(e);
        return std::uint64_t(shifted_rounded(m, int(11 + (below > 200 ? 200 : below))));
    }

    // x87 rule for two NaNs: the one with the larger significand.
    static soft_extended quiet_nan(soft_extended p, soft_extended q) noexcept
    {
        if (!(p.kind_ & nan))
            return q;
        if (!(q.kind_ & nan))
            return p;
        return q.m_ > p.m_ ? q : p;
    }

    SOFT_EXTENDED_COLD static soft_extended unusual_sum(soft_extended p, soft_extended q) noexcept
    {
        if ((p.kind_ | q.kind_) & nan)
            return quiet_nan(p, q);
        if (p.kind_ == infinite || q.kind_ == infinite) {
            if (p.kind_ == infinite && q.kind_ == infinite && p.neg_ != q.neg_)
                fpu_fault(fpu_fault_kind::domain);
            return p.kind_ == infinite ? p : q;
        }
        if (p.kind_ == zero && q.kind_ == zero)
            return soft_extended(p.neg_ && q.neg_, zero);
        return p.kind_ == zero ? q : p;
    }

    SOFT_EXTENDED_COLD static soft_extended unusual_product(soft_extended p, soft_extended q) noexcept
    {
        if ((p.kind_ | q.kind_) & nan)
            return quiet_nan(p, q);
        bool neg = p.neg_ != q.neg_;
        if ((p.kind_ | q.kind_) == (zero | infinite))
            fpu_fault(fpu_fault_kind::domain);
        return soft_extended(neg, (p.kind_ | q.kind_) & infinite ? infinite : zero);
    }

    SOFT_EXTENDED_COLD static soft_extended unusual_quotient(soft_extended p, soft_extended q) noexcept
    {
        if ((p.kind_ | q.kind_) & nan)
            return quiet_nan(p, q);
        bool neg = p.neg_ != q.neg_;
        if (p.kind_ == q.kind_) // 0/0, inf/inf
            fpu_fault(fpu_fault_kind::domain);
        if (q.kind_ == zero) {
            if (p.kind_ == finite)
                fpu_fault(fpu_fault_kind::divide_by_zero);
            return soft_extended(neg, infinite);
        }
        return soft_extended(neg, p.kind_ == infinite ? infinite : zero);
    }
};

#undef SOFT_EXTENDED_HOT
#undef SOFT_EXTENDED_COLD
