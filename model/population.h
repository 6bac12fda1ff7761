#pragma once

// The six parameters of the population map, written by the parameter entry.
extern double a, b, c, d, e, f;
