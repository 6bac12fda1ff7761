#pragma once

// The screen position u = size · (c − low) / range of a coordinate in the extended
// arithmetic: whether 1 <= u < size, and trunc(u). Constructing it computes u (and
// raises its faults), inside() makes the comparisons.
#include "platform/fpu/extended.h"

#if defined(__x86_64__) && !defined(POPULATIONSDYNAMIK_SOFT_EXTENDED)

// The x87 computes u itself, as fast as anything could decide it.
class screen_position {
public:
    screen_position(int size, double c, double low, double range) noexcept
        : u_(size * (extended(c) - low) / range), size_(size)
    {
    }
    bool inside() const noexcept { return u_ >= 1 && u_ < size_; }
    int truncated() const noexcept { return itrunc(u_); }

private:
    extended u_;
    int size_;
};

#else

#include "platform/fpu/soft_screen_position.h"

using screen_position = soft_screen_position;

#endif
