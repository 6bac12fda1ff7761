#!/usr/bin/env python3
"""The population map's reference values, computed apart from the program's code.

Every operation is exact (rationals: the operands are doubles, so every value is a
dyadic rational), then rounded to a 64-bit significand, to nearest with ties to even,
in the x87's exponent range; a returned value is rounded once more, to a double.
Prints the C++ rows that reference_values.h holds:

    python3 tests/reference/reference_values.py >tests/reference/reference_values.h

Values whose exponent is known are kept as (integer, exponent) pairs: the same exact
rationals as fractions.Fraction, which is far too slow for 10^7 steps. The rows at
single points are computed both ways and must agree.
"""
import multiprocessing
import sys
from fractions import Fraction

EXTENDED = (64, -16382)  # significand bits, smallest normal exponent
DOUBLE = (53, -1022)


def round_pair(n, k, fmt):
    """n * 2**k rounded to the format, as a pair (integer, exponent)."""
    if n == 0:
        return (0, 0)
    p, emin = fmt
    top = abs(n).bit_length() - 1 + k  # 2**top <= |value| < 2**(top+1)
    shift = max(top, emin) - p + 1 - k  # drop this many low bits of n
    if shift <= 0:
        return (n, k)
    q, r = divmod(abs(n), 1 << shift)
    half = 1 << (shift - 1)
    if r > half or (r == half and q & 1):
        q += 1
    return (q if n > 0 else -q, k + shift)


def pair(v):
    f = Fraction(v)
    return round_pair(f.numerator, -(f.denominator.bit_length() - 1), DOUBLE)


def mul(u, v, fmt=EXTENDED):
    return round_pair(u[0] * v[0], u[1] + v[1], fmt)


def add(u, v, fmt=EXTENDED):
    k = min(u[1], v[1])
    return round_pair((u[0] << (u[1] - k)) + (v[0] << (v[1] - k)), k, fmt)


def neg(u):
    return (-u[0], u[1])


def to_double(u):
    r = round_pair(u[0], u[1], DOUBLE)
    if abs(r[0]).bit_length() + r[1] > 1024:
        raise OverflowError("beyond the range of a double")
    return r


TWO, ONE = (2, 0), (1, 0)


def fkt(p1, p2, p3, x_own, x_other, fault=None):
    """p1·own·(1 − 2·p2·own − 2·p3·other), in the map's order of operations; or with
    one of the faults the rows must tell from it."""
    f = DOUBLE if fault == "doubles" else EXTENDED
    if fault == "2(cx)":
        u = mul(TWO, mul(p2, x_own, DOUBLE), f)
    else:
        u = mul(mul(TWO, p2, f), x_own, f)
    w = add(ONE, neg(u), f)
    v = mul(mul(TWO, p3, f), x_other, f)
    w = add(w, neg(v), f)
    if fault == "(as)x":
        return to_double(mul(mul(p1, w, f), x_own, f))
    return to_double(mul(w, mul(p1, x_own, f), f))


FAULTS = ["(as)x", "doubles", "2(cx)"]


def step(p, x, y, fault=None):
    a, b, c, d, e, f = p
    return fkt(a, c, e, x, y, fault), fkt(b, d, f, y, x, fault)


def telling_point(p, x, y):
    """The first of a fixed series of points near (x, y) at which every fault changes
    fktX or fktY."""
    pp = [pair(v) for v in p]
    for k in range(100000):
        px, py = pair(x * (1 + k * 2.0**-30)), pair(y * (1 - k * 2.0**-31))
        right = step(pp, px, py)
        if all(step(pp, px, py, fault) != right for fault in FAULTS):
            return value(px), value(py)
    sys.exit("no point tells every fault at %r" % (p,))


def value(u):
    return float(Fraction(u[0]) * Fraction(2) ** u[1])


# --- the same map with fractions.Fraction, for the single-point rows ------------------

def round_fraction(q, fmt):
    if q == 0:
        return q
    p, emin = fmt
    top = q.numerator.bit_length() - q.denominator.bit_length() if q > 0 else \
        (-q).numerator.bit_length() - q.denominator.bit_length()
    while abs(q) >= Fraction(2) ** (top + 1):
        top += 1
    while abs(q) < Fraction(2) ** top:
        top -= 1
    quantum = Fraction(2) ** (max(top, emin) - p + 1)
    n = q / quantum
    whole = n.numerator // n.denominator  # floor
    rest = n - whole
    if rest > Fraction(1, 2) or (rest == Fraction(1, 2) and whole % 2):
        whole += 1
    return whole * quantum


def fkt_fraction(p1, p2, p3, own, other):
    X = lambda q: round_fraction(q, EXTENDED)
    F = Fraction
    t = X(X(2 * F(p2)) * F(own))
    s = X(1 - t)
    u = X(X(2 * F(p3)) * F(other))
    s = X(s - u)
    return float(round_fraction(X(s * X(F(p1) * F(own))), DOUBLE))


# --- what the rows pin -----------------------------------------------------------------

# (what it shows, a..f, x, y, whether the point is taken as it is); the others move to
# the first point of a fixed series near (x, y) at which each fault changes a result.
POINTS = [
    ("the chaotic orbit where its step 3585 starts", (3.85, 3.7, 0.5, 0.5, 0.02, 0.03),
     float.fromhex("0x1.524bebf7a497dp-2"), float.fromhex("0x1.a4dfeb775e749p-1"), True),
    ("where each step in double is off in the last place", (2, 3, 0.1, 0.2, 0.05, 0.15), 1.0, 2.0, True),
    ("a predator-prey point", (2.92, -1.74, 0.24, 0.13, 0.44, 0.87), 0.7, 0.3, False),
    ("large populations", (1.7, 2.3, 3.1e-4, 1.7e-4, 2.9e-5, 4.3e-5), 1234.5678, 987.654321, False),
    ("small populations", (3.3, 0.9, 1.1e3, 2.3e3, -7.7e2, 5.5e2), 3.7e-5, 1.9e-4, False),
    ("negative values", (-1.3, 2.9, 0.37, -0.61, 0.83, -0.29), -0.45, 1.35, False),
    ("far from 1", (1e-3, 7.5, 2.5e5, 3.3e-7, 1.25e-6, 6.1e2), 3.3e-3, 2.2e4, False),
]

ORBITS = [
    ("chaotic", (3.85, 3.7, 0.5, 0.5, 0.02, 0.03), 0.3, 0.4),
    ("predator_prey", (2.92, -1.74, 0.24, 0, 0.44, 0.87), 0.3, 0.4),
    # The chaotic orbit stretched by 300 (not a power of two): other roundings.
    ("chaotic_times_300", (3.85, 3.7, 0.5 / 300, 0.5 / 300, 0.02 / 300, 0.03 / 300), 90.0, 120.0),
    # The second species dies out: y decays into the double's subnormals and stays there.
    ("dying", (3.85, 0.9, 0.5, 0.5, 0.02, 0.03), 0.3, 0.4),
]
CHECKPOINTS = [10**3, 10**5, 10**7]


def hexd(v):
    return float.hex(v)


def checkpoints(orbit):
    name, p, x0, y0 = orbit
    pp = [pair(v) for v in p]
    x, y = pair(x0), pair(y0)
    marks = []
    for i in range(1, CHECKPOINTS[-1] + 1):
        x, y = step(pp, x, y)
        if i in CHECKPOINTS:
            marks.append((i, hexd(value(x)), hexd(value(y))))
    return marks


def main():
    out = ["// Made by reference_values.py beside this file: do not edit.",
           "#pragma once", "", "namespace reference_values {", "",
           "struct MapRow {", "    const char *what;", "    double a, b, c, d, e, f, x, y;",
           "    double fkt_x, fkt_y;", "};", "", "inline const MapRow map_rows[] = {"]
    for what, p, x, y, as_it_is in POINTS:
        if not as_it_is:
            x, y = telling_point(p, x, y)
        px, py = step([pair(v) for v in p], pair(x), pair(y))
        fx, fy = value(px), value(py)
        if (fx, fy) != (fkt_fraction(p[0], p[2], p[4], x, y), fkt_fraction(p[1], p[3], p[5], y, x)):
            sys.exit("the two computations differ at " + what)
        out.append('    {"%s", %s,' % (what, ", ".join(hexd(float(v)) for v in p)))
        out.append("     %s, %s, %s, %s}," % (hexd(x), hexd(y), hexd(fx), hexd(fy)))
    out += ["};", "", "struct Checkpoint {", "    long step;", "    double x, y;", "};", "",
            "struct OrbitRow {", "    const char *name;", "    double a, b, c, d, e, f, x0, y0;",
            "    Checkpoint at[%d];" % len(CHECKPOINTS), "};", "", "inline const OrbitRow orbit_rows[] = {"]
    with multiprocessing.Pool(len(ORBITS)) as pool:
        for (name, p, x0, y0), marks in zip(ORBITS, pool.map(checkpoints, ORBITS)):
            out.append('    {"%s", %s, %s, %s,' % (name, ", ".join(hexd(float(v)) for v in p), hexd(x0), hexd(y0)))
            out.append("     {%s}}," % ",\n      ".join("{%d, %s, %s}" % m for m in marks))
    out += ["};", "", "} // namespace reference_values", ""]
    print("\n".join(out))


if __name__ == "__main__":
    main()
