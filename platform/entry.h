#pragma once

#include <cstdarg>

// The program's number entry, behind each C library's name for scanf (the linker's
// --wrap): vscanf, and a number typed beyond the range of a double is an overflow, as on
// x86, where strtod's overflow traps inside scanf. A number too small for a double is
// no fault.
int checked_vscanf(const char *format, va_list ap);
