#pragma once

// Which extended arithmetic this file is built with, as the build chose it
// (POPULATIONSDYNAMIK_ARITHMETIC in CMakeLists.txt): the x87's own long double, or the
// software type.
#define ARITHMETIC_X87 1
#define ARITHMETIC_SOFT 2

#if !defined(POPULATIONSDYNAMIK_ARITHMETIC)
#error "the build names the arithmetic: POPULATIONSDYNAMIK_ARITHMETIC=ARITHMETIC_X87 or ARITHMETIC_SOFT"
#endif
#if POPULATIONSDYNAMIK_ARITHMETIC != ARITHMETIC_X87 && POPULATIONSDYNAMIK_ARITHMETIC != ARITHMETIC_SOFT
#error "POPULATIONSDYNAMIK_ARITHMETIC names no arithmetic"
#endif

#define ARITHMETIC_IS_X87 (POPULATIONSDYNAMIK_ARITHMETIC == ARITHMETIC_X87)
