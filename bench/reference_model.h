#pragma once

// The -O0, non-LTO copy of the model (reference_model.cpp).
namespace reference {
extern double a, b, c, d, e, f;
double fktX(double x, double y);
double fktY(double x, double y);
} // namespace reference
