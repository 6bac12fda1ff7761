// The Windows program's window under wine, on a virtual X server of the test's own: its
// pixels read back against the drawing loop on the recording platform, and the ways the
// drawing ends in it. scripts/cross.sh windows runs it with the command in
// POPULATIONSDYNAMIK_PROGRAM (wine and the program) and the wine prefix in WINEPREFIX;
// wine's X11 driver there draws the windows' frames itself (Managed=N), as no window
// manager runs.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <poll.h>
#include <sstream>
#include <string>
#include <vector>

#include "tests/native_pixels.h"
#include "tests/orbit_input.h"
#include "tests/support/child_process.h"
#include "tests/support/file_text.h"
#include "tests/support/given_program.h"
#include "tests/support/terminal_child.h"
#include "tests/support/watched_display.h"
#include "tests/support/wait.h"
#include "tests/support/wine_console.h"
#include "tests/support/x_window.h"

namespace {

using namespace std::chrono_literals;
using support::wait_for;

// Only bound a wait so a broken run can't hang the suite.
constexpr auto patience = 60s;
constexpr char title[] = "Populationsdynamik";
constexpr std::uint32_t orbit_colour = 0x0000AA; // colour 1, the colour the program draws in

const std::string prompts_tail = "Sechster Parameter (f): \nStartwert x: Startwert y: \n"
                                 "x-Untergrenze: x-Obergrenze: y-Untergrenze: y-Obergrenze: ";

// The README's chaotic predator-prey orbit, and a cycle of 1024 points.
const OrbitInput readme_orbit{2.92, -1.74, 0.24, 0, 0.44, 0.87, 0.3, 0.4, 0.5, 1.5, -0.1, 0.5};
const OrbitInput sparse_cycle{2.39, 3.45, 0.41, 0.4, 0.04, -0.1, 0.3, 0.4, 0.4, 0.9, -0.1, 1.6};

int ignore_x_errors(Display *, XErrorEvent *) { return 0; } // a window gone between two requests

std::string without_carriage_returns(std::string s)
{
    s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
    return s;
}

bool ends_with(const std::string &s, const std::string &tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A command run to its end, its output dropped; true when it exits with 0.
bool run(const std::vector<std::string> &argv, const support::Environment &env)
{
    support::ChildProcess child(argv, env, [] {
        std::FILE *null = std::fopen("/dev/null", "r+");
        if (!null || !support::pass_on(fileno(null), STDIN_FILENO) || !support::pass_on(fileno(null), STDOUT_FILENO) ||
            !support::pass_on(fileno(null), STDERR_FILENO))
            _exit(126);
    });
    return child.finish(patience) && child.exit_code() == 0;
}

// A virtual X server, and wine's session on it alone: wine's desktop takes its size from
// the first display that a session's programs name, and keeps it for the session.
class WineDesktop {
public:
    WineDesktop(int width, int height) : display_(width, height, patience, ignore_x_errors)
    {
        if (!display_.dpy())
            return;
        support::Environment env = environment();
        std::vector<std::string> version = program();
        version.push_back("--version");
        run({"wineserver", "-k"}, env); // the session before, if one runs
        session_ = run({"wineserver", "-p"}, env) && run(version, env);
    }

    testing::AssertionResult ready() const
    {
        if (!display_.dpy())
            return testing::AssertionFailure() << "Xvfb didn't start";
        if (std::getenv("WINEPREFIX") == nullptr)
            return testing::AssertionFailure() << "WINEPREFIX names no wine prefix";
        if (!session_)
            return testing::AssertionFailure() << "wine's session didn't start on the display";
        return testing::AssertionSuccess();
    }

    Display *dpy() const { return display_.dpy(); }

    // Wine's own windows are told apart by their display, which only its programs name.
    support::Environment environment() const
    {
        return support::Environment::without_desktop().set("POPULATIONSDYNAMIK_WINE_DISPLAY", display_.name());
    }

    static std::vector<std::string> program() { return support::given_program("populationsdynamik.exe"); }

    // Whether any top-level window was mapped since the last call.
    bool window_was_mapped() { return display_.window_was_mapped(); }

private:
    support::WatchedDisplay display_;
    bool session_ = false;
};

// The program under wine with the answers on its standard input and its output in files.
class Program {
public:
    Program(const WineDesktop &desktop, const OrbitInput &orbit) : out_(std::tmpfile()), err_(std::tmpfile())
    {
        int in[2];
        if (!out_ || !err_ || pipe(in) != 0)
            return;
        int in_fd = in[0], out_fd = fileno(out_), err_fd = fileno(err_);
        child_ = std::make_unique<support::ChildProcess>(WineDesktop::program(), desktop.environment(), [=] {
            setsid();
            if (!support::pass_on(in_fd, STDIN_FILENO) || !support::pass_on(out_fd, STDOUT_FILENO) ||
                !support::pass_on(err_fd, STDERR_FILENO))
                _exit(126);
        });
        close(in[0]);
        std::string input = typed(orbit);
        ssize_t n = write(in[1], input.data(), input.size()); // far less than a pipe holds
        (void)n;
        close(in[1]);
    }

    ~Program()
    {
        child_.reset();
        for (std::FILE *f : {out_, err_})
            if (f)
                std::fclose(f);
    }

    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    bool started() const { return child_ && child_->started(); }
    bool running() { return child_ && child_->running(); }
    bool finish() { return child_ && child_->finish(patience); }
    int exit_code() const { return child_ ? child_->exit_code() : -1; }
    std::string out() const { return without_carriage_returns(support::file_text(out_)); }
    std::string err() const { return without_carriage_returns(support::file_text(err_)); }

    std::string describe() const
    {
        std::string o = out();
        return "stdout ends: [" + o.substr(o.size() > 120 ? o.size() - 120 : 0) + "]\nstderr: [" + err() + "]";
    }

private:
    std::FILE *out_, *err_;
    std::unique_ptr<support::ChildProcess> child_;
};

// Waits for the program's window; the failure says what came instead.
testing::AssertionResult shows_window(WineDesktop &desktop, Program &program, Window &w)
{
    if (!program.started())
        return testing::AssertionFailure() << "the program didn't start";
    w = 0;
    wait_for(patience, [&] {
        w = support::find_window(desktop.dpy(), title);
        return (w && support::takes_keys(desktop.dpy(), w)) || !program.running();
    });
    if (!w)
        return testing::AssertionFailure() << "no window titled " << title << "\n" << program.describe();
    return testing::AssertionSuccess();
}

// The window as wine draws it without a window manager: its frame, and the title bar
// above the drawing area, inside the X window; the frame is as wide on each side as below.
struct Frame {
    int border, top;
};

Frame frame_of(int window_w, int window_h, int area_w, int area_h)
{
    int border = (window_w - area_w) / 2;
    return {border, window_h - area_h - border};
}

// What the drawing area may show: the pixels it must, and those it may, in colour 1;
// black everywhere else.
struct Expected {
    std::vector<std::uint8_t> must, may;
    int scale;
};

// Mismatches between the window's drawing area and what it may show; -1 for a window of
// the wrong size. The first few are described.
long mismatches(const std::vector<std::uint32_t> &got, int gw, int gh, const Expected &e, std::string &first)
{
    first.clear();
    const int aw = native_width * e.scale, ah = native_height * e.scale;
    Frame f = frame_of(gw, gh, aw, ah);
    if (gw != aw + 2 * f.border || f.border < 0 || f.top < f.border) {
        first = "the window is " + std::to_string(gw) + "x" + std::to_string(gh) + ", no frame around " +
                std::to_string(aw) + "x" + std::to_string(ah);
        return -1;
    }
    long bad = 0;
    for (int y = 0; y < ah; ++y)
        for (int x = 0; x < aw; ++x) {
            std::size_t at = std::size_t(y / e.scale) * native_width + std::size_t(x / e.scale);
            std::uint32_t have = got[std::size_t(y + f.top) * gw + std::size_t(x + f.border)];
            bool ok = have == orbit_colour ? e.may[at] != 0 : have == 0 && !e.must[at];
            if (!ok && ++bad <= 5) {
                char buf[96];
                std::snprintf(buf, sizeof buf, " (%d,%d) is %06X;", x, y, unsigned(have));
                first += buf;
            }
        }
    return bad;
}

// Waits until the window's drawing area shows what it must in a few grabs in a row; the
// mismatches of the last grab.
long wait_for_picture(WineDesktop &desktop, Window w, Program &program, const Expected &e, std::string &diff)
{
    long bad = -1;
    int matching = 0;
    wait_for(patience, [&] {
        int gw = 0, gh = 0;
        std::vector<std::uint32_t> got = support::grab_window(desktop.dpy(), w, gw, gh);
        if (got.empty()) {
            diff = "the window can't be read";
            bad = -1;
        } else {
            bad = mismatches(got, gw, gh, e, diff);
        }
        matching = bad == 0 ? matching + 1 : 0;
        return matching >= 3 || !program.running();
    });
    return bad;
}

// Pixel (x, y) and its eight neighbours lit wherever picture has it lit.
std::vector<std::uint8_t> widened(const std::vector<std::uint8_t> &picture)
{
    std::vector<std::uint8_t> out(picture.size(), 0);
    for (int y = 0; y < native_height; ++y)
        for (int x = 0; x < native_width; ++x)
            if (picture[std::size_t(y) * native_width + x])
                for (int ny = std::max(0, y - 1); ny <= std::min(native_height - 1, y + 1); ++ny)
                    for (int nx = std::max(0, x - 1); nx <= std::min(native_width - 1, x + 1); ++nx)
                        out[std::size_t(ny) * native_width + nx] = 1;
    return out;
}

struct PictureCase {
    const char *what;
    OrbitInput orbit;
    int screen_w, screen_h, scale;
};

// The README's orbit never repeats, and keeps lighting a new pixel now and then: every
// pixel of its first million steps must show, and every lit pixel lie next to one of
// them (those of its first hundred million steps all do). The cycle's picture is whole.
// Each window takes the largest whole scale at which it fills at most 80 % of the screen.
const PictureCase picture_cases[] = {
    {"readme_orbit_at_scale_1", readme_orbit, 1280, 1024, 1},
    {"cycle_of_1024_at_scale_2", sparse_cycle, 1800, 1400, 2},
};

void PrintTo(const PictureCase &k, std::ostream *os) { *os << k.what; }

class ShowsTheOrbit : public testing::TestWithParam<PictureCase> {};

TEST_P(ShowsTheOrbit, PixelForPixel)
{
    const PictureCase &k = GetParam();
    Expected e;
    e.scale = k.scale;
    e.must = native_pixels(k.orbit);
    if (e.must.empty()) {
        e.must = native_pixels(k.orbit, false, 1000000);
        e.may = widened(e.must);
    } else {
        e.may = e.must;
    }
    ASSERT_GT(std::count(e.must.begin(), e.must.end(), 1), 100);

    WineDesktop desktop(k.screen_w, k.screen_h);
    ASSERT_TRUE(desktop.ready());
    Program program(desktop, k.orbit);
    Window w;
    ASSERT_TRUE(shows_window(desktop, program, w));
    std::string diff;
    EXPECT_EQ(wait_for_picture(desktop, w, program, e, diff), 0) << diff;
    EXPECT_TRUE(program.running()) << program.describe();

    support::press_key(desktop.dpy(), w, XK_space);
    ASSERT_TRUE(program.finish()) << "still drawing after a key";
    EXPECT_EQ(program.exit_code(), 0);
    EXPECT_TRUE(ends_with(program.out(), prompts_tail)) << program.describe();
    EXPECT_EQ(program.err(), "");
}

INSTANTIATE_TEST_SUITE_P(WindowsWindow, ShowsTheOrbit, testing::ValuesIn(picture_cases),
                         [](const auto &info) { return std::string(info.param.what); });

// The close button that wine draws in the title bar, clicked: the rightmost of its
// buttons, each as wide as the bar is high.
void click_close_button(Display *dpy, Window w)
{
    XWindowAttributes at;
    XGetWindowAttributes(dpy, w, &at);
    Frame f = frame_of(at.width, at.height, native_width, native_height);
    int caption = f.top - f.border;
    Window child;
    int rx = 0, ry = 0;
    XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), at.width - f.border - caption / 2 - 1,
                          f.border + caption / 2, &rx, &ry, &child);
    XTestFakeMotionEvent(dpy, DefaultScreen(dpy), rx, ry, 0);
    XTestFakeButtonEvent(dpy, 1, True, 0);
    XTestFakeButtonEvent(dpy, 1, False, 0);
    XSync(dpy, False);
}

// A key, or the close button, ends the drawing, the window and the run, as on Linux.
struct EndCase {
    const char *what;
    void (*act)(Display *, Window);
};

const EndCase end_cases[] = {
    {"letter_key", [](Display *d, Window w) { support::press_key(d, w, XK_q); }},
    {"function_key", [](Display *d, Window w) { support::press_key(d, w, XK_F10); }},
    {"close_button", click_close_button},
};

void PrintTo(const EndCase &k, std::ostream *os) { *os << k.what; }

class EndsTheDrawing : public testing::TestWithParam<EndCase> {};

TEST_P(EndsTheDrawing, AndTheRun)
{
    WineDesktop desktop(1280, 1024);
    ASSERT_TRUE(desktop.ready());
    Program program(desktop, readme_orbit);
    Window w;
    ASSERT_TRUE(shows_window(desktop, program, w));
    // The modifiers alone are no key: the window takes its events every millisecond,
    // ample time to end wrongly.
    for (KeySym modifier : {XK_Shift_L, XK_Control_L, XK_Alt_L})
        support::press_key(desktop.dpy(), w, modifier);
    EXPECT_FALSE(wait_for(500ms, [&] { return !program.running(); })) << program.describe();

    GetParam().act(desktop.dpy(), w);
    ASSERT_TRUE(program.finish()) << "still drawing";
    EXPECT_EQ(program.exit_code(), 0);
    EXPECT_TRUE(ends_with(program.out(), prompts_tail)) << program.describe();
    EXPECT_EQ(program.err(), "");
}

INSTANTIATE_TEST_SUITE_P(WindowsWindow, EndsTheDrawing, testing::ValuesIn(end_cases),
                         [](const auto &info) { return std::string(info.param.what); });

// An orbit whose first image's x is 5e308.
const OrbitInput faulting{1e308, 0, 0, 0, 0, 0, 5, 0, 0, 1, 0, 1};

// The first image's x is 5e308: rounding it to a double overflows at the first step, so
// the window opens and closes before a look at the screen could find it.
TEST(WindowsWindow, FaultWhileDrawingClosesTheWindowWithTheFaultsText)
{
    WineDesktop desktop(1280, 1024);
    ASSERT_TRUE(desktop.ready());
    Program program(desktop, faulting);
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.finish());
    EXPECT_EQ(program.exit_code(), 3);
    EXPECT_EQ(program.err(), "Floating point error: Overflow.\nAbnormal program termination\n");
    EXPECT_TRUE(ends_with(program.out(), prompts_tail)) << program.describe();
    EXPECT_TRUE(desktop.window_was_mapped()) << "the fault should come with the window open";
}

// On a console of its own (under wine, started on a terminal) the run waits for a key
// after the fault's text: the window is gone by then, as the key comes from the console.
TEST(WindowsWindow, FaultOnAConsoleOfItsOwnClosesTheWindowBeforeTheWait)
{
    WineDesktop desktop(1280, 1024);
    ASSERT_TRUE(desktop.ready());
    support::TerminalChild program({80, 24}, WineDesktop::program(), desktop.environment().set("TERM", "xterm"));
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(support::keys_for_wine_console(program.master()));
    std::string typed;
    std::istringstream values(::typed(faulting));
    for (std::string v; values >> v;)
        typed += v + "\r";
    std::string drawn, shown;
    bool answered = false, waiting = false;
    char buf[4096];
    wait_for(patience, [&] {
        pollfd p{program.master(), POLLIN, 0};
        if (poll(&p, 1, 20) > 0) {
            ssize_t n = read(program.master(), buf, sizeof buf);
            if (n > 0)
                drawn.append(buf, size_t(n));
            else if (!(n < 0 && errno == EINTR))
                return true; // the program and its terminal are gone
        }
        shown = support::console_text(drawn);
        if (!answered && shown.find("(a): ") != std::string::npos)
            answered = write(program.master(), typed.data(), typed.size()) == ssize_t(typed.size());
        waiting = shown.find(support::console_wait_line) != std::string::npos;
        return waiting;
    });
    ASSERT_TRUE(waiting) << shown;
    EXPECT_TRUE(desktop.window_was_mapped()) << "the fault should come with the window open";
    // It waits for as long as no key comes: the window must go meanwhile.
    EXPECT_TRUE(wait_for(patience, [&] { return support::find_window(desktop.dpy(), title) == 0; }))
        << "the window stays open while the console waits";
    EXPECT_TRUE(program.process().running());
    ASSERT_EQ(write(program.master(), "x", 1), 1);
    ASSERT_TRUE(program.process().finish(patience));
    EXPECT_EQ(program.process().exit_code(), 3);
    const std::string last_words = "Floating point error: Overflow.\r\nAbnormal program termination\r\n\r\n\r\n";
    EXPECT_NE(shown.find(last_words + support::console_wait_line), std::string::npos) << shown;
}

} // namespace
