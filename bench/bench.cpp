// Speed of the drawing loop against its floor, the bare map loop.
//
// floor: the overflow test and the map, the model's own code compiled into this file.
// orbit/<screen>/<orbit>: the program itself, as the user runs it, its steps counted by
// a preloaded library (look_counter.cpp), drawing into a pseudo-terminal this process
// drains (played as several terminals), into an SDL window with the dummy driver, and
// into an SDL window on an Xvfb server, each ended by a key written to the terminal; in
// turns with the floor on one CPU.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sched.h>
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

constexpr double draw_seconds = 2.0;   // each run of the program draws this long before the key
constexpr double warmup_seconds = 0.5; // from the first step: screen opened, caches warm
constexpr double floor_seconds = 1.0;  // the floor's part of a turn
constexpr int turns = 5;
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

// --- the program itself, in turns with the floor ------------------------------------

// The CPU that the program and the floor take turns on, and the rest of this process's
// CPUs, for everything else (the terminal's reader, Xvfb).
cpu_set_t turn_cpu, other_cpus;

void choose_cpus()
{
    cpu_set_t all;
    CPU_ZERO(&all);
    if (sched_getaffinity(0, sizeof all, &all) != 0)
        return;
    int last = 0;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &all))
            last = c;
    CPU_ZERO(&turn_cpu);
    CPU_SET(last, &turn_cpu);
    other_cpus = all;
    if (CPU_COUNT(&all) > 1)
        CPU_CLR(last, &other_cpus);
    sched_setaffinity(0, sizeof other_cpus, &other_cpus);
    std::printf("turns of the program and the floor on CPU %d, the rest on %d other CPUs\n", last,
                CPU_COUNT(&other_cpus));
}

// This thread on the turn's CPU while the object lives.
struct OnTurnCpu {
    OnTurnCpu() { sched_setaffinity(0, sizeof turn_cpu, &turn_cpu); }
    ~OnTurnCpu() { sched_setaffinity(0, sizeof other_cpus, &other_cpus); }
    OnTurnCpu(const OnTurnCpu &) = delete;
    OnTurnCpu &operator=(const OnTurnCpu &) = delete;
};

// The floor's steps a second on the orbit, for about the time given, on the turn's CPU.
double floor_rate(const bench::FloorOrbit &o, double seconds)
{
    OnTurnCpu pinned;
    bench::set_parameters(o, floor_model::a, floor_model::b, floor_model::c, floor_model::d, floor_model::e,
                          floor_model::f);
    double x = o.x, y = o.y;
    long steps = 0;
    const std::int64_t t0 = bench::now_ns(), t_end = t0 + std::int64_t(seconds * 1e9);
    std::int64_t t = t0;
    while (t < t_end) {
        if (!floor_steps(x, y, floor_slice)) { // escaped: on from the start
            x = o.x;
            y = o.y;
        }
        steps += floor_slice;
        t = bench::now_ns();
    }
    benchmark::DoNotOptimize(x);
    benchmark::DoNotOptimize(y);
    return double(steps) / ((t - t0) * 1e-9);
}

// An orbit as the program draws it: the model's parameters, the start and the window.
struct DrawnOrbit {
    const char *name;
    const bench::FloorOrbit &orbit;
    double xmin, xmax, ymin, ymax;
};
static_assert(std::string_view(bench::floor_orbits[2].name) == "no_interaction");
const DrawnOrbit drawn_orbits[] = {
    {"chaotic", bench::floor_orbits[0], bench::xmin, bench::xmax, bench::ymin, bench::ymax},
    // x grows slowly along the axis; it escapes only after the run.
    {"escaping", bench::floor_orbits[2], 0, 1000, -1, 1},
};

// What the user types at the program's twelve prompts, each number read back exactly.
std::string typed(const DrawnOrbit &d)
{
    const bench::FloorOrbit &o = d.orbit;
    std::string text;
    for (double v : {o.a, o.b, o.c, o.d, o.e, o.f, o.x, o.y, d.xmin, d.xmax, d.ymin, d.ymax}) {
        char number[32];
        std::snprintf(number, sizeof number, "%.17g\n", v);
        text += number;
    }
    return text;
}

struct Run {
    bool ok = false;
    std::string error;
    std::string record; // what the command wrote to descriptor 3
    std::vector<std::pair<std::int64_t, size_t>> reads; // each read of the terminal's output: time, bytes
    bool images = false; // a sixel or kitty image came among them
    std::int64_t t_key = 0; // 0: the run ended before a key
    int status = 0;
};

bool read_all(int fd, std::string &into)
{
    char buf[1 << 14];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n == 0;
        into.append(buf, size_t(n));
    }
}

// The terminal the pseudo-terminal plays: its size in cells and pixels, and its answers
// once the program asks what it shows (a plain pseudo-terminal gives neither of the last two).
struct PlayedTerminal {
    support::TerminalSize size{pty_cols, pty_rows};
    std::string answers;
};
const PlayedTerminal plain_terminal;
const PlayedTerminal huge_terminal{{65535, 65535}, ""};
// xterm as a VT340: sixel (attribute 4), images up to 1000 x 1000.
const PlayedTerminal vt340{{pty_cols, pty_rows, pty_cols * 10, pty_rows * 20},
                           "\x1b[?2;0;1000;1000S\x1b[?2;0;1000;1000S\x1b[?63;1;2;4;6;9;15;22c"};
const std::string kitty_answers = "\x1b_Gi=1751;OK\x1b\\\x1b[?62;c";
// kitty in the 200 x 50 cells of 10 x 20 pixels.
const PlayedTerminal kitty{{pty_cols, pty_rows, pty_cols * 10, pty_rows * 20}, kitty_answers};
// The same in 80 x 24 cells of 6 x 13 pixels (xterm's default font): the screen reduced.
const PlayedTerminal vt340_small{{80, 24, 80 * 6, 24 * 13}, vt340.answers};
// kitty in 80 x 24 cells that says they are 65535 x 65535 pixels: drawn at the largest
// scale the program draws any image at.
const PlayedTerminal kitty_huge_pixels{{80, 24, 65535, 65535}, kitty_answers};

// Starts argv on a new pseudo-terminal (its stdin, stdout and controlling terminal) on
// the turn's CPU, types input, reads everything it draws and what it writes to
// descriptor 3, and writes a key after draw_seconds unless it has ended by then.
Run run_on_terminal(const std::vector<std::string> &argv, const support::Environment &env,
                    const PlayedTerminal &played, const std::string &input)
{
    Run run;
    int record[2];
    if (pipe2(record, O_CLOEXEC) != 0) {
        run.error = "pipe failed";
        return run;
    }
    constexpr int record_fd = 3;
    int record_end = record[1];
    support::TerminalChild child(played.size, argv, env, {STDIN_FILENO, STDOUT_FILENO}, [record_end] {
        return support::pass_on(record_end, record_fd) && sched_setaffinity(0, sizeof turn_cpu, &turn_cpu) == 0;
    });
    close(record[1]);
    if (!child.started()) {
        close(record[0]);
        run.error = "openpty or fork failed";
        return run;
    }
    const int master = child.master();
    const std::int64_t t_start = bench::now_ns();
    if (!input.empty() && write(master, input.data(), input.size()) != ssize_t(input.size()))
        run.error = "input not typed";

    std::atomic<bool> ended{false};
    bool recorded = false;
    std::thread recorder([&] {
        recorded = read_all(record[0], run.record);
        ended = true;
    });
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

    const std::int64_t t_end = t_start + std::int64_t(draw_seconds * 1e9);
    while (!ended && bench::now_ns() < t_end)
        usleep(1000);
    if (!ended) {
        const char key = 'q';
        run.t_key = bench::now_ns();
        if (write(master, &key, 1) != 1)
            run.error = "key not written";
    }
    recorder.join();
    close(record[0]);
    child.process().wait(std::chrono::seconds(60));
    run.status = child.process().status();
    reader.join();
    if (!recorded && run.error.empty())
        run.error = "no record from the run (status " + std::to_string(run.status) + ")";
    run.ok = run.error.empty();
    return run;
}

// The program the user runs, with the look counter preloaded.
Run run_program(const char *program, const DrawnOrbit &drawn, support::Environment env, const PlayedTerminal &played)
{
    env.set("LD_PRELOAD", LOOK_COUNTER_PATH).set("POPULATIONSDYNAMIK_LOOK_FD", "3");
    return run_on_terminal({program}, env, played, typed(drawn));
}

enum class Backend { terminal, window };

// One run's figures, from the end of the warm-up to the key or the overflow.
struct Measured {
    double steps_per_s = 0, frames_per_s = 0, updates_per_s = 0, first_updates_per_s = 0;
    double fill_bytes_per_s = 0, late_bytes_per_frame = -1, latency_ms = -1;
};

// The run's figures, or what went wrong.
std::string measure(const Run &run, Backend backend, Measured &m)
{
    if (!run.ok)
        return run.error;
    std::vector<bench::Sample> s(run.record.size() / sizeof(bench::Sample));
    std::memcpy(s.data(), run.record.data(), s.size() * sizeof(bench::Sample));
    // The last record is the program's end; the one before, the drawing's last look.
    if (s.size() < 3)
        return "too few samples (status " + std::to_string(run.status) + ")";
    const std::int64_t t_exit = s.back().t_ns;
    s.pop_back();
    auto first = std::find_if(s.begin(), s.end(), [](const bench::Sample &x) { return x.steps > 0; });
    if (first == s.end())
        return "the drawing loop never ran";
    std::int64_t from = first->t_ns + std::int64_t(warmup_seconds * 1e9);
    std::int64_t to = run.t_key ? run.t_key : s.back().t_ns;
    auto s0 = std::find_if(first, s.end(), [&](const bench::Sample &x) { return x.t_ns >= from; });
    auto s1 = std::find_if(s.rbegin(), s.rend(), [&](const bench::Sample &x) { return x.t_ns <= to; });
    if (s0 == s.end() || s1 == s.rend() || s1->t_ns <= s0->t_ns)
        return "too few samples while drawing";
    if (backend == Backend::window && s1->window_frames == 0)
        return "no window opened (built without SDL2?)";
    if (backend == Backend::terminal && s1->terminal_frames == 0)
        return "the terminal showed no frames";
    const double seconds = (s1->t_ns - s0->t_ns) * 1e-9;
    m.steps_per_s = double(s1->steps - s0->steps) / seconds;
    std::uint64_t frames = backend == Backend::terminal ? s1->terminal_frames - s0->terminal_frames
                                                        : s1->window_frames - s0->window_frames;
    m.frames_per_s = double(frames) / seconds;
    if (run.t_key)
        m.latency_ms = (t_exit - run.t_key) * 1e-6;
    // Frames that changed something, while drawing and in the first half second, when
    // most of the picture appears; for the terminal, bursts of output reaching it.
    auto updates_per_s = [&](std::int64_t t0, std::int64_t t1) {
        if (backend == Backend::window) {
            auto a = std::find_if(s.begin(), s.end(), [&](const bench::Sample &x) { return x.t_ns >= t0; });
            auto b = std::find_if(s.rbegin(), s.rend(), [&](const bench::Sample &x) { return x.t_ns <= t1; });
            if (a == s.end() || b == s.rend() || b->t_ns <= a->t_ns)
                return 0.0;
            return (b->window_updates - a->window_updates) / ((b->t_ns - a->t_ns) * 1e-9);
        }
        double n = 0;
        std::int64_t last = 0;
        for (const auto &read : run.reads) {
            std::int64_t t = read.first;
            if (t >= t0 && t <= t1 && t - last > burst_gap_ns)
                ++n;
            last = t;
        }
        return n / ((t1 - t0) * 1e-9);
    };
    m.updates_per_s = updates_per_s(s0->t_ns, s1->t_ns);
    m.first_updates_per_s = updates_per_s(first->t_ns, from);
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
        m.fill_bytes_per_s = bytes(first->t_ns, from) / warmup_seconds;
        std::int64_t late = s1->t_ns - 1000000000;
        auto l0 = std::find_if(s.begin(), s.end(), [&](const bench::Sample &x) { return x.t_ns >= late; });
        if (l0 != s.end() && s1->terminal_frames > l0->terminal_frames)
            m.late_bytes_per_frame = bytes(l0->t_ns, s1->t_ns) / double(s1->terminal_frames - l0->terminal_frames);
    }
    return "";
}

// Where the program draws: a played terminal, or a window.
struct Screen {
    const char *name;
    const PlayedTerminal *played; // nullptr: a window
    const char *video;            // the window's: "dummy" (SDL's dummy driver) or "xvfb"
    bool images = false;          // a terminal that shows images: an error where none came
};
const Screen screens[] = {
    {"terminal", &plain_terminal, nullptr},
    // 65535 x 65535 cells, drawn in the bounded grid, so the key still ends the run
    // quickly (latency_ms).
    {"terminal_huge", &huge_terminal, nullptr},
    {"terminal_sixel", &vt340, nullptr, true},
    // Every changed row made again from the rows it covers, on the drawing thread.
    {"terminal_sixel_reduced", &vt340_small, nullptr, true},
    {"terminal_kitty", &kitty, nullptr, true},
    // The first frame of the bounded image sent whole, then its edits (fill_bytes_per_s).
    {"terminal_kitty_huge", &kitty_huge_pixels, nullptr, true},
    {"window_dummy", nullptr, "dummy"},
    {"window_xvfb", nullptr, "xvfb"},
};

// A second build of the program, measured in the same turns (compare_ratio), to set
// a change beside the program before it.
const char *compared_program() { return std::getenv("POPULATIONSDYNAMIK_BENCH_COMPARE"); }

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// In each turn the program draws the orbit on the screen, then the floor runs on the
// same CPU. ratio: the best turn's steps a second over the floor's best; ratio_median:
// the median over the turns of each against its own floor.
void BM_program(benchmark::State &state, const Screen *screen, const DrawnOrbit *drawn)
{
    for (auto _ : state) {
        std::optional<support::VirtualXServer> xvfb;
        support::Environment env = support::Environment::without_desktop();
        if (screen->played) {
            env.set("TERM", "xterm");
        } else if (std::string_view(screen->video) == "dummy") {
            env.set("SDL_VIDEODRIVER", "dummy");
        } else {
            xvfb.emplace(1024, 768, std::chrono::seconds(10));
            if (!xvfb->started()) {
                state.SkipWithError("no Xvfb");
                return;
            }
            env.set("DISPLAY", xvfb->display());
        }
        const PlayedTerminal &played = screen->played ? *screen->played : plain_terminal;
        const Backend backend = screen->played ? Backend::terminal : Backend::window;
        auto one_run = [&](const char *program, Measured &m) {
            Run run = run_program(program, *drawn, env, played);
            if (run.ok && screen->images && !run.images) {
                run.ok = false;
                run.error = "no image screen";
            }
            return measure(run, backend, m);
        };
        const char *compared = compared_program();
        std::vector<double> rates, compared_rates, floors, ratios, compared_ratios, latencies;
        Measured best;
        for (int turn = 0; turn < turns; ++turn) {
            Measured m, c;
            std::string error = one_run(PROGRAM_PATH, m);
            if (error.empty() && compared)
                error = one_run(compared, c);
            if (!error.empty()) {
                state.SkipWithError(error.c_str());
                return;
            }
            double floor = floor_rate(drawn->orbit, floor_seconds);
            if (rates.empty() || m.steps_per_s > *std::max_element(rates.begin(), rates.end()))
                best = m;
            rates.push_back(m.steps_per_s);
            floors.push_back(floor);
            ratios.push_back(m.steps_per_s / floor);
            if (m.latency_ms >= 0)
                latencies.push_back(m.latency_ms);
            if (compared) {
                compared_rates.push_back(c.steps_per_s);
                compared_ratios.push_back(c.steps_per_s / floor);
            }
        }
        const double best_floor = *std::max_element(floors.begin(), floors.end());
        // items_per_second: the best turn's steps a second.
        state.SetIterationTime(1.0);
        state.SetItemsProcessed(std::int64_t(best.steps_per_s));
        state.counters["ratio"] = best.steps_per_s / best_floor;
        state.counters["ratio_median"] = median(ratios);
        state.counters["floor_per_s"] = best_floor;
        if (compared) {
            state.counters["compare_ratio"] =
                *std::max_element(compared_rates.begin(), compared_rates.end()) / best_floor;
            state.counters["compare_ratio_median"] = median(compared_ratios);
        }
        if (!latencies.empty())
            state.counters["latency_ms"] = median(latencies);
        state.counters["frames_per_s"] = best.frames_per_s;
        state.counters["updates_per_s"] = best.updates_per_s;
        state.counters["first_updates_per_s"] = best.first_updates_per_s;
        if (backend == Backend::terminal) {
            state.counters["fill_bytes_per_s"] = best.fill_bytes_per_s;
            if (best.late_bytes_per_frame >= 0)
                state.counters["late_bytes_per_frame"] = best.late_bytes_per_frame;
        }
    }
}

const bool programs_registered = [] {
    for (const Screen &screen : screens)
        for (const DrawnOrbit &drawn : drawn_orbits)
            benchmark::RegisterBenchmark((std::string("orbit/") + screen.name + "/" + drawn.name).c_str(), BM_program,
                                         &screen, &drawn)
                ->UseManualTime()
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
    return true;
}();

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

// The drawing loop of orbit_child (the real orbit() and platform, its map behind a
// counting layer) on the terminal: the point it reached equals the -O0 model's.
bool check_drawing_loop()
{
    Run run = run_on_terminal({ORBIT_CHILD_PATH, "3"}, support::Environment::without_desktop().set("TERM", "xterm"),
                              plain_terminal, "");
    bench::Report report;
    bool exact = run.ok && run.record.size() == sizeof report;
    if (exact) {
        std::memcpy(&report, run.record.data(), sizeof report);
        exact = report.bit_exact != 0;
    }
    if (exact)
        std::printf("drawing loop: %.3g steps equal those of the -O0 model\n", double(report.steps));
    else
        std::printf("drawing loop: DIFFERENT from the -O0 model, or no report (%s)\n", run.error.c_str());
    return exact;
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    choose_cpus();
    bool exact = check_long_orbit();
    exact = check_drawing_loop() && exact;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return exact ? 0 : 1;
}
