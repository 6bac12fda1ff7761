#pragma once

#include <cstdint>
#include <ctime>

// What the benchmark, its orbit child and the look counter share: the orbit drawn and
// what they report.
namespace bench {

// A long chaotic orbit that stays inside the unit square (the first of the reference
// orbits). With a = 3.6 the orbit from (0.3, 0.4) settles on a cycle of 4 points.
constexpr double pa = 3.85, pb = 3.7, pc = 0.5, pd = 0.5, pe = 0.02, pf = 0.03;
constexpr double start_x = 0.3, start_y = 0.4;
constexpr double xmin = 0, xmax = 1, ymin = 0, ymax = 1;

// Written by the look counter preloaded into the program: at most every millisecond
// while the program draws, and at its end.
struct Sample {
    std::int64_t t_ns;             // CLOCK_MONOTONIC, comparable across processes
    std::uint64_t steps;           // map steps at the keyboard's last look (4096 steps apart)
    std::uint64_t terminal_frames; // terminal frames shown (each asks for the terminal size)
    std::uint64_t window_frames;   // window frames shown (each fetches the window surface)
    std::uint64_t window_updates;  // of them, frames that sent changes to the window
};

// orbit_child's report at its end.
struct Report {
    std::uint64_t steps = 0;    // the map's steps
    std::int32_t bit_exact = 0; // the last point kept matches the non-LTO reference
};

// CLOCK_MONOTONIC in nanoseconds.
inline std::int64_t now_ns()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

} // namespace bench
