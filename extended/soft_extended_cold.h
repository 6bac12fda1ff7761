#pragma once

// The software extended type's calls out of line: zeros, infinities, NaNs and
// subnormals, results at the ends of the range, sums of operands far apart. Only
// soft_extended.h includes this file, at its end, once the class is complete.

// v / 2^drop to nearest even, for drop >= 1.
soft_extended::u128 soft_extended::shifted_rounded(u128 v, int drop) noexcept
{
    if (drop > 128)
        return 0;
    if (drop == 128)
        return v > u128(1) << 127;
    u128 q = v >> drop, rest = v & ((u128(1) << drop) - 1), half = u128(1) << (drop - 1);
    return q + (rest > half || (rest == half && (q & 1)));
}

// At the top of the range a carry, and beyond it any value, overflows: the x87 traps
// that. Tiny values round on the grid of its denormals.
soft_extended::packed soft_extended::rounded_at_the_ends(std::uint32_t neg, std::uint64_t hi, std::uint64_t lo,
                                                        std::int32_t e) noexcept
{
    if (e >= emin) {
        soft_extended r = rounded_within(neg, hi, lo, e);
        if (r.e_ > emax)
            fpu_fault(fpu_fault_kind::overflow);
        return pack(r);
    }
    std::int64_t drop = 64 + std::int64_t(emin) - e;
    u128 n = shifted_rounded(u128(hi) << 64 | lo, drop > 129 ? 129 : int(drop));
    if (n == 0)
        return pack(soft_extended(neg, top_bit, zero_e));
    int lz = __builtin_clzll(std::uint64_t(n)); // n <= 2^63
    return pack(soft_extended(neg, std::uint64_t(n) << lz, emin - lz));
}

// Operands 64 or more places apart: the smaller one shifted with a sticky bit.
soft_extended::packed soft_extended::distant_sum(std::uint32_t neg, bool subtract, std::uint64_t bm,
                                                std::uint64_t sm, std::int32_t be, std::uint32_t d) noexcept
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
    return pack(rounded(neg, hi << lz | (lo >> 1 >> (63 - lz)), lo << lz, be + 1 - lz));
}

// An operand of a call out of line: a double's subnormal made a finite value, any other
// value as it is.
soft_extended soft_extended::arrived(packed v) noexcept
{
    soft_extended p = unpack(v);
    return p.e_ == subnormal_e ? normal(p) : p;
}

// Bits of the double without its sign: infinities, NaNs, subnormals as they came, values
// beyond a double's range and below half its smallest subnormal.
std::uint64_t soft_extended::unusual_double_bits(std::uint64_t m, std::int32_t e) noexcept
{
    if (e == subnormal_e) // exactly the double it came from
        return (m & ~top_bit) >> 11;
    if (e == infinite_e)
        return std::uint64_t(0x7ff) << 52;
    if (e == nan_e)
        return std::uint64_t(0x7ff) << 52 | std::uint64_t(1) << 51 | (m & ~top_bit) >> 11;
    if (e > 1023)
        fpu_fault(fpu_fault_kind::overflow);
    // Zero, or the smallest subnormal from a value above half of it.
    std::int64_t below = -1022 - std::int64_t(e);
    return std::uint64_t(shifted_rounded(m, int(11 + (below > 200 ? 200 : below))));
}

// x87 rule for two NaNs: the one with the larger significand.
soft_extended soft_extended::quiet_nan(soft_extended p, soft_extended q) noexcept
{
    if (!p.is_nan())
        return q;
    if (!q.is_nan())
        return p;
    return q.m_ > p.m_ ? q : p;
}

int soft_extended::truncated_beyond_int() const noexcept
{
    if (e_ == subnormal_e)
        return 0;
    fpu_fault(fpu_fault_kind::domain);
}

int soft_extended::unusual_order(packed pp, packed qp) noexcept
{
    soft_extended p = arrived(pp), q = arrived(qp);
    if (p.is_nan() || q.is_nan())
        fpu_fault(fpu_fault_kind::domain);
    return order(p, q);
}

soft_extended soft_extended::unusual_sum(soft_extended p, soft_extended q) noexcept
{
    if (p.is_nan() || q.is_nan())
        return quiet_nan(p, q);
    if (p.is_infinite() || q.is_infinite()) {
        if (p.is_infinite() && q.is_infinite() && p.neg_ != q.neg_)
            fpu_fault(fpu_fault_kind::domain);
        return p.is_infinite() ? p : q;
    }
    if (p.is_zero() && q.is_zero())
        return soft_extended(p.neg_ & q.neg_, top_bit, zero_e);
    if (p.is_zero())
        return q;
    if (q.is_zero())
        return p;
    return sum<true>(p, q);
}

soft_extended soft_extended::unusual_product(soft_extended p, soft_extended q) noexcept
{
    if (p.is_nan() || q.is_nan())
        return quiet_nan(p, q);
    std::uint32_t neg = p.neg_ ^ q.neg_;
    bool zero = p.is_zero() || q.is_zero(), infinite = p.is_infinite() || q.is_infinite();
    if (zero && infinite)
        fpu_fault(fpu_fault_kind::domain);
    if (zero || infinite)
        return soft_extended(neg, top_bit, zero ? zero_e : infinite_e);
    std::int32_t e = p.e_ + q.e_; // finite, the product at an end of the range
    std::uint64_t lo, hi = normalised_product(p.m_, q.m_, lo, e);
    return rounded(neg, hi, lo, e);
}

soft_extended soft_extended::unusual_quotient(soft_extended p, soft_extended q) noexcept
{
    if (p.finite() && q.finite())
        return p / q;
    if (p.is_nan() || q.is_nan())
        return quiet_nan(p, q);
    std::uint32_t neg = p.neg_ ^ q.neg_;
    if ((p.is_zero() && q.is_zero()) || (p.is_infinite() && q.is_infinite()))
        fpu_fault(fpu_fault_kind::domain);
    if (q.is_zero()) {
        if (!p.is_infinite())
            fpu_fault(fpu_fault_kind::divide_by_zero);
        return soft_extended(neg, top_bit, infinite_e);
    }
    return soft_extended(neg, top_bit, p.is_infinite() ? infinite_e : zero_e);
}
