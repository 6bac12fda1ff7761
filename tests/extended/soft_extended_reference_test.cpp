// The software extended type against reference bits, in every build and on every CPU:
// the zero and small-sum paths, whose faults the comparison with the x87 catches only
// on x86. The expected results were computed once on x86-64 with the x87's own long
// double (64-bit precision, rounding to nearest), its denormals read normalised, and
// checked against exact rationals rounded by round_pair of
// tests/reference/reference_values.py; zeros' signs by the rules of IEEE 754.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

#include "extended/soft_extended.h"

namespace {

// A value as (-1)^neg · m · 2^(e - 63), m with bit 63 set, also below the normal range
// (where the x87 stores it unnormalised, so that there m has only the bits a denormal
// holds); a zero has m = 0 and e = 0.
struct Bits {
    // Written as 0 or 1. operator== compares the number itself, so another nonzero value would
    // count as a different sign.
    unsigned neg;
    // The power of two that bit 63 of m stands for, with no bias: {0, 2, 0xc000000000000000} is
    // 1.5 · 2^2 = 6. It goes below -16382 for denormals, down to -16445 for the smallest.
    int e;
    // The leading bit is stored, not implied, so m / 2^63 lies in [1, 2) for a nonzero value and m
    // = 0 is free to mark a zero.
    std::uint64_t m;
    // Field by field, so 0 and -0 differ here although the type's own comparisons hold them equal;
    // the rows about zeros' signs depend on that. It works as equality of values because a nonzero
    // value has one form, with bit 63 set, and a zero has e = 0.
    bool operator==(const Bits &b) const { return neg == b.neg && e == b.e && m == b.m; }
};

// Gives the value in the form of the tables' initialisers, so a failure message can be held
// against its row, or pasted into one.
std::string describe(const Bits &b)
{
    // Room for the longest text: 10 digits of neg, 11 characters of e, 18 of m and 6 of braces,
    // commas and spaces make 45, and the closing null.
    char s[64];
    // The cast matches %llx: std::uint64_t is unsigned long on some platforms and unsigned long
    // long on others.
    std::snprintf(s, sizeof s, "{%u, %d, 0x%016llx}", b.neg, b.e, (unsigned long long)b.m);
    return s;
}

// soft_extended's members in the order it declares them: significand, exponent, sign.
struct Stored {
    std::uint64_t m;
    std::int32_t e;
    std::uint32_t neg;
};
// Copying bytes between the two types needs both conditions. They don't show a change in the order
// of the members, though; the first test does: with exponent and sign exchanged, -1.5 would read
// as sign 0 and exponent 1.
static_assert(sizeof(Stored) == sizeof(soft_extended) && std::is_trivially_copyable_v<soft_extended>);

// The exponent the type keeps in a zero, read from a zero it made itself, so the tests don't
// repeat that number and follow the type if it changes. It has to differ from the exponent of
// every nonzero value, since bits_of tells zeros by it.
std::int32_t zero_exponent()
{
    Stored s;
    soft_extended zero = 0.0;
    std::memcpy(&s, &zero, sizeof s);
    return s.e;
}

// Builds the value bit for bit, with no rounding and no normalising: a nonzero m must come with
// bit 63 set, and e must be in the type's range, or the operand is one the type would not have
// made.
soft_extended from_bits(const Bits &b)
{
    if (b.m == 0)
        return b.neg ? -0.0 : 0.0;
    // The order changes here: Bits begins with the sign, Stored with the significand.
    Stored s{b.m, b.e, b.neg};
    soft_extended v;
    std::memcpy(static_cast<void *>(&v), &s, sizeof v); // trivially copyable: its bytes are its value
    return v;
}

// The inverse of from_bits. A nonzero value comes back just as it is stored, so a result left
// without bit 63 set shows up as a difference and is not quietly put right.
Bits bits_of(soft_extended v)
{
    Stored s;
    std::memcpy(&s, &v, sizeof s);
    // The exponent alone decides, and a zero's stored significand is dropped: -0.0 reads as {1, 0,
    // 0} whatever the type keeps there.
    if (s.e == zero_exponent())
        return {s.neg, 0, 0};
    return {s.neg, s.e, s.m};
}

// An operand as its bits, or converted from a double (a double's subnormal stays one
// until an operation meets it).
struct Operand {
    // Has a meaning only when from_double is false; otherwise it is a filler of zeros, which must
    // not be taken for the value zero.
    Bits bits;
    double d;
    bool from_double;
    // Neither constructor is explicit, so a table row can give an operand as {sign, exponent,
    // significand} or as a plain double such as 0x1p-1074.
    Operand(unsigned neg, int e, std::uint64_t m) : bits{neg, e, m}, d(0), from_double(false) {}
    Operand(double v) : bits{0, 0, 0}, d(v), from_double(true) {}
    // The conversion from a double happens at this call, inside the test, so it is part of what
    // the row checks. Going through from_bits instead would hand the operation a value already
    // normalised, and the path for doubles' subnormals would not be met.
    soft_extended value() const { return from_double ? soft_extended(d) : from_bits(bits); }
};

// The other tests rest on this one: if from_bits or bits_of misread the layout, their differences
// would say nothing about the arithmetic. When several tests fail together, look here first.
TEST(SoftExtendedReference, BitsAreReadAndWrittenAsTheTypeKeepsThem)
{
    // 1.5 has the bits 1.1, so bits 63 and 62 are set, which gives 0xc at the top, and the
    // exponent is 0.
    EXPECT_EQ(bits_of(-1.5), (Bits{1, 0, 0xc000000000000000})) << describe(bits_of(-1.5));
    // An exponent far from 0 shows that it is kept whole and without a bias.
    EXPECT_EQ(bits_of(0x1p-1000), (Bits{0, -1000, 0x8000000000000000})) << describe(bits_of(0x1p-1000));
    // 6 = 1.5 · 2^2: the significand of the first line again, with exponent 2. The value starts
    // from an int here, not a double.
    EXPECT_EQ(bits_of(soft_extended(-6)), (Bits{1, 2, 0xc000000000000000})) << describe(bits_of(soft_extended(-6)));
    // The two zeros must stay apart in Bits, as the rows for signed zeros need.
    EXPECT_EQ(bits_of(-0.0), (Bits{1, 0, 0})) << describe(bits_of(-0.0));
    EXPECT_EQ(bits_of(0.0), (Bits{0, 0, 0})) << describe(bits_of(0.0));
    // 0xa is 1010 in binary, so m stands for 1.25, and 1.25 · 2^-2 = 0.3125.
    EXPECT_EQ(double(from_bits({1, -2, 0xa000000000000000})), -0.3125);
    // 0x800 is bit 11, worth 2^(52 - 63 + 11) = 1. That is the last bit a double has at this size,
    // so the conversion is exact and no rounding can hide a misplaced bit.
    EXPECT_EQ(double(from_bits({0, 52, 0x8000000000000800})), 0x1p52 + 1);
}

// One row of the table below: p op q must give exactly the bits of result.
struct Operation {
    const char *what;
    Operand p;
    // The test looks for +, - and * in turn and divides for anything else, so a new operator needs
    // a branch there as well as rows here.
    char op; // one of + - * /
    Operand q;
    // Already rounded to 64 bits, to nearest with ties to even. For a zero the sign counts too.
    Bits result;
};

// To check a row, count in units of the result's last bit, 2^(e - 63), or 2^-16445 among the
// denormals. Thus 1 + 2^-64 adds half a unit, a tie, and stays at the even 1. Below 1 the unit is
// half as large, so 1 - 2^-65 is a tie as well and goes back up to 1. The denormal quotient is
// 2^-16440 / 3, or 32 / 3 = 10.67 smallest denormals, which rounds to 11; 11 · 2^-16445 is 1.375 ·
// 2^-16442, hence the significand 0xb000000000000000.
const Operation operations[] = {
    // Exact zeros from cancellation: +0 whatever the signs, as the x87 rounding to nearest;
    // inline, out of line near the ends of the range, and from doubles' subnormals.
    {"x - x", {0, 0, 0xc000000000000001}, '-', {0, 0, 0xc000000000000001}, {0, 0, 0}},
    {"(-x) - (-x)", {1, 0, 0xc000000000000001}, '-', {1, 0, 0xc000000000000001}, {0, 0, 0}},
    {"x + (-x)", {0, 0, 0xc000000000000001}, '+', {1, 0, 0xc000000000000001}, {0, 0, 0}},
    {"(-x) + x", {1, 0, 0xc000000000000001}, '+', {0, 0, 0xc000000000000001}, {0, 0, 0}},
    {"(-x) - (-x) among the denormals", {1, -16400, 0xffff000000000000}, '-', {1, -16400, 0xffff000000000000},
     {0, 0, 0}},
    {"(-x) + x among the denormals", {1, -16400, 0xffff000000000000}, '+', {0, -16400, 0xffff000000000000}, {0, 0, 0}},
    {"(-x) + x at the top of the range", {1, 16383, 0xffffffffffffffff}, '+', {0, 16383, 0xffffffffffffffff},
     {0, 0, 0}},
    {"(-x) - (-x), doubles' subnormals", -0x1p-1074, '-', -0x1p-1074, {0, 0, 0}},
    {"(-x) + x, doubles' subnormals", -0x3p-1074, '+', 0x3p-1074, {0, 0, 0}},

    // Cancelled to a few bits: exact, normalised by a long shift, the sign the larger's.
    {"one bit left", {0, 0, 0x8000000000000001}, '-', {0, 0, 0x8000000000000000}, {0, -63, 0x8000000000000000}},
    {"one bit left, negative", {0, 0, 0x8000000000000000}, '-', {0, 0, 0x8000000000000001},
     {1, -63, 0x8000000000000000}},
    {"one bit left, the negative operand larger", {1, 0, 0x8000000000000001}, '+', {0, 0, 0x8000000000000000},
     {1, -63, 0x8000000000000000}},
    {"one bit left, one place apart", {0, 0, 0x8000000000000000}, '-', {0, -1, 0xffffffffffffffff},
     {0, -64, 0x8000000000000000}},
    {"one bit left, negative, one place apart", {1, 0, 0x8000000000000000}, '+', {0, -1, 0xffffffffffffffff},
     {1, -64, 0x8000000000000000}},
    {"the smallest normal less its neighbour: the smallest denormal", {0, -16382, 0x8000000000000001}, '-', {0, -16382, 0x8000000000000000},
     {0, -16445, 0x8000000000000000}},
    {"a denormal from a normal and a denormal", {1, -16382, 0x8000000000000000}, '+', {0, -16383, 0xfffffffffffffffe},
     {1, -16445, 0x8000000000000000}},
    {"cancelled to two bits, one place apart", {0, 0, 0xc000000000000001}, '-', {0, -1, 0xffffffffffffffff},
     {0, -1, 0x8000000000000003}},
    {"cancelled by 31 places, one place apart", {0, 0, 0x8000000100000000}, '-', {0, -1, 0xffffffffffffffff},
     {0, -31, 0x8000000040000000}},
    {"cancelled by 2 places, same exponent", {0, 5, 0xf0f0f0f0f0f0f0f0}, '-', {0, 5, 0x8123456789abcdef},
     {0, 4, 0xdf9b5712ce8a4602}},
    {"cancelled by 62 places, same exponent", {1, 5, 0x8000000000000003}, '+', {0, 5, 0x8000000000000000},
     {1, -57, 0xc000000000000000}},

    // Cancelled by a place, the rest on a tie.
    {"cancelled by a place, a tie to even below", {0, 0, 0x8000000000000000}, '-', {0, -2, 0xffffffffffffffff},
     {0, -1, 0x8000000000000000}},
    {"cancelled by a place, a tie to even above", {0, 0, 0x8000000000000000}, '-', {0, -2, 0xfffffffffffffffd},
     {0, -1, 0x8000000000000002}},

    // A zero operand: the other as it is, whatever the zero's sign.
    {"x + 0", {0, 3, 0xa5a5a5a5a5a5a5a5}, '+', {0, 0, 0}, {0, 3, 0xa5a5a5a5a5a5a5a5}},
    {"x + (-0)", {0, 3, 0xa5a5a5a5a5a5a5a5}, '+', {1, 0, 0}, {0, 3, 0xa5a5a5a5a5a5a5a5}},
    {"0 + x", {0, 0, 0}, '+', {0, 3, 0xa5a5a5a5a5a5a5a5}, {0, 3, 0xa5a5a5a5a5a5a5a5}},
    {"(-0) + x", {1, 0, 0}, '+', {0, 3, 0xa5a5a5a5a5a5a5a5}, {0, 3, 0xa5a5a5a5a5a5a5a5}},
    {"(-x) + 0", {1, 3, 0xa5a5a5a5a5a5a5a5}, '+', {0, 0, 0}, {1, 3, 0xa5a5a5a5a5a5a5a5}},
    {"0 + (-x)", {0, 0, 0}, '+', {1, 3, 0xa5a5a5a5a5a5a5a5}, {1, 3, 0xa5a5a5a5a5a5a5a5}},
    {"0 - x", {0, 0, 0}, '-', {0, 3, 0xa5a5a5a5a5a5a5a5}, {1, 3, 0xa5a5a5a5a5a5a5a5}},
    {"(-0) - x", {1, 0, 0}, '-', {0, 3, 0xa5a5a5a5a5a5a5a5}, {1, 3, 0xa5a5a5a5a5a5a5a5}},
    {"(-0) - (-x)", {1, 0, 0}, '-', {1, 3, 0xa5a5a5a5a5a5a5a5}, {0, 3, 0xa5a5a5a5a5a5a5a5}},
    {"x - 0", {0, 3, 0xa5a5a5a5a5a5a5a5}, '-', {0, 0, 0}, {0, 3, 0xa5a5a5a5a5a5a5a5}},
    {"(-x) - (-0)", {1, 3, 0xa5a5a5a5a5a5a5a5}, '-', {1, 0, 0}, {1, 3, 0xa5a5a5a5a5a5a5a5}},
    {"0 + a denormal", {0, 0, 0}, '+', {1, -16440, 0xf000000000000000}, {1, -16440, 0xf000000000000000}},
    {"(-0) - a negative denormal", {1, 0, 0}, '-', {1, -16440, 0xf000000000000000}, {0, -16440, 0xf000000000000000}},
    {"(-0) - the largest value", {1, 0, 0}, '-', {0, 16383, 0xffffffffffffffff}, {1, 16383, 0xffffffffffffffff}},
    {"0 + a double's subnormal", {0, 0, 0}, '+', 0x1p-1074, {0, -1074, 0x8000000000000000}},
    {"(-0) - a double's subnormal", {1, 0, 0}, '-', 0x3p-1074, {1, -1073, 0xc000000000000000}},
    {"a double's subnormal - 0", -0x5p-1074, '-', {0, 0, 0}, {1, -1072, 0xa000000000000000}},

    // Two zeros: -0 only where both are.
    {"0 + 0", {0, 0, 0}, '+', {0, 0, 0}, {0, 0, 0}},
    {"0 + (-0)", {0, 0, 0}, '+', {1, 0, 0}, {0, 0, 0}},
    {"(-0) + 0", {1, 0, 0}, '+', {0, 0, 0}, {0, 0, 0}},
    {"(-0) + (-0)", {1, 0, 0}, '+', {1, 0, 0}, {1, 0, 0}},
    {"0 - 0", {0, 0, 0}, '-', {0, 0, 0}, {0, 0, 0}},
    {"0 - (-0)", {0, 0, 0}, '-', {1, 0, 0}, {0, 0, 0}},
    {"(-0) - 0", {1, 0, 0}, '-', {0, 0, 0}, {1, 0, 0}},
    {"(-0) - (-0)", {1, 0, 0}, '-', {1, 0, 0}, {0, 0, 0}},

    // Products and quotients with a zero: the operands' signs.
    {"0 · x", {0, 0, 0}, '*', {0, 3, 0xa5a5a5a5a5a5a5a5}, {0, 0, 0}},
    {"(-0) · x", {1, 0, 0}, '*', {0, 3, 0xa5a5a5a5a5a5a5a5}, {1, 0, 0}},
    {"x · (-0)", {0, 3, 0xa5a5a5a5a5a5a5a5}, '*', {1, 0, 0}, {1, 0, 0}},
    {"(-x) · 0", {1, 3, 0xa5a5a5a5a5a5a5a5}, '*', {0, 0, 0}, {1, 0, 0}},
    {"(-x) · (-0)", {1, 3, 0xa5a5a5a5a5a5a5a5}, '*', {1, 0, 0}, {0, 0, 0}},
    {"0 · (-0)", {0, 0, 0}, '*', {1, 0, 0}, {1, 0, 0}},
    {"(-0) · (-0)", {1, 0, 0}, '*', {1, 0, 0}, {0, 0, 0}},
    {"(-0) · a denormal", {1, 0, 0}, '*', {0, -16440, 0xf000000000000000}, {1, 0, 0}},
    {"the largest value · (-0)", {0, 16383, 0xffffffffffffffff}, '*', {1, 0, 0}, {1, 0, 0}},
    {"(-0) · a double's subnormal", {1, 0, 0}, '*', 0x1p-1074, {1, 0, 0}},
    {"a negative double's subnormal · 0", -0x1p-1074, '*', {0, 0, 0}, {1, 0, 0}},
    {"(-0) / x", {1, 0, 0}, '/', {0, 3, 0xa5a5a5a5a5a5a5a5}, {1, 0, 0}},
    {"0 / (-x)", {0, 0, 0}, '/', {1, 3, 0xa5a5a5a5a5a5a5a5}, {1, 0, 0}},
    {"(-0) / (-x)", {1, 0, 0}, '/', {1, 3, 0xa5a5a5a5a5a5a5a5}, {0, 0, 0}},
    {"(-0) / a double's subnormal", {1, 0, 0}, '/', 0x1p-1074, {1, 0, 0}},

    // Summands 64 and more places apart: a sticky bit for what lies below the guard bits.
    {"1 + 2^-64: a tie, to even below", {0, 0, 0x8000000000000000}, '+', {0, -64, 0x8000000000000000},
     {0, 0, 0x8000000000000000}},
    {"odd + 2^-64: a tie, to even above", {0, 0, 0x8000000000000001}, '+', {0, -64, 0x8000000000000000},
     {0, 0, 0x8000000000000002}},
    {"1 + just above 2^-64: the sticky bit rounds up", {0, 0, 0x8000000000000000}, '+', {0, -64, 0x8000000000000001},
     {0, 0, 0x8000000000000001}},
    {"even less just above 2^-64: the sticky bit rounds down", {0, 0, 0x8000000000000002}, '-', {0, -64, 0x8000000000000001},
     {0, 0, 0x8000000000000001}},
    {"-1 - just above 2^-64", {1, 0, 0x8000000000000000}, '-', {0, -64, 0x8000000000000001},
     {1, 0, 0x8000000000000001}},
    {"1 - 2^-64, exact", {0, 0, 0x8000000000000000}, '-', {0, -64, 0x8000000000000000}, {0, -1, 0xffffffffffffffff}},
    {"1 - 2^-65: a tie, to even above", {0, 0, 0x8000000000000000}, '-', {0, -65, 0x8000000000000000},
     {0, 0, 0x8000000000000000}},
    {"1 - just above 2^-65: the sticky bit rounds down", {0, 0, 0x8000000000000000}, '-', {0, -65, 0x8000000000000001},
     {0, -1, 0xffffffffffffffff}},
    {"1 + just below 2^-64, 65 places apart", {0, 0, 0x8000000000000000}, '+', {0, -65, 0xffffffffffffffff},
     {0, 0, 0x8000000000000000}},
    {"1 - just below 2^-65, 66 places apart", {0, 0, 0x8000000000000000}, '-', {0, -66, 0xffffffffffffffff},
     {0, 0, 0x8000000000000000}},

    // Summands 63 places apart, the last that are aligned without a sticky bit; carries.
    {"1 + 1.5 units, 63 places apart: a tie, to even above", {0, 0, 0x8000000000000000}, '+', {0, -63, 0xc000000000000000},
     {0, 0, 0x8000000000000002}},
    {"odd + 1.5 units: a tie, to even below", {0, 0, 0x8000000000000001}, '+', {0, -63, 0xc000000000000000},
     {0, 0, 0x8000000000000002}},
    {"1 + just below 1.5 units", {0, 0, 0x8000000000000000}, '+', {0, -63, 0xbfffffffffffffff},
     {0, 0, 0x8000000000000001}},
    {"1 - 1.5 units, exact", {0, 0, 0x8000000000000000}, '-', {0, -63, 0xc000000000000000},
     {0, -1, 0xfffffffffffffffd}},
    {"a carry on a tie", {0, 0, 0xffffffffffffffff}, '+', {0, -62, 0x8000000000000000}, {0, 1, 0x8000000000000000}},
    {"a tie at the top, carried", {0, 16382, 0xffffffffffffffff}, '+', {0, 16318, 0x8000000000000000},
     {0, 16383, 0x8000000000000000}},
    {"a tie near the bottom, to even below", {0, -16300, 0x8000000000000000}, '+', {0, -16364, 0x8000000000000000},
     {0, -16300, 0x8000000000000000}},
    {"a tie near the bottom, to even above", {1, -16300, 0x8000000000000001}, '-', {0, -16364, 0x8000000000000000},
     {1, -16300, 0x8000000000000002}},
    {"a denormal added, 45 places apart", {0, -16400, 0x8000000000000000}, '+', {0, -16445, 0x8000000000000000},
     {0, -16400, 0x8000000000040000}},

    // A double's subnormal as a summand, normalised first.
    {"a double's subnormal, 64 places apart: a tie", 0x1p-1010, '+', 0x1p-1074, {0, -1010, 0x8000000000000000}},
    {"less a double's subnormal, 64 places apart", 0x1p-1010, '-', 0x1p-1074, {0, -1011, 0xffffffffffffffff}},
    {"less a double's subnormal, 65 places apart: a tie", 0x1p-1009, '-', 0x1p-1074, {0, -1009, 0x8000000000000000}},
    {"two doubles' subnormals", 0x1p-1074, '+', 0x1p-1074, {0, -1073, 0x8000000000000000}},
    {"1 + a double's subnormal", {0, 0, 0x8000000000000000}, '+', 0x1p-1074, {0, 0, 0x8000000000000000}},
    {"1 - a double's subnormal", {0, 0, 0x8000000000000000}, '-', 0x1p-1074, {0, 0, 0x8000000000000000}},
    {"a double's subnormal - 1", 0x1p-1074, '-', {0, 0, 0x8000000000000000}, {1, 0, 0x8000000000000000}},

    // Products on ties, and results among the denormals, rounded on their grid.
    {"a product on a tie, to even below", {0, 0, 0x8000000080000000}, '*', {0, 0, 0x8000000080000000},
     {0, 0, 0x8000000100000000}},
    {"a product on a tie, to even above", {0, 0, 0x8000000080000000}, '*', {0, 0, 0x8000000180000000},
     {0, 0, 0x8000000200000002}},
    {"half the smallest denormal: a tie, to zero", {1, -8000, 0x8000000000000000}, '*', {0, -8446, 0x8000000000000000},
     {1, 0, 0}},
    {"just above half the smallest denormal", {0, -8000, 0x8000000000000000}, '*', {0, -8446, 0x8000000000000001},
     {0, -16445, 0x8000000000000000}},
    {"far below the denormals", {1, -8300, 0x8000000000000000}, '*', {0, -8300, 0x8000000000000000}, {1, 0, 0}},
    {"1.5 smallest denormals: a tie, to even above", {0, -8000, 0x8000000000000000}, '*', {0, -8445, 0xc000000000000000},
     {0, -16444, 0x8000000000000000}},
    {"2.5 smallest denormals: a tie, to even below", {0, -8000, 0x8000000000000000}, '*', {0, -8444, 0xa000000000000000},
     {0, -16444, 0x8000000000000000}},
    {"rounded up to the smallest normal", {0, -1, 0xffffffffffffffff}, '*', {0, -16382, 0x8000000000000000},
     {0, -16382, 0x8000000000000000}},
    {"a denormal's tie, to even below", {0, -1, 0xfffffffffffffffd}, '*', {0, -16382, 0x8000000000000000},
     {0, -16383, 0xfffffffffffffffc}},
    {"a denormal quotient, rounded on their grid", {1, -16440, 0x8000000000000000}, '/', {0, 1, 0xc000000000000000},
     {1, -16442, 0xb000000000000000}},
};

// Operands are built from the row, the operation is done in the software type, and its stored bits
// are compared. Since no long double takes part, the test means the same on a CPU without an x87.
// No row divides by zero: each must end in a value whose bits can be read.
TEST(SoftExtendedReference, ZeroAndSmallSumPathsGiveTheirReferenceBits)
{
    for (const Operation &o : operations) {
        soft_extended p = o.p.value(), q = o.q.value();
        // The cast gives the product the same type as r before the branches of the conditional
        // meet, whatever operator* itself returns.
        soft_extended r = o.op == '+' ? p + q : o.op == '-' ? p - q : o.op == '*' ? soft_extended(p * q) : p / q;
        // EXPECT_EQ goes on after a failure, so one run names every row that differs; the pattern
        // of rows often tells which path is wrong.
        EXPECT_EQ(bits_of(r), o.result) << o.what << ": " << describe(bits_of(r)) << " instead of "
                                        << describe(o.result);
    }
}

// The second rounding, to a double's subnormal or a zero.
struct Conversion {
    const char *what;
    // A 64-bit significand, as an operation leaves it. The conversion to double must round it
    // again, on a grid that gets coarser relative to the value below 2^-1022.
    Bits v;
    // Given in hexadecimal so that the literal is exact, down to the last bit of a subnormal.
    double result;
};

// Doubles' subnormals are multiples of 2^-1074, so ties lie at odd multiples of 2^-1075. With
// exponent -1023, bit 11 of m is worth 2^(-1023 - 63 + 11) = 2^-1075: 0x800 is half a unit above
// an even multiple and is dropped, while 0x1800 is one and a half units and goes up to two. With
// exponent -1022 the half unit is bit 10, hence 0x400 for the smallest normal.
const Conversion conversions[] = {
    {"zero", {0, 0, 0}, 0x0p+0},
    {"negative zero", {1, 0, 0}, -0x0p+0},
    {"half the smallest subnormal: a tie, to zero", {1, -1075, 0x8000000000000000}, -0x0p+0},
    {"just above half the smallest subnormal", {1, -1075, 0x8000000000000001}, -0x1p-1074},
    {"a quarter of the smallest subnormal", {0, -1076, 0xffffffffffffffff}, 0x0p+0},
    {"1.5 smallest subnormals: a tie, to even above", {0, -1074, 0xc000000000000000}, 0x2p-1074},
    {"2.5 smallest subnormals: a tie, to even below", {1, -1073, 0xa000000000000000}, -0x2p-1074},
    {"a subnormal on a tie, to even below", {0, -1023, 0x8000000000000800}, 0x1p-1023},
    {"a subnormal on a tie, to even above", {0, -1023, 0x8000000000001800}, 0x0.8000000000002p-1022},
    {"rounded up to the smallest normal", {0, -1023, 0xffffffffffffffff}, 0x1p-1022},
    {"the smallest normal on a tie, to even below", {0, -1022, 0x8000000000000400}, 0x1p-1022},
    {"an extended denormal", {1, -16445, 0x8000000000000000}, -0x0p+0},
};

// Covers values that end as a zero, a subnormal or the smallest normal, where rounding first to 53
// bits and then to the subnormal grid could give another result than rounding once.
TEST(SoftExtendedReference, ConversionsToZerosAndSubnormalsGiveTheirReferenceBits)
{
    for (const Conversion &c : conversions) {
        double got = double(from_bits(c.v));
        // The bytes are compared because == holds 0.0 and -0.0 equal, and several rows are there
        // for the sign of a zero. hexfloat stays set for both numbers, so neighbouring subnormals
        // print differently.
        EXPECT_EQ(std::memcmp(&got, &c.result, sizeof got), 0)
            << c.what << ": " << std::hexfloat << got << " instead of " << c.result;
    }
}

// Zeros of either sign are equal, and below every positive value.
struct Comparison {
    const char *what;
    Operand p, q;
    // The four expected answers all follow from this number: with -1, < and <= hold and > and >=
    // don't; with 0, just <= and >= hold.
    int order; // of p against q: -1, 0, 1
};

// Zero stands on either side of the operator and next to the smallest values of both signs, so
// that neither a comparison of sign bits alone nor one that takes a tiny value for zero would
// pass.
const Comparison comparisons[] = {
    {"0 against -0", {0, 0, 0}, {1, 0, 0}, 0},
    {"-0 against 0", {1, 0, 0}, {0, 0, 0}, 0},
    {"-0 against -0", {1, 0, 0}, {1, 0, 0}, 0},
    {"0 against 0", {0, 0, 0}, {0, 0, 0}, 0},
    {"-0 against the smallest denormal", {1, 0, 0}, {0, -16445, 0x8000000000000000}, -1},
    {"0 against the negative smallest denormal", {0, 0, 0}, {1, -16445, 0x8000000000000000}, 1},
    {"the negative smallest denormal against -0", {1, -16445, 0x8000000000000000}, {1, 0, 0}, -1},
    {"-0 against a double's subnormal", {1, 0, 0}, 0x1p-1074, -1},
    {"a negative double's subnormal against 0", -0x1p-1074, {0, 0, 0}, -1},
    {"a double's subnormal against -0", 0x1p-1074, {1, 0, 0}, 1},
};

// This goes through the type's own operators, since Bits would tell the two zeros apart. Equality
// is checked as <= and >= both true while < and > are false; == itself is not called.
TEST(SoftExtendedReference, ZerosCompareEqualWhateverTheirSigns)
{
    for (const Comparison &c : comparisons) {
        // A double's subnormal reaches the operators as converted, without an arithmetic operation
        // before it, so the comparisons themselves have to cope with that form.
        soft_extended p = c.p.value(), q = c.q.value();
        EXPECT_EQ(p < q, c.order < 0) << c.what << ": <";
        EXPECT_EQ(p <= q, c.order <= 0) << c.what << ": <=";
        EXPECT_EQ(p > q, c.order > 0) << c.what << ": >";
        EXPECT_EQ(p >= q, c.order >= 0) << c.what << ": >=";
    }
}

} // namespace
