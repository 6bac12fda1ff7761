// Speed of the drawing loop against its floor, the bare map loop.
//
// floor: the overflow test and the map, the model's own code compiled into this file.
// orbit/...: the program's orbit() and platform (orbit_child), drawing the same orbit
// into a pseudo-terminal this process drains, into an SDL window with the dummy driver,
// and into an SDL window on an Xvfb server, each ended by a key written to the terminal.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "bench/floor_orbits.h"
#include "bench/orbit_run.h"
#include "floor_model.h"
#include "extended/extended.h"
#ifdef POPULATIONSDYNAMIK_BENCH_X87
#include "extended/soft_extended.h"
#include "soft_floor_model.h"
#endif
#include "tests/support/long_orbit.h"
#include "tests/support/child_process.h"
#include "tests/support/terminal_child.h"
#include "tests/support/virtual_x_server.h"

namespace {

constexpr double draw_seconds = 5.0;   // each orbit run draws this long before the key
constexpr double warmup_seconds = 0.5; // from the first step: screen opened, caches warm
constexpr double slice_seconds = 0.25; // the ratio is the median over slices this long
constexpr unsigned short pty_cols = 200, pty_rows = 50;
constexpr long floor_slice = 1 << 16; // floor steps between two clock reads, ~1 ms
constexpr std::int64_t burst_gap_ns = 2000000; // reads closer than this belong to one frame

void set_floor_parameters()
{
    bench::set_parameters(bench::floor_orbits[0], floor_model::a, floor_model::b, floor_model::c, floor_model::d,
                          floor_model::e, floor_model::f);
}

// The floor: what the drawing loop can't do without, with the extended type T for the
// circle test and a copy of the model. Returns false if the orbit escaped. Flattened as
// the drawing loop is, so that the map inlines here too where it is large (the software
// extended type). Not inlined into the benchmarks: there (GCC 12, LTO) the x87 floor's
// point shared a stack slot with another value, and the orbits compared came out apart.
template <class T, double (*map_x)(double, double), double (*map_y)(double, double)>
[[gnu::flatten, gnu::noinline]] bool steps_of(double &x_out, double &y_out, long n)
{
    // The point in locals, as in the drawing loop: stores through the references could
    // reach the model's parameters, so their loads would stay inside the loop.
    double x = x_out, y = y_out;
    bool inside = true;
    for (long i = 0; i < n; ++i) {
        if (T(x) * x + T(y) * y > 1000000) {
            inside = false;
            break;
        }
        double xn = map_x(x, y);
        double yn = map_y(x, y);
        x = xn;
        y = yn;
    }
    x_out = x;
    y_out = y;
    return inside;
}

bool floor_steps(double &x, double &y, long n)
{
    return steps_of<extended, floor_model::fktX, floor_model::fktY>(x, y, n);
}

void BM_floor(benchmark::State &state)
{
    set_floor_parameters();
    double x = bench::start_x, y = bench::start_y;
    const long batch = 1 << 22;
    long steps = 0;
    bool escaped = false;
    for (auto _ : state) {
        escaped = !floor_steps(x, y, batch) || escaped;
        steps += batch;
    }
    benchmark::DoNotOptimize(x);
    benchmark::DoNotOptimize(y);
    if (escaped) {
        state.SkipWithError("the orbit escaped");
        return;
    }
    state.SetItemsProcessed(steps);
    state.counters["ratio"] = 1.0;
}
BENCHMARK(BM_floor)->UseRealTime()->MinTime(2.0)->Unit(benchmark::kMillisecond);

#ifdef POPULATIONSDYNAMIK_BENCH_X87
bool soft_floor_steps(double &x, double &y, long n)
{
    return steps_of<soft_extended, soft_floor_model::fktX, soft_floor_model::fktY>(x, y, n);
}

// The software extended type's floor on one orbit against the x87's on the same orbit,
// and against its own on the chaotic orbit, in turns of a slice each: the ratios (speed
// over the x87's, speed over the chaotic orbit's) are the medians over the turns.
void BM_floor_soft(benchmark::State &state, const bench::FloorOrbit *orbit)
{
    const bench::FloorOrbit &chaotic = bench::floor_orbits[0];
    bench::set_parameters(*orbit, floor_model::a, floor_model::b, floor_model::c, floor_model::d, floor_model::e,
                          floor_model::f);
    auto soft_on = [](const bench::FloorOrbit &o) {
        bench::set_parameters(o, soft_floor_model::a, soft_floor_model::b, soft_floor_model::c, soft_floor_model::d,
                              soft_floor_model::e, soft_floor_model::f);
    };
    const bool beside_chaotic = orbit != &chaotic;
    double x = orbit->x, y = orbit->y, sx = x, sy = y, cx = chaotic.x, cy = chaotic.y;
    std::vector<double> to_x87, to_chaotic;
    std::int64_t soft_ns = 0, x87_ns = 0;
    long steps = 0;
    bool escaped = false;
    for (auto _ : state) {
        soft_on(*orbit);
        std::int64_t t0 = bench::now_ns();
        escaped = !soft_floor_steps(sx, sy, floor_slice) || escaped;
        std::int64_t t1 = bench::now_ns();
        escaped = !floor_steps(x, y, floor_slice) || escaped;
        std::int64_t t2 = bench::now_ns();
        if (beside_chaotic) {
            soft_on(chaotic);
            escaped = !soft_floor_steps(cx, cy, floor_slice) || escaped;
            to_chaotic.push_back(double(bench::now_ns() - t2) / double(t1 - t0));
        }
        state.SetIterationTime((t1 - t0) * 1e-9);
        to_x87.push_back(double(t2 - t1) / double(t1 - t0));
        soft_ns += t1 - t0;
        x87_ns += t2 - t1;
        steps += floor_slice;
    }
    benchmark::DoNotOptimize(x);
    benchmark::DoNotOptimize(sx);
    benchmark::DoNotOptimize(cx);
    // Both computed the same orbit.
    if (escaped || std::memcmp(&x, &sx, sizeof x) != 0 || std::memcmp(&y, &sy, sizeof y) != 0) {
        state.SkipWithError("the software floor's orbit differs from the x87's");
        return;
    }
    auto median = [](std::vector<double> &v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 1.0 : v[v.size() / 2];
    };
    state.SetItemsProcessed(steps);
    state.counters["ratio"] = median(to_x87);
    state.counters["to_chaotic"] = median(to_chaotic);
    state.counters["soft_ns_per_step"] = double(soft_ns) / double(steps);
    state.counters["x87_ns_per_step"] = double(x87_ns) / double(steps);
}

const bool soft_floors_registered = [] {
    for (const bench::FloorOrbit &o : bench::floor_orbits)
        benchmark::RegisterBenchmark((std::string("floor/software_extended/") + o.name).c_str(), BM_floor_soft, &o)
            ->UseManualTime()
            ->MinTime(2.0)
            ->Unit(benchmark::kMillisecond);
    return true;
}();
#endif

// --- the orbit child in a pseudo-terminal -----------------------------------------

struct Run {
    bool ok = false;
    std::string error;
    bench::Report report;
    std::vector<bench::Sample> samples;
    std::vector<std::pair<std::int64_t, size_t>> reads; // each read of the terminal's output: time, bytes
    bool images = false; // a sixel or kitty image came among them
    std::vector<std::pair<std::int64_t, std::uint64_t>> floor_samples; // time, floor steps
    std::int64_t t_key = 0;
    int status = 0;
};

bool read_all(int fd, void *data, size_t size)
{
    auto p = static_cast<char *>(data);
    while (size > 0) {
        ssize_t n = read(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

// The terminal the pseudo-terminal plays: its size in cells and pixels, and its answers
// once the program asks what it shows (a plain pseudo-terminal gives neither of the last two).
struct PlayedTerminal {
    support::TerminalSize size{pty_cols, pty_rows};
    std::string answers;
};
const PlayedTerminal plain_terminal;
// xterm as a VT340: sixel (attribute 4), images up to 1000 x 1000.
const char vt340_answers[] = "\x1b[?2;0;1000;1000S\x1b[?2;0;1000;1000S\x1b[?63;1;2;4;6;9;15;22c";
const PlayedTerminal vt340{{pty_cols, pty_rows, pty_cols * 10, pty_rows * 20}, vt340_answers};
// The same in 80 x 24 cells of 6 x 13 pixels (xterm's default font): the screen reduced.
const PlayedTerminal vt340_small{{80, 24, 80 * 6, 24 * 13}, vt340_answers};
// kitty in 80 x 24 cells that says they are 65535 x 65535 pixels: drawn at the largest
// scale the program draws any image at.
const PlayedTerminal kitty_huge_pixels{{80, 24, 65535, 65535}, "\x1b_Gi=1751;OK\x1b\\\x1b[?62;c"};

// Starts orbit_child on a new pseudo-terminal (its stdin, stdout and controlling
// terminal), reads everything it draws, writes a key after draw_seconds.
Run run_child(const support::Environment &env, const PlayedTerminal &played = plain_terminal)
{
    Run run;
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        run.error = "pipe failed";
        return run;
    }
    constexpr int report_fd = 3;
    int report_end = report[1];
    support::TerminalChild child(played.size, {ORBIT_CHILD_PATH, std::to_string(report_fd)}, env,
                                 {STDIN_FILENO, STDOUT_FILENO},
                                 [report_end] { return support::pass_on(report_end, report_fd); });
    close(report[1]);
    if (!child.started()) {
        close(report[0]);
        run.error = "openpty or fork failed";
        return run;
    }
    const int master = child.master();

    std::thread reader([&] {
        static char buf[1 << 16];
        std::string seen; // what came before the queries' end, until they are answered
        bool answered = played.answers.empty();
        for (;;) {
            ssize_t n = read(master, buf, sizeof buf);
            if (n > 0) {
                run.reads.push_back({bench::now_ns(), size_t(n)});
                std::string_view read_now(buf, size_t(n));
                run.images = run.images || read_now.find("\x1bP") != read_now.npos ||
                             read_now.find("\x1b_Ga=T") != read_now.npos;
                if (!answered) {
                    seen.append(buf, size_t(n));
                    answered = seen.find("\x1b[c") != std::string::npos &&
                               write(master, played.answers.data(), played.answers.size()) > 0;
                }
            } else if (n < 0 && errno == EINTR)
                continue;
            else
                break; // EIO: the child and its terminal are gone
        }
    });

    // The floor meanwhile, on this thread: whatever else loads the machine then slows both.
    set_floor_parameters();
    double x = bench::start_x, y = bench::start_y;
    std::uint64_t floor_done = 0;
    const std::int64_t t_end = bench::now_ns() + std::int64_t(draw_seconds * 1e9);
    for (std::int64_t t = bench::now_ns(); t < t_end; t = bench::now_ns()) {
        run.floor_samples.push_back({t, floor_done});
        floor_steps(x, y, floor_slice);
        floor_done += floor_slice;
    }
    run.floor_samples.push_back({bench::now_ns(), floor_done});
    benchmark::DoNotOptimize(x);
    benchmark::DoNotOptimize(y);
    const char key = 'q';
    run.t_key = bench::now_ns();
    if (write(master, &key, 1) != 1)
        run.error = "key not written";

    bool got = read_all(report[0], &run.report, sizeof run.report);
    if (got) {
        run.samples.resize(run.report.samples);
        got = read_all(report[0], run.samples.data(), run.samples.size() * sizeof(bench::Sample));
    }
    close(report[0]);
    child.process().wait(std::chrono::seconds(60));
    run.status = child.process().status();
    reader.join();
    if (!got && run.error.empty())
        run.error = "no report from the orbit child (status " + std::to_string(run.status) + ")";
    run.ok = run.error.empty();
    return run;
}

enum class Backend { terminal, window };

void report_run(benchmark::State &state, const Run &run, Backend backend)
{
    if (!run.ok) {
        state.SkipWithError(run.error.c_str());
        return;
    }
    const auto &s = run.samples;
    auto first = std::find_if(s.begin(), s.end(), [](const bench::Sample &x) { return x.steps > 0; });
    if (first == s.end()) {
        state.SkipWithError("the drawing loop never ran");
        return;
    }
    std::int64_t from = first->t_ns + std::int64_t(warmup_seconds * 1e9);
    auto s0 = std::find_if(first, s.end(), [&](const bench::Sample &x) { return x.t_ns >= from; });
    auto s1 = std::find_if(s.rbegin(), s.rend(), [&](const bench::Sample &x) { return x.t_ns <= run.t_key; });
    if (s0 == s.end() || s1 == s.rend() || s1->t_ns <= s0->t_ns) {
        state.SkipWithError("too few samples while drawing");
        return;
    }
    double seconds = (s1->t_ns - s0->t_ns) * 1e-9;
    double steps = double(s1->steps - s0->steps);
    std::uint64_t frames = backend == Backend::terminal ? s1->terminal_frames - s0->terminal_frames
                                                        : s1->window_frames - s0->window_frames;
    if (backend == Backend::window && s1->window_frames == 0) {
        state.SkipWithError("no window opened (built without SDL2?)");
        return;
    }
    if (backend == Backend::terminal && s1->terminal_frames == 0) {
        state.SkipWithError("the terminal showed no frames");
        return;
    }
    if (!run.report.bit_exact) {
        state.SkipWithError("the orbit differs from the -O0 reference");
        return;
    }
    state.SetIterationTime(seconds);
    state.SetItemsProcessed(std::int64_t(steps));

    // The floor ran alongside: compared slice by slice, with the median taken, a spell
    // of load elsewhere on the machine hardly moves the ratio.
    const auto &fs = run.floor_samples;
    if (fs.size() < 2 || fs.front().first > s0->t_ns || fs.back().first < s1->t_ns) {
        state.SkipWithError("no floor measured alongside");
        return;
    }
    auto floor_at = [&](std::int64_t t) { // floor steps done at time t, interpolated
        auto hi = std::lower_bound(fs.begin(), fs.end(), t, [](const auto &p, std::int64_t v) { return p.first < v; });
        if (hi == fs.begin())
            return double(hi->second);
        auto lo = hi - 1;
        if (hi == fs.end())
            return double(lo->second);
        return lo->second + double(hi->second - lo->second) * (t - lo->first) / double(hi->first - lo->first);
    };
    std::vector<double> ratios;
    for (auto a = s0, b = s0; a < s1.base() - 1; a = b) {
        while (b < s1.base() - 1 && b->t_ns - a->t_ns < std::int64_t(slice_seconds * 1e9))
            ++b;
        if (b == a)
            break;
        double orbit_steps = double(b->steps - a->steps), floor_done = floor_at(b->t_ns) - floor_at(a->t_ns);
        if (floor_done > 0)
            ratios.push_back(orbit_steps / floor_done);
    }
    if (ratios.empty()) {
        state.SkipWithError("no floor measured alongside");
        return;
    }
    std::sort(ratios.begin(), ratios.end());
    double floor_rate = (floor_at(s1->t_ns) - floor_at(s0->t_ns)) / seconds;
    state.counters["ratio"] = ratios[ratios.size() / 2];
    state.counters["floor_per_s"] = floor_rate;
    state.counters["latency_ms"] = (run.report.t_return_ns - run.t_key) * 1e-6;
    state.counters["frames_per_s"] = frames / seconds;
    // Frames that changed something, while drawing and in the first half second, when
    // most of the picture appears; for the terminal, bursts of output reaching it.
    auto updates_per_s = [&](std::int64_t t0, std::int64_t t1) {
        double n = 0;
        if (backend == Backend::window) {
            auto a = std::find_if(s.begin(), s.end(), [&](const bench::Sample &x) { return x.t_ns >= t0; });
            auto b = std::find_if(s.rbegin(), s.rend(), [&](const bench::Sample &x) { return x.t_ns <= t1; });
            if (a == s.end() || b == s.rend() || b->t_ns <= a->t_ns)
                return 0.0;
            return (b->window_updates - a->window_updates) / ((b->t_ns - a->t_ns) * 1e-9);
        }
        std::int64_t last = 0;
        for (const auto &read : run.reads) {
            std::int64_t t = read.first;
            if (t >= t0 && t <= t1 && t - last > burst_gap_ns)
                ++n;
            last = t;
        }
        return n / ((t1 - t0) * 1e-9);
    };
    state.counters["updates_per_s"] = updates_per_s(s0->t_ns, s1->t_ns);
    state.counters["first_updates_per_s"] = updates_per_s(first->t_ns, from);
    if (backend == Backend::terminal) {
        // Bytes sent in the first half second, while most of the picture appears, and
        // per frame in the last second, when the orbit mostly revisits lit pixels.
        auto bytes = [&](std::int64_t t0, std::int64_t t1) {
            double n = 0;
            for (const auto &read : run.reads)
                if (read.first >= t0 && read.first < t1)
                    n += double(read.second);
            return n;
        };
        state.counters["fill_bytes_per_s"] = bytes(first->t_ns, from) / warmup_seconds;
        std::int64_t late = run.t_key - 1000000000;
        auto l0 = std::find_if(s.begin(), s.end(), [&](const bench::Sample &x) { return x.t_ns >= late; });
        if (l0 != s.end() && s1->terminal_frames > l0->terminal_frames)
            state.counters["late_bytes_per_frame"] =
                bytes(l0->t_ns, s1->t_ns) / double(s1->terminal_frames - l0->terminal_frames);
    }
    state.counters["bit_exact"] = 1;
}

// The terminal screen needs a terminal type that addresses the cursor.
support::Environment in_terminal() { return support::Environment::without_desktop().set("TERM", "xterm"); }

void BM_orbit_terminal(benchmark::State &state)
{
    for (auto _ : state)
        report_run(state, run_child(in_terminal()), Backend::terminal);
}
BENCHMARK(BM_orbit_terminal)->Name("orbit/terminal")->UseManualTime()->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A terminal that says it has 65535 x 65535 cells: drawn in the bounded grid, so the
// key still ends the run quickly (latency_ms).
void BM_orbit_terminal_huge(benchmark::State &state)
{
    for (auto _ : state)
        report_run(state, run_child(in_terminal(), PlayedTerminal{{65535, 65535}, ""}), Backend::terminal);
}
BENCHMARK(BM_orbit_terminal_huge)->Name("orbit/terminal_huge")->UseManualTime()->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A run on a terminal that answers that it shows images: an error where none came.
void report_image_run(benchmark::State &state, const PlayedTerminal &played)
{
    Run run = run_child(in_terminal(), played);
    if (run.ok && !run.images) {
        run.ok = false;
        run.error = "no image screen";
    }
    report_run(state, run, Backend::terminal);
}

// The 200 x 50 pseudo-terminal with a pixel size, answering as a VT340 with sixel.
void BM_orbit_terminal_sixel(benchmark::State &state)
{
    for (auto _ : state)
        report_image_run(state, vt340);
}
BENCHMARK(BM_orbit_terminal_sixel)->Name("orbit/terminal_sixel")->UseManualTime()->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The reduced screen: every changed row made again from the rows it covers, on the
// drawing thread.
void BM_orbit_terminal_sixel_reduced(benchmark::State &state)
{
    for (auto _ : state)
        report_image_run(state, vt340_small);
}
BENCHMARK(BM_orbit_terminal_sixel_reduced)->Name("orbit/terminal_sixel_reduced")->UseManualTime()->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The first frame of the bounded image sent whole, then its edits (fill_bytes_per_s,
// latency_ms).
void BM_orbit_terminal_kitty_huge(benchmark::State &state)
{
    for (auto _ : state)
        report_image_run(state, kitty_huge_pixels);
}
BENCHMARK(BM_orbit_terminal_kitty_huge)->Name("orbit/terminal_kitty_huge")->UseManualTime()->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_orbit_window_dummy(benchmark::State &state)
{
    for (auto _ : state)
        report_run(state, run_child(support::Environment::without_desktop().set("SDL_VIDEODRIVER", "dummy")),
                   Backend::window);
}
BENCHMARK(BM_orbit_window_dummy)->Name("orbit/window_dummy")->UseManualTime()->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_orbit_window_xvfb(benchmark::State &state)
{
    for (auto _ : state) {
        Run run;
        {
            support::VirtualXServer xvfb(1024, 768, std::chrono::seconds(10));
            if (!xvfb.started()) {
                state.SkipWithError("no Xvfb");
                continue;
            }
            run = run_child(support::Environment::without_desktop().set("DISPLAY", xvfb.display()));
        }
        report_run(state, run, Backend::window);
    }
}
BENCHMARK(BM_orbit_window_xvfb)->Name("orbit/window_xvfb")->UseManualTime()->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// --- no result may change ----------------------------------------------------------

// The map as inlined and optimised here meets every checkpoint of the reference orbits.
bool check_long_orbit()
{
    bool ok = true;
    for (const reference_values::OrbitRow &o : reference_values::orbit_rows) {
        long_orbit::set_parameters(o, floor_model::a, floor_model::b, floor_model::c, floor_model::d,
                                   floor_model::e, floor_model::f);
        long missed = long_orbit::first_missed_checkpoint(o, floor_model::fktX, floor_model::fktY);
        if (missed) {
            std::printf("long orbit %s: DIFFERENT from the reference values at step %ld\n", o.name, missed);
            ok = false;
        }
    }
    if (ok)
        std::printf("long orbits: the inlined map meets every reference checkpoint\n");
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    bool exact = check_long_orbit();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return exact ? 0 : 1;
}
