#pragma once

// The x87's extended format in software, for CPUs without it: a 64-bit significand
// with its leading bit, every result rounded to nearest even within the x87's
// exponent range, and the faults the x87 traps with the program's settings (overflow,
// division by zero, invalid operations). Quiet NaNs pass through arithmetic without a
// fault, as on the x87; an ordered comparison with one is invalid.
#include <cstdint>
#include <cstring>

#include "platform/fpu/fault.h"

class soft_extended {
public:
    soft_extended() noexcept = default;

    soft_extended(double v) noexcept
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
            from_unusual_double(bits, field);
        }
    }

    soft_extended(int v) noexcept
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
    explicit operator double() const noexcept
    {
        std::uint64_t bits;
        if (__builtin_expect(kind_ == finite && e_ >= -1022 && e_ <= 1023, 1)) {
            std::uint64_t q = m_ >> 11, rest = m_ & 0x7ff;
            q += rest > 0x400 || (rest == 0x400 && (q & 1));
            bits = (std::uint64_t(e_ + 1022) << 52) + q; // a carry moves into the exponent
            if (bits >= std::uint64_t(0x7ff) << 52)
                fpu_fault(fpu_fault_kind::overflow);
        } else {
            bits = unusual_double_bits();
        }
        bits |= std::uint64_t(neg_) << 63;
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }

    // Toward zero; beyond int (or NaN, infinity): invalid, as the x87's conversion.
    int truncated() const noexcept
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

    friend soft_extended operator+(soft_extended p, soft_extended q) noexcept { return sum(p, q); }
    friend soft_extended operator-(soft_extended p, soft_extended q) noexcept
    {
        q.neg_ = !q.neg_;
        return sum(p, q);
    }

    friend soft_extended operator*(soft_extended p, soft_extended q) noexcept
    {
        if (__builtin_expect((p.kind_ | q.kind_) == finite, 1)) {
            u128 r = u128(p.m_) * q.m_; // in [2^126, 2^128)
            int lz = int(~(r >> 127)) & 1;
            return rounded(p.neg_ != q.neg_, r << lz, p.e_ + q.e_ + 1 - lz);
        }
        return unusual_product(p, q);
    }

    friend soft_extended operator/(soft_extended p, soft_extended q) noexcept
    {
        if (__builtin_expect((p.kind_ | q.kind_) == finite, 1)) {
            // Two 128/64 divisions give 128 quotient bits; what remains is a sticky bit.
            std::int32_t e = p.e_ - q.e_;
            std::uint64_t hi = p.m_, lo = 0;
            if (p.m_ >= q.m_) {
                lo = hi << 63;
                hi >>= 1;
            } else {
                --e;
            }
            std::uint64_t r;
            std::uint64_t q1 = divide(hi, lo, q.m_, r);
            std::uint64_t q0 = divide(r, 0, q.m_, r);
            return rounded(p.neg_ != q.neg_, (u128(q1) << 64 | q0) | (r != 0), e);
        }
        return unusual_quotient(p, q);
    }

    friend bool operator<(soft_extended p, soft_extended q) noexcept { return order(p, q) < 0; }
    friend bool operator>(soft_extended p, soft_extended q) noexcept { return order(p, q) > 0; }
    friend bool operator<=(soft_extended p, soft_extended q) noexcept { return order(p, q) <= 0; }
    friend bool operator>=(soft_extended p, soft_extended q) noexcept { return order(p, q) >= 0; }

private:
    using u128 = unsigned __int128;
    enum kind : std::uint8_t { finite = 0, zero = 1, infinite = 2, nan = 4 };
    static constexpr std::int32_t emax = 16383, emin = -16382; // the x87's normal range

    std::uint64_t m_ = 0; // significand with bit 63 set when finite; a NaN's payload
    std::int32_t e_ = 0;  // finite: the value is m_ · 2^(e_ - 63)
    bool neg_ = false;
    std::uint8_t kind_ = zero;

    static soft_extended make(bool neg, std::uint8_t kind, std::uint64_t m = 0, std::int32_t e = 0) noexcept
    {
        soft_extended v;
        v.neg_ = neg;
        v.kind_ = kind;
        v.m_ = m;
        v.e_ = e;
        return v;
    }

    static int leading_zeros(u128 v) noexcept
    {
        std::uint64_t hi = std::uint64_t(v >> 64);
        return hi ? __builtin_clzll(hi) : 64 + __builtin_clzll(std::uint64_t(v));
    }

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

    // sig with bit 127 set, the value sig · 2^(e - 127), rounded to 64 bits.
    static soft_extended rounded(bool neg, u128 sig, std::int32_t e) noexcept
    {
        if (__builtin_expect(e < emin || e > emax, 0))
            return rounded_out_of_range(neg, sig, e);
        std::uint64_t hi = std::uint64_t(sig >> 64), lo = std::uint64_t(sig);
        hi += (lo >> 63) & ((lo << 1 != 0) | (hi & 1));
        if (__builtin_expect(hi == 0, 0)) { // carried out: the next power of two
            hi = std::uint64_t(1) << 63;
            if (++e > emax)
                fpu_fault(fpu_fault_kind::overflow);
        }
        return make(neg, finite, hi, e);
    }

    // Beyond the range: the x87 traps the overflow; tiny values round on the grid of
    // its denormals (kept normalised here, with an exponent below emin).
    static soft_extended rounded_out_of_range(bool neg, u128 sig, std::int32_t e) noexcept
    {
        if (e > emax)
            fpu_fault(fpu_fault_kind::overflow);
        std::int64_t drop = 64 + std::int64_t(emin) - e;
        u128 n = shifted_rounded(sig, drop > 129 ? 129 : int(drop));
        if (n == 0)
            return make(neg, zero);
        int lz = leading_zeros(n) - 64;
        return make(neg, finite, std::uint64_t(n) << lz, emin - lz);
    }

    // (hi · 2^64 + lo) / d with hi < d and bit 63 of d set: the quotient, and the rest in r.
    // Two steps of 64/32 digits (long division with a normalised divisor).
    static std::uint64_t divide(std::uint64_t hi, std::uint64_t lo, std::uint64_t d, std::uint64_t &r) noexcept
    {
        const std::uint64_t base = std::uint64_t(1) << 32;
        std::uint64_t d1 = d >> 32, d0 = d & 0xffffffff;
        std::uint64_t n1 = lo >> 32, n0 = lo & 0xffffffff;
        std::uint64_t q1 = hi / d1, rhat = hi - q1 * d1;
        while (q1 >= base || q1 * d0 > (rhat << 32 | n1)) {
            --q1;
            rhat += d1;
            if (rhat >= base)
                break;
        }
        std::uint64_t mid = (hi << 32 | n1) - q1 * d;
        std::uint64_t q0 = mid / d1;
        rhat = mid - q0 * d1;
        while (q0 >= base || q0 * d0 > (rhat << 32 | n0)) {
            --q0;
            rhat += d1;
            if (rhat >= base)
                break;
        }
        r = (mid << 32 | n0) - q0 * d;
        return q1 << 32 | q0;
    }

    static soft_extended sum(soft_extended p, soft_extended q) noexcept
    {
        if (__builtin_expect((p.kind_ | q.kind_) == finite, 1)) {
            if (p.e_ < q.e_ || (p.e_ == q.e_ && p.m_ < q.m_)) {
                soft_extended t = p;
                p = q;
                q = t;
            }
            // Below the 64 bits kept, 63 more and a sticky bit: exact enough to round once.
            std::uint32_t d = std::uint32_t(p.e_ - q.e_);
            u128 big = u128(p.m_) << 63, small = u128(q.m_) << 63;
            if (d >= 127)
                small = 1;
            else if (d > 0)
                small = small >> d | ((small & ((u128(1) << d) - 1)) != 0);
            u128 r;
            if (p.neg_ == q.neg_) {
                r = big + small;
            } else {
                r = big - small;
                if (r == 0)
                    return make(false, zero);
            }
            int lz = leading_zeros(r);
            return rounded(p.neg_, r << lz, p.e_ + 1 - lz);
        }
        return unusual_sum(p, q);
    }

    // -1, 0, 1; a NaN is invalid.
    static int order(soft_extended p, soft_extended q) noexcept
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

    void from_unusual_double(std::uint64_t bits, std::uint32_t field) noexcept
    {
        std::uint64_t fraction = bits & ((std::uint64_t(1) << 52) - 1);
        if (field == 0x7ff) {
            kind_ = fraction ? nan : infinite;
            m_ = fraction << 11;
        } else if (fraction == 0) {
            kind_ = zero;
        } else { // subnormal
            int lz = __builtin_clzll(fraction);
            m_ = fraction << lz;
            e_ = -1074 + 63 - lz;
            kind_ = finite;
        }
    }

    // Bits of the double without its sign, for all but normal doubles.
    std::uint64_t unusual_double_bits() const noexcept
    {
        switch (kind_) {
        case zero:
            return 0;
        case infinite:
            return std::uint64_t(0x7ff) << 52;
        case nan:
            return std::uint64_t(0x7ff) << 52 | std::uint64_t(1) << 51 | m_ >> 11;
        default:
            break;
        }
        if (e_ > 1023)
            fpu_fault(fpu_fault_kind::overflow);
        // A subnormal, or the smallest normal when rounding carries into bit 52.
        return std::uint64_t(shifted_rounded(m_, int(11 + (-1022 - std::int64_t(e_) > 200 ? 200 : -1022 - e_))));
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

    static soft_extended unusual_sum(soft_extended p, soft_extended q) noexcept
    {
        if ((p.kind_ | q.kind_) & nan)
            return quiet_nan(p, q);
        if (p.kind_ == infinite || q.kind_ == infinite) {
            if (p.kind_ == infinite && q.kind_ == infinite && p.neg_ != q.neg_)
                fpu_fault(fpu_fault_kind::domain);
            return p.kind_ == infinite ? p : q;
        }
        if (p.kind_ == zero && q.kind_ == zero)
            return make(p.neg_ && q.neg_, zero);
        return p.kind_ == zero ? q : p;
    }

    static soft_extended unusual_product(soft_extended p, soft_extended q) noexcept
    {
        if ((p.kind_ | q.kind_) & nan)
            return quiet_nan(p, q);
        bool neg = p.neg_ != q.neg_;
        if ((p.kind_ | q.kind_) == (zero | infinite))
            fpu_fault(fpu_fault_kind::domain);
        return make(neg, (p.kind_ | q.kind_) & infinite ? infinite : zero);
    }

    static soft_extended unusual_quotient(soft_extended p, soft_extended q) noexcept
    {
        if ((p.kind_ | q.kind_) & nan)
            return quiet_nan(p, q);
        bool neg = p.neg_ != q.neg_;
        if (p.kind_ == q.kind_) // 0/0, inf/inf
            fpu_fault(fpu_fault_kind::domain);
        if (q.kind_ == zero) {
            if (p.kind_ == finite)
                fpu_fault(fpu_fault_kind::divide_by_zero);
            return make(neg, infinite);
        }
        return make(neg, p.kind_ == infinite ? infinite : zero);
    }
};
