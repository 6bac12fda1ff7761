#include "population.h"
#include "orbit/orbit.h"
#include "extended/extended.h"

double a = 0.0, b = 0.0, c = 0.0, d = 0.0, e = 0.0, f = 0.0;

// Each step in extended precision and in this order; one rounding to double at the end.
double fktX(double x, double y)
{
    extended t = extended(2) * c;
    t = t * x;
    extended s = 1 - t;
    extended u = extended(2) * e;
    u = u * y;
    s = s - u;
    extended p = extended(a) * x;
    return (double)(s * p);
}

double fktY(double x, double y)
{
    extended t = extended(2) * d;
    t = t * y;
    extended s = 1 - t;
    extended u = extended(2) * f;
    u = u * x;
    s = s - u;
    extended p = extended(b) * y;
    return (double)(s * p);
}
