#pragma once

// The x87's extended format in software, for CPUs without it: a 64-bit significand
// with its leading bit, every result rounded to nearest even within the x87's
// exponent range, and the faults the x87 traps with the program's settings (overflow,
// division by zero, invalid operations). Quiet NaNs pass through arithmetic without a
// fault, as on the x87; an ordered comparison with one is invalid.
//
// Zero, infinity and NaN are told by exponents far outside the finite range, so that
// the inline paths check one range of the exponent they compute anyway: a product's
// exponent sum, a sum's larger exponent. What falls outside goes to the calls out of
// line (soft_extended_unusual.h), which tell the kinds apart.
#include <cstdint>
#include <cstring>

#include "platform/fpu/fault.h"
#include "platform/fpu/wide.h"

// The common cases inline into the caller's loop; the rest stays out of its way (and,
// defined in a header, inline only in the sense of the one-definition rule).
#define SOFT_EXTENDED_HOT inline __attribute__((always_inline))
#define SOFT_EXTENDED_COLD inline __attribute__((noinline, cold))

class soft_extended {
public:
    soft_extended() noexcept = default;

    SOFT_EXTENDED_HOT soft_extended(double v) noexcept
    {
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        std::uint32_t field = (bits >> 52) & 0x7ff;
        if (__builtin_expect(field - 1 < 0x7fe, 1))
            *this = soft_extended(std::uint32_t(bits >> 63), bits << 11 | std::uint64_t(1) << 63,
                                  std::int32_t(field) - 1023);
        else
            *this = from_unusual_double(bits).detached(); // by value: *this stays in registers
    }

    SOFT_EXTENDED_HOT soft_extended(int v) noexcept
    {
        neg_ = v < 0;
        std::uint64_t n = neg_ ? 0 - std::uint64_t(std::int64_t(v)) : std::uint64_t(v);
        if (n != 0) {
            int lz = __builtin_clzll(n);
            m_ = n << lz;
            e_ = 63 - lz;
        }
    }

    // The second rounding, to 53 bits or a subnormal; too large for a double: overflow.
    SOFT_EXTENDED_HOT explicit operator double() const noexcept
    {
        std::uint64_t bits;
        if (__builtin_expect(std::uint32_t(e_ + 1022) <= 2045, 1)) {
            // To nearest even by one add: half less one, plus the last bit kept, carries
            // exactly when the bits dropped are above half, or at half with that bit odd.
            std::uint64_t q = m_ >> 11;
            q += ((m_ & 0x7ff) + 0x3ff + (q & 1)) >> 11;
            bits = (std::uint64_t(e_ + 1022) << 52) + q; // a carry moves into the exponent
            if (bits >= std::uint64_t(0x7ff) << 52)
                fpu_fault(fpu_fault_kind::overflow);
        } else {
            bits = unusual_double_bits(m_, e_);
        }
        bits |= std::uint64_t(neg_) << 63;
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }

    // Toward zero; beyond int (or NaN, infinity): invalid, as the x87's conversion.
    SOFT_EXTENDED_HOT int truncated() const noexcept
    {
        if (e_ < 0) // below 1, zero among them
            return 0;
        if (e_ > 31 || (e_ == 31 && !(neg_ && m_ >> 32 == std::uint64_t(1) << 31)))
            fpu_fault(fpu_fault_kind::domain);
        std::uint64_t n = m_ >> (63 - e_);
        return int(neg_ ? 0 - n : n);
    }

    SOFT_EXTENDED_HOT friend soft_extended operator+(soft_extended p, soft_extended q) noexcept
    {
        return sum<false>(p, q);
    }
    SOFT_EXTENDED_HOT friend soft_extended operator-(soft_extended p, soft_extended q) noexcept
    {
        q.neg_ ^= 1;
        return sum<false>(p, q);
    }

    SOFT_EXTENDED_HOT friend soft_extended operator*(soft_extended p, soft_extended q) noexcept
    {
        std::int32_t e = p.e_ + q.e_;
        std::uint32_t neg = p.neg_ ^ q.neg_;
        // A power of two the compiler knows (extended(2) · c): the other factor moved,
        // exactly, without the product.
        if (__builtin_constant_p(p.m_) && p.m_ == std::uint64_t(1) << 63) {
            if (__builtin_expect(within(e, emin, emax), 1))
                return soft_extended(neg, q.m_, e);
        } else if (__builtin_constant_p(q.m_) && q.m_ == std::uint64_t(1) << 63) {
            if (__builtin_expect(within(e, emin, emax), 1))
                return soft_extended(neg, p.m_, e);
        } else if (__builtin_expect(within(e, emin, emax - 2), 1)) {
            // Finite factors whose product stays inside the range, carry of the rounding
            // included.
            std::uint64_t lo, hi = normalised_product(p.m_, q.m_, lo, e);
            return rounded_within(neg, hi, lo, e);
        }
        return unusual_product(p.detached(), q.detached()).detached();
    }

    SOFT_EXTENDED_HOT friend soft_extended operator/(soft_extended p, soft_extended q) noexcept
    {
        if (__builtin_expect(p.finite() && q.finite(), 1)) {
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
            return rounded(p.neg_ ^ q.neg_, quotient, below, e);
        }
        return unusual_quotient(p.detached(), q.detached()).detached();
    }

    SOFT_EXTENDED_HOT friend bool operator<(soft_extended p, soft_extended q) noexcept { return order(p, q) < 0; }
    SOFT_EXTENDED_HOT friend bool operator>(soft_extended p, soft_extended q) noexcept { return order(p, q) > 0; }
    SOFT_EXTENDED_HOT friend bool operator<=(soft_extended p, soft_extended q) noexcept { return order(p, q) <= 0; }
    SOFT_EXTENDED_HOT friend bool operator>=(soft_extended p, soft_extended q) noexcept { return order(p, q) >= 0; }

private:
    using u128 = unsigned __int128;
    static constexpr std::int32_t emax = 16383, emin = -16382; // the x87's normal range
    // Tiny values are kept normalised with exponents down to emin - 63; the kinds lie far
    // beyond, so that any exponent sum or difference with one of them does too.
    static constexpr std::int32_t zero_e = -(1 << 20), infinite_e = 1 << 21, nan_e = 1 << 22;

    std::uint64_t m_ = 0;     // significand with bit 63 set when finite; 0 for zero and infinity; a NaN's payload
    std::int32_t e_ = zero_e; // finite: the value is m_ · 2^(e_ - 63)
    std::uint32_t neg_ = 0;   // a whole word: a byte was merged into partial-register moves

    SOFT_EXTENDED_HOT soft_extended(std::uint32_t neg, std::uint64_t m, std::int32_t e) noexcept
        : m_(m), e_(e), neg_(neg)
    {
    }

    // A copy made field by field, for the operands and results of calls out of line:
    // where objects pass through memory (WebAssembly), handing a cold call the operands
    // themselves or the caller's own result would keep those in memory on the hot path.
    SOFT_EXTENDED_HOT soft_extended detached() const noexcept { return soft_extended(neg_, m_, e_); }

    SOFT_EXTENDED_HOT static bool within(std::int32_t e, std::int32_t low, std::int32_t high) noexcept
    {
        return std::uint32_t(e - low) <= std::uint32_t(high - low);
    }
    SOFT_EXTENDED_HOT bool finite() const noexcept { return within(e_, emin - 63, emax); }
    bool is_zero() const noexcept { return e_ == zero_e; }
    bool is_infinite() const noexcept { return e_ == infinite_e; }
    bool is_nan() const noexcept { return e_ == nan_e; }

    // The product of two significands with bit 63 set, the top bit moved to bit 63 of hi;
    // e, the sum of their exponents, becomes the product's.
    SOFT_EXTENDED_HOT static std::uint64_t normalised_product(std::uint64_t p, std::uint64_t q, std::uint64_t &lo,
                                                              std::int32_t &e) noexcept
    {
        std::uint64_t low, hi = wide::product(p, q, low); // in [2^126, 2^128)
        std::uint64_t top = hi >> 63, lz = top ^ 1;
        lo = low << lz;
        e += std::int32_t(top);
        return hi << lz | (low >> 63 & lz);
    }

    // hi with bit 63 set, the value (hi + lo · 2^-64) · 2^(e - 63), rounded to 64 bits;
    // e + 1 must lie inside the range for a carry out.
    SOFT_EXTENDED_HOT static soft_extended rounded_within(std::uint32_t neg, std::uint64_t hi, std::uint64_t lo,
                                                          std::int32_t e) noexcept
    {
        // Rounded up where lo is above half, or at half with hi odd.
        hi += (lo | (hi & 1)) > std::uint64_t(1) << 63;
        if (__builtin_expect(hi == 0, 0)) { // carried out: the next power of two
            hi = std::uint64_t(1) << 63;
            ++e;
        }
        return soft_extended(neg, hi, e);
    }

    // The same for any e: beyond the range the x87 traps the overflow; tiny values round
    // on the grid of its denormals (kept normalised here, with an exponent below emin).
    SOFT_EXTENDED_HOT static soft_extended rounded(std::uint32_t neg, std::uint64_t hi, std::uint64_t lo,
                                                   std::int32_t e) noexcept
    {
        if (__builtin_expect(!within(e, emin, emax - 1), 0))
            return rounded_at_the_ends(neg, hi, lo, e).detached();
        return rounded_within(neg, hi, lo, e);
    }

    // p + q. Unchecked: inline, for operands of one kind, finite or not; what its range
    // can't hold goes out of line. Checked: finite non-zero operands of any exponents.
    template <bool checked> SOFT_EXTENDED_HOT static soft_extended sum(soft_extended p, soft_extended q) noexcept
    {
        // Scalars, not the objects, so that nothing goes through memory. Which one is
        // larger: exponent, then significand, compared as one number.
        std::int32_t de = p.e_ - q.e_;
        bool q_larger = (u128(std::uint32_t(p.e_) ^ 0x80000000) << 64 | p.m_) <
                        (u128(std::uint32_t(q.e_) ^ 0x80000000) << 64 | q.m_);
        std::uint64_t bm = q_larger ? q.m_ : p.m_, sm = q_larger ? p.m_ : q.m_;
        std::int32_t be = q_larger ? q.e_ : p.e_;
        std::uint32_t neg = q_larger ? q.neg_ : p.neg_, d = q_larger ? 0 - de : de;
        if (checked) {
            if (d >= 64)
                return distant_sum(neg, p.neg_ != q.neg_, bm, sm, be, d).detached();
        } else if (__builtin_expect(d >= 64 || !within(be, emin + 126, emax - 2), 0)) {
            // Apart by 64 places or more (a zero, an infinity or a NaN with a finite
            // value among them), of another kind, or where the result may leave the range.
            return unusual_sum(p.detached(), q.detached()).detached();
        }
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
        if (__builtin_expect(hi == 0, 0)) { // cancelled to 64 bits or fewer: exact
            if (lo == 0)
                return soft_extended(); // +0, as the x87 rounding to nearest
            int lz = __builtin_clzll(lo);
            // Above emin where unchecked: be - 63 - lz >= emin + 126 - 126.
            return checked ? rounded(neg, lo << lz, 0, be - 63 - lz) : soft_extended(neg, lo << lz, be - 63 - lz);
        }
        int top = 63 ^ __builtin_clzll(hi), lz = 63 - top; // the place of hi's leading bit, the places above it
        hi = hi << lz | (lo >> 1 >> top);
        lo <<= lz;
        return checked ? rounded(neg, hi, lo, be - 62 + top) : rounded_within(neg, hi, lo, be - 62 + top);
    }

    // -1, 0, 1; a NaN is invalid. The kinds' exponents order magnitudes as they are:
    // zero below every finite value, infinity above.
    SOFT_EXTENDED_HOT static int order(soft_extended p, soft_extended q) noexcept
    {
        if (__builtin_expect(p.e_ == nan_e || q.e_ == nan_e, 0))
            fpu_fault(fpu_fault_kind::domain);
        if (p.neg_ != q.neg_)
            return p.e_ == zero_e && q.e_ == zero_e ? 0 : p.neg_ ? -1 : 1;
        int magnitude; // of p against q
        if (p.e_ != q.e_)
            magnitude = p.e_ < q.e_ ? -1 : 1;
        else
            magnitude = p.m_ < q.m_ ? -1 : p.m_ > q.m_;
        return p.neg_ ? -magnitude : magnitude;
    }

    inline static u128 shifted_rounded(u128 v, int drop) noexcept;
    SOFT_EXTENDED_COLD static soft_extended rounded_at_the_ends(std::uint32_t neg, std::uint64_t hi, std::uint64_t lo,
                                                                std::int32_t e) noexcept;
    SOFT_EXTENDED_COLD static soft_extended distant_sum(std::uint32_t neg, bool subtract, std::uint64_t bm,
                                                        std::uint64_t sm, std::int32_t be, std::uint32_t d) noexcept;
    SOFT_EXTENDED_COLD static soft_extended from_unusual_double(std::uint64_t bits) noexcept;
    SOFT_EXTENDED_COLD static std::uint64_t unusual_double_bits(std::uint64_t m, std::int32_t e) noexcept;
    inline static soft_extended quiet_nan(soft_extended p, soft_extended q) noexcept;
    SOFT_EXTENDED_COLD static soft_extended unusual_sum(soft_extended p, soft_extended q) noexcept;
    SOFT_EXTENDED_COLD static soft_extended unusual_product(soft_extended p, soft_extended q) noexcept;
    SOFT_EXTENDED_COLD static soft_extended unusual_quotient(soft_extended p, soft_extended q) noexcept;
};

// Toward zero, as the program's conversions to int (the x87's own type has its twin).
SOFT_EXTENDED_HOT int itrunc(soft_extended v) noexcept { return v.truncated(); }

#include "platform/fpu/soft_extended_unusual.h"

#undef SOFT_EXTENDED_HOT
#undef SOFT_EXTENDED_COLD
