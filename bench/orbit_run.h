#pragma once

#include <cstdint>
#include <ctime>

// What the benchmark and its orbit child share: the orbit drawn and the child's report.
namespace bench {

// A long chaotic orbit that stays inside the unit square (the first of the reference
// orbits). With a = 3.6 the orbit from (0.3, 0.4) settles on a cycle of 4 points.
constexpr double pa = 3.85, pb = 3.7, pc = 0.5, pd = 0.5, pe = 0.02, pf = 0.03;
constexpr double start_x = 0.3, start_y = 0.4;
constexpr double xmin = 0, xmax = 1, ymin = 0, ymax = 1;

// Taken by the child's sampling thread every few milliseconds while orbit() runs.
struct Sample {
    std::int64_t t_ns;             // CLOCK_MONOTONIC, comparable across processes
    std::uint64_t steps;           // map steps at the keyboard's last clock read (4096 steps apart)
    std::uint64_t terminal_frames; // terminal frames shown (each asks for the terminal size)
    std::uint64_t window_frames;   // window frames shown (each fetches the window surface)
    std::uint64_t window_updates;  // of them, frames that sent changes to the window
};

struct Report {
    std::int64_t t_return_ns = 0; // just after orbit() returned
    std::int32_t bit_exact = 0;   // the last point matches the non-LTO reference
    std::uint32_t samples = 0;    // Sample records following this header
};

// CLOCK_MONOTONIC in nanoseconds.
inline std::int64_t now_ns()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

} // namespace bench
