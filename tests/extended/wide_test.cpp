// The software extended type's 128-bit steps, in the portable forms the CPUs without
// such instructions use and in the form this CPU uses, against the compiler's own
// 128-bit arithmetic.
#include <gtest/gtest.h>

#include <random>

#include "extended/wide.h"

namespace {

using u128 = unsigned __int128;

const long operand_sets = 10000000;

struct Division {
    std::uint64_t hi, lo, d;
};

// Divisions where the digit estimates are off most: a quotient digit on or next to a
// whole number (exact quotients, rests of 1 and d - 1), divisors at the bottom and the
// top of their range, long runs of ones and zeros, and the largest dividends.
class Division_source {
public:
    Division next(long i)
    {
        std::uint64_t d = random_() | std::uint64_t(1) << 63;
        switch (i % 6) {
        case 0:
            return {random_() % d, random_(), d};
        case 1: { // q · d + rest, the last digit on a whole number or just off it
            if (random_() % 2) // the rest with d above 2^64 when the last digit is one too low
                d |= ~std::uint64_t(0) << 30;
            std::uint64_t rests[] = {0, 1, d - 1, d >> 30, random_() % d};
            u128 n = u128(random_()) * d + rests[random_() % 5];
            return {std::uint64_t(n >> 64), std::uint64_t(n), d};
        }
        case 2: // d · 2^32 digit by digit: a first digit of 2^32 - 1 with its rest near d
            d = ~std::uint64_t(0) << (random_() % 32);
            return {d - 1 - random_() % 3, ~random_() >> (random_() % 64), d};
        case 3: // the smallest divisors
            d = (std::uint64_t(1) << 63) + random_() % 4096;
            return {d - 1 - random_() % 2, random_(), d};
        case 4: // a significand from a double, as the pixel mapping divides by
            d &= ~std::uint64_t(0x7ff);
            return {random_() % d, random_() & ~std::uint64_t(0x7ff), d};
        default: // small dividends
            return {0, random_() >> (random_() % 64), d};
        }
    }

private:
    std::mt19937_64 random_{20261222};
};

TEST(WideArithmetic, QuotientsEqualA128BitDivision)
{
    Division_source source;
    long portable_differences = 0, native_differences = 0;
    for (long i = 0; i < operand_sets; ++i) {
        Division k = source.next(i);
        u128 n = u128(k.hi) << 64 | k.lo;
        std::uint64_t want_q = std::uint64_t(n / k.d), want_r = std::uint64_t(n % k.d);
        std::uint64_t r, q = wide::portable_quotient(k.hi, k.lo, k.d, r);
        if ((q != want_q || r != want_r) && ++portable_differences <= 5)
            ADD_FAILURE() << std::hex << "portable: (" << k.hi << " · 2^64 + " << k.lo << ") / " << k.d << " gives "
                          << q << " rest " << r << " instead of " << want_q << " rest " << want_r;
        q = wide::quotient(k.hi, k.lo, k.d, r);
        native_differences += q != want_q || r != want_r;
    }
    EXPECT_EQ(portable_differences, 0);
    EXPECT_EQ(native_differences, 0);
}

TEST(WideArithmetic, ProductsEqualA128BitProduct)
{
    std::mt19937_64 random(20261222);
    long portable_differences = 0, native_differences = 0;
    for (long i = 0; i < operand_sets; ++i) {
        std::uint64_t p = random(), q = random();
        if (i % 4 == 0) // every carry between the partial products
            p = ~std::uint64_t(0) >> (random() % 64), q = ~std::uint64_t(0) << (random() % 64);
        u128 want = u128(p) * q;
        std::uint64_t lo, hi = wide::portable_product(p, q, lo);
        if ((hi != std::uint64_t(want >> 64) || lo != std::uint64_t(want)) && ++portable_differences <= 5)
            ADD_FAILURE() << std::hex << "portable: " << p << " · " << q << " gives " << hi << " " << lo;
        hi = wide::product(p, q, lo);
        native_differences += hi != std::uint64_t(want >> 64) || lo != std::uint64_t(want);
    }
    EXPECT_EQ(portable_differences, 0);
    EXPECT_EQ(native_differences, 0);
}

} // namespace
