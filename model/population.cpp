#include "population.h"
#include "orbit/orbit.h"

double a = 0.0, b = 0.0, c = 0.0, d = 0.0, e = 0.0, f = 0.0;

// Each step in extended precision and in this order; one rounding to double at the end.
double fktX(double x, double y)
{
    long double t = 2.0L * c;
    t = t * x;
    long double s = 1.0L - t;
    long double u = 2.0L * e;
    u = u * y;
    s = s - u;
    long double p = (long double)a * x;
    return (double)(s * p);
}

double fktY(double x, double y)
{
    long double t = 2.0L * d;
    t = t * y;
    long double s = 1.0L - t;
    long double u = 2.0L * f;
    u = u * x;
    s = s - u;
    long double p = (long double)b * y;
    return (double)(s * p);
}
