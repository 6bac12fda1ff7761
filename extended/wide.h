#pragma once

// The software extended type's two 128-bit steps on 64-bit words: the full product of two
// significands, and a 128-by-64 division. Where the CPU has the instruction it is used;
// the portable forms serve the others (WebAssembly has neither, ARM64 no such division).
#include <cstdint>

namespace wide {

constexpr std::uint64_t low32 = 0xffffffff;

// p · q = hi · 2^64 + lo: hi returned, from four 32-bit products.
inline std::uint64_t portable_product(std::uint64_t p, std::uint64_t q, std::uint64_t &lo) noexcept
{
    std::uint64_t p1 = p >> 32, p0 = p & low32, q1 = q >> 32, q0 = q & low32;
    std::uint64_t ll = p0 * q0, lh = p0 * q1, hl = p1 * q0;
    std::uint64_t mid = (ll >> 32) + (lh & low32) + (hl & low32); // below 3 · 2^32
    lo = mid << 32 | (ll & low32);
    return p1 * q1 + (lh >> 32) + (hl >> 32) + (mid >> 32);
}

// One 32-bit digit of long division by d (bit 63 set): (r · 2^32 + digit) / d for r < d,
// the rest left in r. The digit is estimated in double precision, scale being
// 2^32 / (d >> 11): the estimate is within 2^-18 of the true quotient, so off by at most
// one either way, and the exact rest, within d of the range [0, d), tells which.
inline std::uint64_t quotient_digit(std::uint64_t &r, std::uint64_t digit, std::uint64_t d, double scale) noexcept
{
    std::uint64_t q = std::uint64_t(std::int64_t(double(std::int64_t(r >> 11)) * scale)); // at most 2^32
    // q · d = top · 2^64 + bottom, exactly: q · (d >> 32) + carries stays below 2^64.
    std::uint64_t low = q * (d & low32), mid = q * (d >> 32) + (low >> 32);
    std::uint64_t bottom = mid << 32 | (low & low32), top = mid >> 32;
    std::uint64_t n = r << 32 | digit;
    std::int64_t above = std::int64_t((r >> 32) - top - (n < bottom)); // the rest's word above 64 bits
    std::uint64_t rest = n - bottom;
    if (above < 0) {
        --q;
        rest += d;
    } else if (above > 0 || rest >= d) {
        ++q;
        rest -= d;
    }
    r = rest;
    return q;
}

// (hi · 2^64 + lo) / d with hi < d and bit 63 of d set: the quotient, and the rest in r.
inline std::uint64_t portable_quotient(std::uint64_t hi, std::uint64_t lo, std::uint64_t d, std::uint64_t &r) noexcept
{
    double scale = 0x1p32 / double(std::int64_t(d >> 11));
    r = hi;
    std::uint64_t q1 = quotient_digit(r, lo >> 32, d, scale);
    return q1 << 32 | quotient_digit(r, lo & low32, d, scale);
}

inline std::uint64_t product(std::uint64_t p, std::uint64_t q, std::uint64_t &lo) noexcept
{
#if defined(__x86_64__) || defined(__aarch64__)
    unsigned __int128 r = (unsigned __int128)p * q;
    lo = std::uint64_t(r);
    return std::uint64_t(r >> 64);
#else
    return portable_product(p, q, lo);
#endif
}

inline std::uint64_t quotient(std::uint64_t hi, std::uint64_t lo, std::uint64_t d, std::uint64_t &r) noexcept
{
#if defined(__x86_64__)
    std::uint64_t q;
    __asm__("divq %[d]" : "=a"(q), "=d"(r) : "d"(hi), "a"(lo), [d] "rm"(d));
    return q;
#else
    return portable_quotient(hi, lo, d, r);
#endif
}

} // namespace wide
