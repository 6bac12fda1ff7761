// The program's drawing loop as the benchmark runs it: the real orbit() and platform
// on the benchmark orbit, with the steps and frames counted from outside the program's
// code. Writes a bench::Report and its samples to the file descriptor given as argv[1].
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench/orbit_run.h"
#include "counted.h"
#include "orbit/orbit.h"
#include "reference.h"
#include "tests/support/long_orbit.h"

extern std::uint64_t map_steps;
extern double last_x, last_y;
extern std::uint64_t last_step;

namespace {

std::thread::id drawing_thread;
// map_steps as the drawing thread last published it, for the sampling thread.
std::atomic<std::uint64_t> steps_seen{0};
std::atomic<std::uint64_t> terminal_frames{0};
std::atomic<std::uint64_t> window_frames{0};
std::atomic<std::uint64_t> window_updates{0};

void write_all(int fd, const void *data, size_t size)
{
    auto p = static_cast<const char *>(data);
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        if (n <= 0)
            return;
        p += n;
        size -= size_t(n);
    }
}

} // namespace

// Linked with --wrap: every terminal frame starts by asking for the terminal's size.
extern "C" int __real_ioctl(int fd, unsigned long request, ...);
extern "C" int __wrap_ioctl(int fd, unsigned long request, ...)
{
    va_list ap;
    va_start(ap, request);
    void *arg = va_arg(ap, void *);
    va_end(ap);
    if (request == TIOCGWINSZ)
        terminal_frames.fetch_add(1, std::memory_order_relaxed);
    return __real_ioctl(fd, request, arg);
}

// Linked with --wrap: the keyboard reads the clock every few thousand steps, from the
// drawing loop's thread, where map_steps may be read.
extern "C" std::chrono::steady_clock::time_point __real__ZNSt6chrono3_V212steady_clock3nowEv() noexcept;
extern "C" std::chrono::steady_clock::time_point __wrap__ZNSt6chrono3_V212steady_clock3nowEv() noexcept
{
    if (std::this_thread::get_id() == drawing_thread)
        steps_seen.store(map_steps, std::memory_order_relaxed);
    return __real__ZNSt6chrono3_V212steady_clock3nowEv();
}

#ifdef POPULATIONSDYNAMIK_HAVE_WINDOW
#include <SDL.h>
// Linked with --wrap: every window frame starts by fetching the window surface, and
// one that changed something ends in a surface update.
extern "C" SDL_Surface *__real_SDL_GetWindowSurface(SDL_Window *window);
extern "C" SDL_Surface *__wrap_SDL_GetWindowSurface(SDL_Window *window)
{
    window_frames.fetch_add(1, std::memory_order_relaxed);
    return __real_SDL_GetWindowSurface(window);
}
extern "C" int __real_SDL_UpdateWindowSurface(SDL_Window *window);
extern "C" int __wrap_SDL_UpdateWindowSurface(SDL_Window *window)
{
    window_updates.fetch_add(1, std::memory_order_relaxed);
    return __real_SDL_UpdateWindowSurface(window);
}
extern "C" int __real_SDL_UpdateWindowSurfaceRects(SDL_Window *window, const SDL_Rect *rects, int n);
extern "C" int __wrap_SDL_UpdateWindowSurfaceRects(SDL_Window *window, const SDL_Rect *rects, int n)
{
    window_updates.fetch_add(1, std::memory_order_relaxed);
    return __real_SDL_UpdateWindowSurfaceRects(window, rects, n);
}
#endif

int main(int argc, char **argv)
{
    int report_fd = argc > 1 ? std::atoi(argv[1]) : -1;
    volatile double p[6] = {bench::pa, bench::pb, bench::pc, bench::pd, bench::pe, bench::pf};
    counted::a = p[0], counted::b = p[1], counted::c = p[2];
    counted::d = p[3], counted::e = p[4], counted::f = p[5];

    drawing_thread = std::this_thread::get_id();
    std::vector<bench::Sample> samples;
    samples.reserve(1 << 16);
    std::atomic<bool> done{false};
    std::thread sampler([&] {
        while (!done.load() && samples.size() < samples.capacity()) {
            samples.push_back({bench::now_ns(), steps_seen.load(std::memory_order_relaxed),
                               terminal_frames.load(std::memory_order_relaxed),
                               window_frames.load(std::memory_order_relaxed),
                               window_updates.load(std::memory_order_relaxed)});
            usleep(5000);
        }
    });

    bench::Report r;
    // Through volatile, as the program has them from scanf: LTO can't fold the window
    // (x - 0, division by 1) into the drawing loop.
    volatile double in[6] = {bench::start_x, bench::start_y, bench::xmin,
                             bench::xmax,    bench::ymin,    bench::ymax};
    double xs = in[0], ys = in[1], xmin = in[2], xmax = in[3], ymin = in[4], ymax = in[5];
    orbit(xs, ys, xmin, xmax, ymin, ymax, 1);
    r.t_return_ns = bench::now_ns();
    done = true;
    sampler.join();

    // The point last kept, recomputed by the -O0, non-LTO model.
    reference::a = bench::pa, reference::b = bench::pb, reference::c = bench::pc;
    reference::d = bench::pd, reference::e = bench::pe, reference::f = bench::pf;
    long_orbit::Point last = long_orbit::iterate({bench::start_x, bench::start_y}, long(last_step) - 1,
                                                 reference::fktX, reference::fktY);
    r.bit_exact = last_step > 0 && long_orbit::same_bits(last, {last_x, last_y});
    r.samples = std::uint32_t(samples.size());

    if (report_fd >= 0) {
        write_all(report_fd, &r, sizeof r);
        write_all(report_fd, samples.data(), samples.size() * sizeof(bench::Sample));
    }
    return r.bit_exact ? 0 : 1;
}
