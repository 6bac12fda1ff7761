// Preloaded into the program the user runs (LD_PRELOAD), unchanged: counts the drawing
// loop's steps and the frames shown from outside its code, and writes bench::Sample
// records to the file descriptor named by POPULATIONSDYNAMIK_LOOK_FD.
//
// Each look of the keyboard reads the clock through the C++ library, on the program's
// own thread, once every KbhitCountdown::calls_per_look steps. The terminal's own clock
// reads (its write deadlines) come from the program itself and are not counted; nor is
// any read on another thread (the window's).
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "bench/orbit_run.h"
#include "platform/kbhit_countdown.h"

#ifdef POPULATIONSDYNAMIK_HAVE_WINDOW
#include <SDL.h>
#endif

namespace {

using clock_gettime_fn = int (*)(clockid_t, timespec *);

int out_fd = -1;
pid_t program_thread = 0;
std::uint64_t looks = 0;
std::int64_t next_sample_ns = 0;
constexpr std::int64_t sample_gap_ns = 1000000;

std::atomic<std::uint64_t> terminal_frames{0};
std::atomic<std::uint64_t> window_frames{0};
std::atomic<std::uint64_t> window_updates{0};

// Samples are written in batches, a write every quarter second or so.
bench::Sample batch[256];
unsigned batched = 0;

void flush()
{
    const char *p = reinterpret_cast<const char *>(batch);
    size_t left = batched * sizeof batch[0];
    while (out_fd >= 0 && left > 0) {
        ssize_t n = write(out_fd, p, left);
        if (n <= 0)
            break;
        p += n;
        left -= size_t(n);
    }
    batched = 0;
}

void sample(std::int64_t t_ns)
{
    batch[batched++] = {t_ns, looks * KbhitCountdown::calls_per_look, terminal_frames.load(), window_frames.load(),
                        window_updates.load()};
    if (batched == sizeof batch / sizeof batch[0])
        flush();
}

template <class F> F next(const char *name) { return reinterpret_cast<F>(dlsym(RTLD_NEXT, name)); }

const clock_gettime_fn real_clock_gettime = next<clock_gettime_fn>("clock_gettime");

// Whether the call at this return address came through the C++ library's clock.
// The first few callers are remembered, so that dladdr runs once for each.
bool from_cxx_library(void *caller)
{
    struct Site {
        void *address;
        bool cxx;
    };
    static Site sites[8];
    static unsigned known = 0;
    for (unsigned i = 0; i < known; ++i)
        if (sites[i].address == caller)
            return sites[i].cxx;
    Dl_info info{};
    bool cxx = dladdr(caller, &info) != 0 && info.dli_fname && std::strstr(info.dli_fname, "libstdc++");
    if (known < sizeof sites / sizeof sites[0])
        sites[known++] = {caller, cxx};
    return cxx;
}

[[gnu::constructor]] void start()
{
    const char *fd = std::getenv("POPULATIONSDYNAMIK_LOOK_FD");
    out_fd = fd ? std::atoi(fd) : -1;
    program_thread = getpid();
}

// The last record is the program's end.
[[gnu::destructor]] void finish()
{
    timespec ts{};
    real_clock_gettime(CLOCK_MONOTONIC, &ts);
    sample(std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec);
    flush();
}

} // namespace

extern "C" int clock_gettime(clockid_t clock, timespec *ts) noexcept
{
    int r = real_clock_gettime(clock, ts);
    // Asked once a thread: a system call at every look would slow the drawing loop.
    static thread_local const bool on_program_thread = syscall(SYS_gettid) == program_thread;
    if (r == 0 && on_program_thread && from_cxx_library(__builtin_return_address(0))) {
        ++looks;
        std::int64_t t = std::int64_t(ts->tv_sec) * 1000000000 + ts->tv_nsec;
        if (t >= next_sample_ns) {
            sample(t);
            next_sample_ns = t + sample_gap_ns;
        }
    }
    return r;
}

// Every terminal frame starts by asking for the terminal's size.
extern "C" int ioctl(int fd, unsigned long request, ...) noexcept
{
    using ioctl_fn = int (*)(int, unsigned long, void *);
    static const ioctl_fn real = next<ioctl_fn>("ioctl");
    va_list ap;
    va_start(ap, request);
    void *arg = va_arg(ap, void *);
    va_end(ap);
    if (request == TIOCGWINSZ)
        terminal_frames.fetch_add(1, std::memory_order_relaxed);
    return real(fd, request, arg);
}

#ifdef POPULATIONSDYNAMIK_HAVE_WINDOW
// Every window frame starts by fetching the window surface, and one that changed
// something ends in a surface update.
extern "C" SDL_Surface *SDL_GetWindowSurface(SDL_Window *window)
{
    static const auto real = next<SDL_Surface *(*)(SDL_Window *)>("SDL_GetWindowSurface");
    window_frames.fetch_add(1, std::memory_order_relaxed);
    return real(window);
}
extern "C" int SDL_UpdateWindowSurface(SDL_Window *window)
{
    static const auto real = next<int (*)(SDL_Window *)>("SDL_UpdateWindowSurface");
    window_updates.fetch_add(1, std::memory_order_relaxed);
    return real(window);
}
extern "C" int SDL_UpdateWindowSurfaceRects(SDL_Window *window, const SDL_Rect *rects, int n)
{
    static const auto real = next<int (*)(SDL_Window *, const SDL_Rect *, int)>("SDL_UpdateWindowSurfaceRects");
    window_updates.fetch_add(1, std::memory_order_relaxed);
    return real(window, rects, n);
}
#endif
