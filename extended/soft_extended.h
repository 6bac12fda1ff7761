#pragma once

// The x87's extended format in software, for CPUs without it: a 64-bit significand
// with its leading bit, every result rounded to nearest even within the x87's
// exponent range, and the faults the x87 traps with the program's settings (overflow,
// division by zero, invalid operations). Quiet NaNs pass through arithmetic without a
// fault, as on the x87; an ordered comparison with one is invalid.
//
// Zero, infinity, NaN and a double's subnormal not yet normalised are told by exponents
// far outside the finite range, so that the inline paths check one range of the
// exponent they compute anyway: a product's exponent sum, a sum's larger exponent. Just
// outside it, what an orbit may meet on every step stays inline too: a product with a
// zero or with one subnormal, a sum with a summand too small to move the other, a
// result that becomes a subnormal double. What falls further outside goes to the calls
// out of line (soft_extended_cold.h), which tell the kinds apart. So a conversion
// from double needs no call, and the compiler shares the conversions of one value and
// moves those of a loop's constants out of the loop. A subnormal is normalised where a
// product meets it, not in the conversion: there, by a branch or by selects, it made
// the chaotic orbit some 4 % slower.
#include <cstdint>
#include <cstring>

#include "extended/fault.h"
#include "extended/wide.h"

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
        // Zeros, subnormals, infinities and NaNs: their kind's exponent.
        std::uint32_t kind_e = std::uint32_t(zero_e) + (std::uint32_t(bits << 12 != 0) << 1 | (field & 1)) * kind_step;
        e_ = __builtin_expect(field - 1 < 0x7fe, 1) ? std::int32_t(field - 1023) : std::int32_t(kind_e);
        m_ = bits << 11 | top_bit;
        neg_ = std::uint32_t(bits >> 63);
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
        if (__builtin_expect(within(e_, -1022, 1023), 1)) {
            bits = (std::uint64_t(e_ + 1022) << 52) + rounded_down(m_, 11); // a carry moves into the exponent
            if (bits >= std::uint64_t(0x7ff) << 52)
                fpu_fault(fpu_fault_kind::overflow);
        } else if (within(e_, -1074, -1023)) {
            // A subnormal, or the smallest normal where the rounding carries into bit 52.
            bits = rounded_down(m_, -1011 - e_);
        } else if (e_ == zero_e) {
            bits = 0;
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
            return truncated_beyond_int();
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

    // Products are rounded where they are used (product, below): so a comparison of a sum of
    // two can see their factors.
    class product;
    class sum_of_products;
    friend product operator*(soft_extended p, soft_extended q) noexcept;
    friend sum_of_products operator+(product a, product b) noexcept;
    friend bool operator>(sum_of_products s, soft_extended k) noexcept;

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
        return unpack(out_of_line_quotient(pack(p), pack(q)));
    }

    SOFT_EXTENDED_HOT friend bool operator<(soft_extended p, soft_extended q) noexcept { return order(p, q) < 0; }
    SOFT_EXTENDED_HOT friend bool operator>(soft_extended p, soft_extended q) noexcept { return order(p, q) > 0; }
    SOFT_EXTENDED_HOT friend bool operator<=(soft_extended p, soft_extended q) noexcept { return order(p, q) <= 0; }
    SOFT_EXTENDED_HOT friend bool operator>=(soft_extended p, soft_extended q) noexcept { return order(p, q) >= 0; }

private:
    using u128 = unsigned __int128;
    static constexpr std::int32_t emax = 16383, emin = -16382; // the x87's normal range
    // Tiny values are kept normalised with exponents down to emin - 63; the kinds lie far
    // beyond, so that any exponent sum or difference with one of them does too. Numbered
    // as a double tells them (fraction not zero, exponent field all ones): zero lies below
    // every finite value, infinity above, and a subnormal and NaN above that, so that an
    // ordered comparison tells both by one test.
    static constexpr std::int32_t zero_e = -(1 << 20), kind_step = 1 << 22, infinite_e = zero_e + kind_step,
                                  subnormal_e = zero_e + 2 * kind_step, nan_e = zero_e + 3 * kind_step;
    static constexpr std::uint64_t top_bit = std::uint64_t(1) << 63;

    // Bit 63 set, as in the x87's own format: the significand of a finite value; for zero
    // and infinity nothing more; below it a NaN's payload or a subnormal's fraction.
    std::uint64_t m_ = top_bit;
    std::int32_t e_ = zero_e; // finite: the value is m_ · 2^(e_ - 63)
    std::uint32_t neg_ = 0;   // a whole word: a byte was merged into partial-register moves

    SOFT_EXTENDED_HOT soft_extended(std::uint32_t neg, std::uint64_t m, std::int32_t e) noexcept
        : m_(m), e_(e), neg_(neg)
    {
    }

    // Calls out of line take and return values as one 128-bit scalar: an object would
    // pass through memory, and stores the compiler can't see through keep the loop's
    // other loads (the model's parameters) from moving out of the loop.
    using packed = u128;
    SOFT_EXTENDED_HOT static packed pack(soft_extended v) noexcept
    {
        return packed(v.m_) | packed(std::uint32_t(v.e_)) << 64 | packed(v.neg_) << 96;
    }
    SOFT_EXTENDED_HOT static soft_extended unpack(packed v) noexcept
    {
        return soft_extended(std::uint32_t(v >> 96), std::uint64_t(v), std::int32_t(std::uint32_t(v >> 64)));
    }

    SOFT_EXTENDED_HOT static bool within(std::int32_t e, std::int32_t low, std::int32_t high) noexcept
    {
        return std::uint32_t(e - low) <= std::uint32_t(high - low);
    }
    SOFT_EXTENDED_HOT bool finite() const noexcept { return within(e_, emin - 63, emax); }
    bool is_zero() const noexcept { return e_ == zero_e; }
    bool is_infinite() const noexcept { return e_ == infinite_e; }
    bool is_nan() const noexcept { return e_ == nan_e; }

    // m / 2^drop to nearest even, for drop in [1, 63], by one add: half less one, plus the
    // last bit kept, carries exactly when the bits dropped are above half, or at half with
    // that bit odd.
    SOFT_EXTENDED_HOT static std::uint64_t rounded_down(std::uint64_t m, int drop) noexcept
    {
        std::uint64_t q = m >> drop, half = std::uint64_t(1) << (drop - 1);
        return q + (((m & (2 * half - 1)) + (half - 1) + (q & 1)) >> drop);
    }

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
            hi = top_bit;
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
            return unpack(rounded_at_the_ends(neg, hi, lo, e));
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
                return unpack(distant_sum(neg, p.neg_ != q.neg_, bm, sm, be, d));
        } else if (__builtin_expect(d >= 64 || !within(be, emin + 126, emax - 2), 0)) {
            // A finite value and one below a quarter of its last place (a zero among
            // them): the larger as it is, even where a power of two loses to the smaller.
            if (d >= 66 && within(be, emin - 63, emax))
                return soft_extended(neg, bm, be);
            // Else apart by 64 or 65 places, of another kind (an infinity, a NaN or a
            // subnormal with a value, two zeros), or where the result may leave the range.
            return unpack(out_of_line_sum(pack(p), pack(q)));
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

    // p · q rounded.
    SOFT_EXTENDED_HOT static soft_extended multiplied(soft_extended p, soft_extended q) noexcept
    {
        std::int32_t e = p.e_ + q.e_;
        std::uint32_t neg = p.neg_ ^ q.neg_;
        // A power of two the compiler knows (extended(2) · c): the other factor moved,
        // exactly, without the product. (A zero or infinity, with that significand too,
        // fails the range test.)
        if (__builtin_constant_p(p.m_) && p.m_ == top_bit) {
            if (__builtin_expect(within(e, emin, emax), 1))
                return soft_extended(neg, q.m_, e);
        } else if (__builtin_constant_p(q.m_) && q.m_ == top_bit) {
            if (__builtin_expect(within(e, emin, emax), 1))
                return soft_extended(neg, p.m_, e);
        } else if (__builtin_expect(within(e, emin, emax - 2), 1)) {
            // Finite factors whose product stays inside the range, carry of the rounding
            // included.
            std::uint64_t lo, hi = normalised_product(p.m_, q.m_, lo, e);
            return rounded_within(neg, hi, lo, e);
        }
        // A zero and a finite value or a zero: their exponents' sum lies below any other.
        if (e <= zero_e + emax)
            return soft_extended(neg, top_bit, zero_e);
        // A double's subnormal and a finite value or another: normalised, the product
        // rounded anywhere in the range.
        if (within(e, subnormal_e + emin - 63, subnormal_e + emax) ||
            ((p.e_ == subnormal_e) & (q.e_ == subnormal_e))) {
            p = p.e_ == subnormal_e ? normal(p) : p;
            q = q.e_ == subnormal_e ? normal(q) : q;
            e = p.e_ + q.e_;
            std::uint64_t lo, hi = normalised_product(p.m_, q.m_, lo, e);
            return rounded(neg, hi, lo, e);
        }
        return unpack(out_of_line_product(pack(p), pack(q)));
    }

    // A double's subnormal as the finite value it stands for.
    SOFT_EXTENDED_HOT static soft_extended normal(soft_extended s) noexcept
    {
        std::uint64_t fraction = s.m_ & ~top_bit; // the double's fraction, shifted up by 11 places
        int lz = __builtin_clzll(fraction);
        return soft_extended(s.neg_, fraction << lz, -1022 - lz);
    }

    // -1, 0, 1; a NaN is invalid. The kinds' exponents order magnitudes as they are:
    // zero below every finite value, infinity above (subnormals go out of line).
    SOFT_EXTENDED_HOT static int order(soft_extended p, soft_extended q) noexcept
    {
        if (__builtin_expect(p.e_ >= subnormal_e || q.e_ >= subnormal_e, 0))
            return unusual_order(pack(p), pack(q));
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
    SOFT_EXTENDED_COLD static packed rounded_at_the_ends(std::uint32_t neg, std::uint64_t hi, std::uint64_t lo,
                                                         std::int32_t e) noexcept;
    SOFT_EXTENDED_COLD static packed distant_sum(std::uint32_t neg, bool subtract, std::uint64_t bm, std::uint64_t sm,
                                                 std::int32_t be, std::uint32_t d) noexcept;
    SOFT_EXTENDED_COLD static std::uint64_t unusual_double_bits(std::uint64_t m, std::int32_t e) noexcept;
    SOFT_EXTENDED_COLD int truncated_beyond_int() const noexcept;
    SOFT_EXTENDED_COLD static int unusual_order(packed p, packed q) noexcept;
    inline static soft_extended quiet_nan(soft_extended p, soft_extended q) noexcept;
    inline static soft_extended arrived(packed v) noexcept;
    inline static soft_extended unusual_sum(soft_extended p, soft_extended q) noexcept;
    inline static soft_extended unusual_product(soft_extended p, soft_extended q) noexcept;
    inline static soft_extended unusual_quotient(soft_extended p, soft_extended q) noexcept;
    SOFT_EXTENDED_COLD static packed out_of_line_sum(packed p, packed q) noexcept
    {
        return pack(unusual_sum(arrived(p), arrived(q)));
    }
    SOFT_EXTENDED_COLD static packed out_of_line_product(packed p, packed q) noexcept
    {
        return pack(unusual_product(arrived(p), arrived(q)));
    }
    SOFT_EXTENDED_COLD static packed out_of_line_quotient(packed p, packed q) noexcept
    {
        return pack(unusual_quotient(arrived(p), arrived(q)));
    }
};

// Toward zero, as the program's conversions to int (the x87's own type has its twin).
SOFT_EXTENDED_HOT int itrunc(soft_extended v) noexcept { return v.truncated(); }

// A product as it is written: rounded once it is used as a value. Only a sum of two
// compared with a value waits longer.
class soft_extended::product {
public:
    SOFT_EXTENDED_HOT product(soft_extended p, soft_extended q) noexcept : p_(p), q_(q) {}
    SOFT_EXTENDED_HOT operator soft_extended() const noexcept { return multiplied(p_, q_); }
    SOFT_EXTENDED_HOT explicit operator double() const noexcept { return double(multiplied(p_, q_)); }

    // 2^(sum of the exponents + 2) bounds the rounded product's magnitude; a double's
    // subnormal counts as 2^-1023, above it. For zeros and the other kinds the exponent
    // sum lies far outside the range.
    SOFT_EXTENDED_HOT std::int32_t bound() const noexcept { return bound_e(p_) + bound_e(q_) + 2; }

private:
    soft_extended p_, q_;

    SOFT_EXTENDED_HOT static std::int32_t bound_e(soft_extended v) noexcept
    {
        return v.e_ == subnormal_e ? -1023 : v.e_;
    }
};

class soft_extended::sum_of_products {
public:
    SOFT_EXTENDED_HOT sum_of_products(product a, product b) noexcept : a_(a), b_(b) {}
    SOFT_EXTENDED_HOT operator soft_extended() const noexcept
    {
        soft_extended a = a_, b = b_; // in this order, as their faults would come
        return a + b;
    }

private:
    product a_, b_;
    friend bool operator>(sum_of_products s, soft_extended k) noexcept;
};

SOFT_EXTENDED_HOT soft_extended::product operator*(soft_extended p, soft_extended q) noexcept { return {p, q}; }

SOFT_EXTENDED_HOT soft_extended::sum_of_products operator+(soft_extended::product a, soft_extended::product b) noexcept
{
    return {a, b};
}

// The circle test's comparison. The sum's magnitude lies below 2^(the larger bound + 1);
// where that is below a finite k's magnitude, k's sign alone decides, and nothing the
// sum would compute could fault. Else the sum as it is. Each bound is compared on its
// own: which of the two is larger follows the orbit, and a branch on it (the compiler
// made one) went wrong on a third of the steps.
SOFT_EXTENDED_HOT bool operator>(soft_extended::sum_of_products s, soft_extended k) noexcept
{
    std::int32_t a = s.a_.bound(), b = s.b_.bound();
    if (k.finite() && a + 1 < k.e_ && b + 1 < k.e_)
        return k.neg_;
    return soft_extended(s) > k;
}

// The cold paths' definitions, which need the whole class.
#include "extended/soft_extended_cold.h"

#undef SOFT_EXTENDED_HOT
#undef SOFT_EXTENDED_COLD
