// The real program drawing in a desktop window, on a virtual X server of the test's
// own: no controlling terminal, so the window is its only keyboard.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "model/population.h"
#include "orbit/orbit.h"
#include "tests/orbit_input.h"
#include "tests/support/child_process.h"
#include "tests/support/file_text.h"
#include "tests/support/watched_display.h"
#include "tests/support/wait.h"
#include "tests/support/x_window.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using support::wait_for;

constexpr char title[] = "Populationsdynamik";
constexpr int width = 640, height = 480;
constexpr std::uint32_t orbit_colour = 0x0000AA; // colour 1, the colour the program draws in
// Generous: the sanitizer build is several times slower.
constexpr auto start_timeout = 60s;
constexpr auto run_timeout = 90s;

const std::string prompts_tail = "Sechster Parameter (f): \nStartwert x: Startwert y: \n"
                                 "x-Untergrenze: x-Obergrenze: y-Untergrenze: y-Obergrenze: ";

bool ends_with(const std::string &s, const std::string &tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// X errors (a window gone between two requests) are expected here; Xlib's default would exit.
int x_errors = 0;
int count_x_error(Display *, XErrorEvent *)
{
    ++x_errors;
    return 0;
}

// The virtual X server and a connection to it that watches the root window for new windows.
class VirtualX {
public:
    VirtualX(int w, int h) : display_(w, h, start_timeout, count_x_error) {}

    Display *dpy() const { return display_.dpy(); }
    const std::string &name() const { return display_.name(); }

    // Whether any top-level window was mapped since the last call.
    bool window_was_mapped() { return display_.window_was_mapped(); }

    Window find(const char *name) { return support::find_window(dpy(), name); }

    std::string utf8_property(Window w, const char *property)
    {
        Atom type_return;
        int format;
        unsigned long n = 0, after = 0;
        unsigned char *data = nullptr;
        std::string out;
        if (XGetWindowProperty(dpy(), w, XInternAtom(dpy(), property, False), 0, 1024, False,
                               XInternAtom(dpy(), "UTF8_STRING", False), &type_return, &format, &n, &after,
                               &data) == Success &&
            data) {
            out.assign(reinterpret_cast<char *>(data), n);
            XFree(data);
        }
        return out;
    }

    std::vector<std::uint32_t> grab(Window w, int &gw, int &gh) { return support::grab_window(dpy(), w, gw, gh); }

private:
    support::WatchedDisplay display_;
};

// The program itself, in a session of its own, its output kept in files; killed if a
// test leaves it running.
class Program {
public:
    Program(const std::string &input, const support::Environment &env)
        : out_(std::tmpfile()), err_(std::tmpfile()), child_(start(input, env))
    {
    }

    ~Program()
    {
        child_.reset();
        if (out_)
            std::fclose(out_);
        if (err_)
            std::fclose(err_);
    }

    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    bool started() const { return child_ && child_->started(); }
    pid_t pid() const { return child_ ? child_->pid() : -1; }
    bool running() { return child_ && child_->running(); }

    // Waits for the end; false (and the program killed) when it doesn't come in time.
    bool finish(std::chrono::milliseconds timeout = run_timeout)
    {
        return child_ && child_->finish(timeout);
    }

    int exit_code() const { return child_ ? child_->exit_code() : -1; }
    std::string out() const { return support::file_text(out_); }
    std::string err() const { return support::file_text(err_); }

private:
    std::unique_ptr<support::ChildProcess> start(const std::string &input, const support::Environment &env)
    {
        int in[2];
        if (!out_ || !err_ || pipe2(in, O_CLOEXEC) != 0)
            return nullptr;
        int in_fd = in[0], out_fd = fileno(out_), err_fd = fileno(err_);
        auto child = std::make_unique<support::ChildProcess>(
            std::vector<std::string>{POPULATIONSDYNAMIK_BINARY}, env, [=] {
                setsid(); // no controlling terminal: /dev/tty can't be opened
                if (!support::pass_on(in_fd, STDIN_FILENO) || !support::pass_on(out_fd, STDOUT_FILENO) ||
                    !support::pass_on(err_fd, STDERR_FILENO))
                    _exit(126);
            });
        close(in[0]);
        // Far smaller than a pipe's buffer: written at once.
        ssize_t n = write(in[1], input.data(), input.size());
        (void)n;
        close(in[1]);
        return child;
    }


    FILE *out_, *err_;
    std::unique_ptr<support::ChildProcess> child_;
};

// Only the virtual server as a desktop.
support::Environment x_only(const VirtualX &x)
{
    return support::Environment::without_desktop().set("DISPLAY", x.name());
}

std::string describe(const Program &p)
{
    return "stdout tail: [" + p.out().substr(p.out().size() > 120 ? p.out().size() - 120 : 0) + "]\nstderr: [" +
           p.err() + "]";
}

// A normal end: status 0, standard output ending as given, nothing on standard error.
void expect_quiet_end(const Program &program, const std::string &tail)
{
    EXPECT_EQ(program.exit_code(), 0);
    EXPECT_TRUE(ends_with(program.out(), tail)) << describe(program);
    EXPECT_EQ(program.err(), "");
}

enum class Fate { cycles, escapes, undecided };


// Every pixel the program draws for this orbit, as colour numbers: the orbit followed
// until its state repeats (from then on it draws nothing new), each image mapped as
// the program maps it.
std::vector<std::uint8_t> orbit_pixels(const OrbitInput &p, Fate &fate)
{
    a = p.a, b = p.b, c = p.c, d = p.d, e = p.e, f = p.f;
    std::vector<std::uint8_t> px(size_t(width) * height, 0);
    const double dx = p.xmax - p.xmin, dy = p.ymax - p.ymin;
    const int maxx = width - 1, maxy = height - 1;
    double x = p.xs, y = p.ys;
    // Brent's cycle detection: the saved state is met again once the orbit is periodic.
    double saved_x = x, saved_y = y;
    long power = 1, length = 0;
    fate = Fate::undecided;
    for (long step = 0; step < 50000000; ++step) {
        if ((long double)x * x + (long double)y * y > 1000000.0L) {
            fate = Fate::escapes;
            return px;
        }
        double xn = fktX(x, y), yn = fktY(x, y);
        long double col = std::trunc(maxx * ((long double)xn - p.xmin) / dx);
        long double row = maxy - std::trunc(maxy * ((long double)yn - p.ymin) / dy);
        if (col > 0 && col < maxx && row > 0 && row < maxy)
            px[size_t(row) * width + size_t(col)] = 1;
        x = xn;
        y = yn;
        if (x == saved_x && y == saved_y) {
            fate = Fate::cycles;
            return px;
        }
        if (++length == power) {
            saved_x = x;
            saved_y = y;
            power *= 2;
            length = 0;
        }
    }
    return px;
}

// The largest whole scale at which the window takes at most 80 % of the screen.
int expected_scale(int screen_w, int screen_h)
{
    return std::max(1, std::min(screen_w * 4 / 5 / width, screen_h * 4 / 5 / height));
}

// What the window must show: the picture at a whole scale, placed in a window of a size.
struct View {
    const std::vector<std::uint8_t> *picture;
    int scale;
    int window_w, window_h;
    int left = 0, top = 0;
};

View plain_view(const std::vector<std::uint8_t> &picture, int s) { return {&picture, s, width * s, height * s}; }

// Mismatches between a grab and the view, with the first few described; -1 for a wrong size.
long mismatches(const std::vector<std::uint32_t> &got, int gw, int gh, const View &v, std::string &first)
{
    first.clear();
    if (gw != v.window_w || gh != v.window_h) {
        first = "window is " + std::to_string(gw) + "x" + std::to_string(gh);
        return -1;
    }
    long bad = 0;
    for (int y = 0; y < gh; ++y)
        for (int x = 0; x < gw; ++x) {
            int px = (x - v.left) / v.scale, py = (y - v.top) / v.scale;
            bool inside = x >= v.left && y >= v.top && px < width && py < height;
            std::uint32_t want = inside && (*v.picture)[size_t(py) * width + size_t(px)] ? orbit_colour : 0;
            std::uint32_t have = got[size_t(y) * gw + x];
            if (have != want && ++bad <= 5) {
                char buf[96];
                std::snprintf(buf, sizeof buf, " (%d,%d) is %06X, not %06X;", x, y, unsigned(have), unsigned(want));
                first += buf;
            }
        }
    return bad;
}

// Waits until the window shows the view in a few grabs in a row, or its picture has
// stopped changing for a while without matching; the mismatches of the last grab.
long wait_for_view(VirtualX &x, Window w, Program &program, const View &v, std::string &diff)
{
    long bad = -1;
    int matching_grabs = 0;
    std::vector<std::uint32_t> got, previous;
    auto unchanged_since = Clock::now();
    wait_for(run_timeout, [&] {
        int gw = 0, gh = 0;
        got = x.grab(w, gw, gh);
        bad = -1;
        if (got.empty())
            diff = "the window can't be read";
        else
            bad = mismatches(got, gw, gh, v, diff);
        matching_grabs = bad == 0 ? matching_grabs + 1 : 0;
        if (got.empty() || got != previous)
            unchanged_since = Clock::now();
        previous = std::move(got);
        return matching_grabs >= 3 || Clock::now() - unchanged_since > 10s || !program.running();
    });
    return bad;
}

// Waits for the program's window on x; the failure says what came instead.
testing::AssertionResult shows_window(VirtualX &x, Program &program, Window &w)
{
    if (!x.dpy())
        return testing::AssertionFailure() << "Xvfb didn't start (is the xvfb package installed?)";
    if (!program.started())
        return testing::AssertionFailure() << "the program didn't start";
    w = 0;
    wait_for(start_timeout, [&] {
        w = x.find(title);
        if (w)
            return support::viewable(x.dpy(), w);
        return !program.running();
    });
    if (!w)
        return testing::AssertionFailure() << "no window titled " << title << "\n" << describe(program);
    return testing::AssertionSuccess();
}

void press(Display *dpy, Window w, KeySym sym) { support::press_key(dpy, w, sym); }

// A window manager's close button: a window that takes part in the WM_DELETE_WINDOW
// protocol is asked to close; any other is cut off from the server.
void close_button(Display *dpy, Window w)
{
    Atom del = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    Atom *protocols = nullptr;
    int n = 0;
    bool asks = XGetWMProtocols(dpy, w, &protocols, &n) && std::find(protocols, protocols + n, del) != protocols + n;
    if (protocols)
        XFree(protocols);
    if (!asks) {
        XKillClient(dpy, w);
        XSync(dpy, False);
        return;
    }
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = long(del);
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, w, False, NoEventMask, &ev);
    XSync(dpy, False);
}

#define ASSERT_X_STARTED(x)                                                                                  \
    ASSERT_NE((x).dpy(), nullptr) << "Xvfb didn't start (is the xvfb package installed?)"

// A fixed point, a predator-prey spiral into one, and a long cycle: finite pictures.
struct DrawCase {
    const char *what;
    OrbitInput p;
    int screen_w, screen_h;
};

const DrawCase draw_cases[] = {
    {"competition_to_a_fixed_point", {1.5, 1.5, 0.25, 0.25, 0.1, 0.1, 0.5, 0.4, 0, 2, 0, 2}, 1280, 1024},
    {"predator_prey_spiral", {1.29, -0.54, 0.04, 0, 0.48, 0.81, 0.3, 0.4, 0.1, 3, -0.3, 0.4}, 1280, 1024},
    {"cycle_of_1024_at_double_scale", {2.39, 3.45, 0.41, 0.4, 0.04, -0.1, 0.3, 0.4, 0.4, 0.9, -0.1, 1.6}, 1800, 1400},
    {"fixed_point_at_double_scale", {1.5, 1.5, 0.25, 0.25, 0.1, 0.1, 0.5, 0.4, 0, 2, 0, 2}, 1800, 1400},
};

void PrintTo(const DrawCase &k, std::ostream *os) { *os << k.what; }

class DrawsTheOrbit : public testing::TestWithParam<DrawCase> {};

TEST_P(DrawsTheOrbit, PixelForPixel)
{
    const DrawCase &k = GetParam();
    Fate fate;
    std::vector<std::uint8_t> picture = orbit_pixels(k.p, fate);
    ASSERT_EQ(fate, Fate::cycles) << "the orbit must end in a cycle for its picture to be complete";
    ASSERT_GT(std::count(picture.begin(), picture.end(), 1), 0);
    const int s = expected_scale(k.screen_w, k.screen_h);

    VirtualX x(k.screen_w, k.screen_h);
    Program program(typed(k.p), x_only(x));
    Window w;
    ASSERT_TRUE(shows_window(x, program, w));
    EXPECT_EQ(x.utf8_property(w, "_NET_WM_NAME"), title);
    // Only the window surface: no GL library or driver in the process.
    std::string maps = support::file_text("/proc/" + std::to_string(program.pid()) + "/maps");
    EXPECT_NE(maps.find("libSDL2"), std::string::npos);
    for (const char *gl : {"libGL", "libEGL", "_dri.so", "libgallium", "libvulkan"})
        EXPECT_EQ(maps.find(gl), std::string::npos) << gl << " is loaded";

    // The orbit settles within milliseconds.
    std::string diff;
    EXPECT_EQ(wait_for_view(x, w, program, plain_view(picture, s), diff), 0) << diff;
    EXPECT_TRUE(program.running()) << describe(program);

    press(x.dpy(), w, XK_space);
    ASSERT_TRUE(program.finish()) << "still drawing after a key";
    expect_quiet_end(program, prompts_tail);
}

INSTANTIATE_TEST_SUITE_P(Window, DrawsTheOrbit, testing::ValuesIn(draw_cases),
                         [](const auto &info) { return std::string(info.param.what); });

const OrbitInput spiral = draw_cases[1].p;

// What happens to the window after the picture is complete, and where the picture
// must then be in it.
struct RedrawCase {
    const char *what;
    std::function<void(Display *, Window)> act;
    int window_w, window_h, left, top;
    int screen_w = 1280, screen_h = 1024; // the window opens at scale 1 on either
};

void cover_and_uncover(Display *dpy, Window w)
{
    XWindowAttributes at;
    XGetWindowAttributes(dpy, w, &at);
    XSetWindowAttributes sa{};
    sa.override_redirect = True;
    sa.background_pixel = WhitePixel(dpy, DefaultScreen(dpy));
    Window root_child;
    int rx = 0, ry = 0;
    XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &rx, &ry, &root_child);
    Window cover = XCreateWindow(dpy, DefaultRootWindow(dpy), rx, ry, unsigned(at.width), unsigned(at.height), 0,
                                 CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &sa);
    XMapRaised(dpy, cover);
    XSync(dpy, False);
    // Until the cover's white is in the program's window area.
    wait_for(start_timeout, [&] {
        XImage *img = XGetImage(dpy, DefaultRootWindow(dpy), rx + at.width / 2, ry + at.height / 2, 1, 1, AllPlanes,
                                ZPixmap);
        bool white = img && (XGetPixel(img, 0, 0) & 0xFFFFFF) == 0xFFFFFF;
        if (img)
            XDestroyImage(img);
        return white;
    });
    XDestroyWindow(dpy, cover);
    XSync(dpy, False);
}

// A user dragging the window's corner: the window manager gives the size asked for
// within the bounds the window sets in its size hints.
void user_resize(Display *dpy, Window w, int width, int height)
{
    XSizeHints hints{};
    long supplied = 0;
    if (XGetWMNormalHints(dpy, w, &hints, &supplied)) {
        if (hints.flags & PMinSize) {
            width = std::max(width, hints.min_width);
            height = std::max(height, hints.min_height);
        }
        if (hints.flags & PMaxSize) {
            width = std::min(width, hints.max_width);
            height = std::min(height, hints.max_height);
        }
    }
    XMoveResizeWindow(dpy, w, 0, 0, unsigned(width), unsigned(height)); // all of it on the screen
    XSync(dpy, False);
}

const RedrawCase redraw_cases[] = {
    {"covered_and_uncovered", cover_and_uncover, width, height, 0, 0},
    {"made_larger",
     [](Display *d, Window w) {
         XResizeWindow(d, w, 700, 500);
         XSync(d, False);
     },
     700, 500, 30, 10},
    {"made_twice_as_large",
     [](Display *d, Window w) {
         XMoveResizeWindow(d, w, 0, 0, 2 * width, 2 * height + 11); // all of it on the screen
         XSync(d, False);
     },
     2 * width, 2 * height + 11, 0, 5},
    {"resized_by_the_user", [](Display *d, Window w) { user_resize(d, w, 1300, 980); }, 1300, 980, 10, 10, 1600, 1100},
};

void PrintTo(const RedrawCase &k, std::ostream *os) { *os << k.what; }

class Redraws : public testing::TestWithParam<RedrawCase> {};

TEST_P(Redraws, ThePicture)
{
    const RedrawCase &k = GetParam();
    Fate fate;
    std::vector<std::uint8_t> picture = orbit_pixels(spiral, fate);
    ASSERT_EQ(fate, Fate::cycles);
    VirtualX x(k.screen_w, k.screen_h);
    Program program(typed(spiral), x_only(x));
    Window w;
    ASSERT_TRUE(shows_window(x, program, w));
    std::string diff;
    ASSERT_EQ(wait_for_view(x, w, program, plain_view(picture, 1), diff), 0) << diff;

    k.act(x.dpy(), w);
    View after{&picture, k.window_w / width, k.window_w, k.window_h, k.left, k.top};
    EXPECT_EQ(wait_for_view(x, w, program, after, diff), 0) << diff;

    press(x.dpy(), w, XK_q);
    ASSERT_TRUE(program.finish());
    EXPECT_EQ(program.exit_code(), 0);
    EXPECT_EQ(program.err(), "");
}

INSTANTIATE_TEST_SUITE_P(Window, Redraws, testing::ValuesIn(redraw_cases),
                         [](const auto &info) { return std::string(info.param.what); });

// Ways the user ends the drawing in the window.
struct EndCase {
    const char *what;
    std::function<void(Display *, Window)> act;
};

const EndCase end_cases[] = {
    {"letter_key", [](Display *d, Window w) { press(d, w, XK_q); }},
    {"escape_key", [](Display *d, Window w) { press(d, w, XK_Escape); }},
    {"function_key", [](Display *d, Window w) { press(d, w, XK_F1); }},
    {"shifted_letter",
     [](Display *d, Window w) {
         XSetInputFocus(d, w, RevertToPointerRoot, CurrentTime);
         KeyCode shift = XKeysymToKeycode(d, XK_Shift_L), letter = XKeysymToKeycode(d, XK_a);
         XTestFakeKeyEvent(d, shift, True, 0);
         XTestFakeKeyEvent(d, letter, True, 0);
         XTestFakeKeyEvent(d, letter, False, 0);
         XTestFakeKeyEvent(d, shift, False, 0);
         XSync(d, False);
     }},
    {"close_button", close_button},
};

void PrintTo(const EndCase &k, std::ostream *os) { *os << k.what; }

class EndsTheDrawing : public testing::TestWithParam<EndCase> {};

TEST_P(EndsTheDrawing, AndTheProgram)
{
    VirtualX x(1280, 1024);
    Program program(typed(spiral), x_only(x));
    Window w;
    ASSERT_TRUE(shows_window(x, program, w));

    GetParam().act(x.dpy(), w);
    ASSERT_TRUE(program.finish()) << "still running";
    expect_quiet_end(program, prompts_tail);
}

INSTANTIATE_TEST_SUITE_P(Window, EndsTheDrawing, testing::ValuesIn(end_cases),
                         [](const auto &info) { return std::string(info.param.what); });

TEST(Window, ModifierKeysAloneDontEndTheDrawing)
{
    VirtualX x(1280, 1024);
    Program program(typed(spiral), x_only(x));
    Window w;
    ASSERT_TRUE(shows_window(x, program, w));

    int sent = 0;
    for (KeySym sym : {XK_Shift_L, XK_Shift_R, XK_Control_L, XK_Control_R, XK_Alt_L, XK_Alt_R, XK_Super_L,
                       XK_Super_R, XK_Mode_switch, XK_ISO_Level3_Shift, XK_Caps_Lock, XK_Num_Lock,
                       XK_Scroll_Lock}) {
        if (XKeysymToKeycode(x.dpy(), sym) == 0)
            continue; // not on this keyboard map
        press(x.dpy(), w, sym);
        ++sent;
    }
    ASSERT_GE(sent, 8);
    // The window handles its events every millisecond: give it ample time to react wrongly.
    EXPECT_FALSE(wait_for(1500ms, [&] { return !program.running(); })) << describe(program);

    press(x.dpy(), w, XK_x);
    ASSERT_TRUE(program.finish());
    EXPECT_EQ(program.exit_code(), 0);
}

// A chaotic predator-prey orbit: new pixels keep coming, frame after frame.
const OrbitInput chaotic{2.92, -1.74, 0.24, 0, 0.44, 0.87, 0.3, 0.4, 0.5, 1.5, -0.1, 0.5};

bool has_line(const std::string &text, const std::string &line)
{
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

// The preloaded shim raises the trapping exceptions inside each SDL call it wraps.
TEST(Window, EverySdlCallRunsWithTrapsMasked)
{
    VirtualX x(1280, 1024);
    char log[] = "/tmp/window_test_shim.XXXXXX";
    int fd = mkstemp(log);
    ASSERT_GE(fd, 0);
    close(fd);
    support::Environment env = x_only(x);
    env.set("LD_PRELOAD", POPULATIONSDYNAMIK_TRAP_SHIM).set("POPULATIONSDYNAMIK_SHIM_LOG", log);
    // The sanitizers' runtime would refuse to start with another library loaded first.
    env.set("ASAN_OPTIONS", env.get("ASAN_OPTIONS") + ":verify_asan_link_order=0");
    Program program(typed(chaotic), env);
    Window w;
    ASSERT_TRUE(shows_window(x, program, w));

    const char *while_open[] = {"SDL_SetHintWithPriority", "SDL_InitSubSystem",   "SDL_CreateWindow",
                                "SDL_GetWindowSurface", "SDL_FillRect",        "SDL_UpdateWindowSurface",
                                "SDL_PollEvent",       "SDL_UpdateWindowSurfaceRects"};
    std::string called;
    wait_for(run_timeout, [&] {
        called = support::file_text(log);
        return !program.running() ||
               std::all_of(std::begin(while_open), std::end(while_open),
                           [&](const char *name) { return has_line(called, name); });
    });
    for (const char *name : while_open)
        EXPECT_TRUE(has_line(called, name)) << name << " not called; called:\n" << called;

    press(x.dpy(), w, XK_q);
    ASSERT_TRUE(program.finish());
    EXPECT_EQ(program.exit_code(), 0) << describe(program);
    EXPECT_EQ(program.err(), "");
    called = support::file_text(log);
    for (const char *name : {"SDL_DestroyWindow", "SDL_QuitSubSystem"})
        EXPECT_TRUE(has_line(called, name)) << name << " not called; called:\n" << called;
    unlink(log);
}

// Orbits that leave the plane's bounds: the window closes and the program says so.
struct EscapeCase {
    const char *what;
    OrbitInput p;
};

const EscapeCase escape_cases[] = {
    {"start_outside", {1.5, 1.5, 0.25, 0.25, 0.1, 0.1, 600, 900, 0, 2, 0, 2}},
    {"after_some_drawing", {3.8, 3.9, 0.5, 0.5, 0.1, 0.1, 0.3, 0.4, 0, 1, 0, 1}},
};

void PrintTo(const EscapeCase &k, std::ostream *os) { *os << k.what; }

class Escapes : public testing::TestWithParam<EscapeCase> {};

TEST_P(Escapes, WithUeberlauf)
{
    Fate fate;
    orbit_pixels(GetParam().p, fate);
    ASSERT_EQ(fate, Fate::escapes);
    VirtualX x(1280, 1024);
    ASSERT_X_STARTED(x);
    Program program(typed(GetParam().p), x_only(x));
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.finish());
    expect_quiet_end(program, prompts_tail + "Überlauf!");
    EXPECT_TRUE(x.window_was_mapped()) << "the window should have opened first";
}

INSTANTIATE_TEST_SUITE_P(Window, Escapes, testing::ValuesIn(escape_cases),
                         [](const auto &info) { return std::string(info.param.what); });

TEST(Window, FloatingPointTrapWhileOpen)
{
    VirtualX x(1280, 1024);
    ASSERT_X_STARTED(x);
    // The first x is 5e308: rounding it to a double overflows.
    OrbitInput p{1e308, 0, 0, 0, 0, 0, 5, 0, 0, 1, 0, 1};
    Program program(typed(p), x_only(x));
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.finish());
    EXPECT_EQ(program.exit_code(), 3);
    EXPECT_EQ(program.err(), "Floating point error: Overflow.\nAbnormal program termination\n");
    EXPECT_TRUE(ends_with(program.out(), prompts_tail)) << describe(program);
    EXPECT_TRUE(x.window_was_mapped()) << "the trap should come with the window open";
}

// Which environments get a window. Without one (and with no terminal) the graphics
// screen fails and the run ends quietly after the prompts.
struct BackendCase {
    const char *what;
    // Variables beyond DISPLAY, WAYLAND_DISPLAY and SDL_VIDEODRIVER, all removed first;
    // "$DISPLAY" stands for the virtual server, "$RUNTIME_DIR" for an empty folder.
    std::map<std::string, std::string> set;
    bool window;
};

const BackendCase backend_cases[] = {
    {"display_set", {{"DISPLAY", "$DISPLAY"}}, true},
    {"x11_driver_named", {{"DISPLAY", "$DISPLAY"}, {"SDL_VIDEODRIVER", "x11"}}, true},
    {"empty_driver_name_with_display", {{"DISPLAY", "$DISPLAY"}, {"SDL_VIDEODRIVER", ""}}, true},
    {"nothing_set", {}, false},
    {"empty_display", {{"DISPLAY", ""}}, false},
    {"wayland_display_without_compositor",
     {{"WAYLAND_DISPLAY", "populationsdynamik-test-none"}, {"XDG_RUNTIME_DIR", "$RUNTIME_DIR"}},
     false},
    {"x11_driver_without_display", {{"SDL_VIDEODRIVER", "x11"}}, false},
};

void PrintTo(const BackendCase &k, std::ostream *os) { *os << k.what; }

class Backend : public testing::TestWithParam<BackendCase> {};

TEST_P(Backend, Choice)
{
    const BackendCase &k = GetParam();
    VirtualX x(1280, 1024);
    ASSERT_X_STARTED(x);
    support::Environment env = support::Environment::without_desktop();
    char runtime_dir[] = "/tmp/window_test.XXXXXX";
    ASSERT_NE(mkdtemp(runtime_dir), nullptr);
    for (const auto &[name, value] : k.set)
        env.set(name, value == "$DISPLAY" ? x.name() : value == "$RUNTIME_DIR" ? runtime_dir : value);
    Program program(typed(spiral), env);
    ASSERT_TRUE(program.started());
    if (k.window) {
        Window w;
        ASSERT_TRUE(shows_window(x, program, w));
        press(x.dpy(), w, XK_q);
    }
    ASSERT_TRUE(program.finish());
    expect_quiet_end(program, prompts_tail);
    if (!k.window) {
        EXPECT_FALSE(x.window_was_mapped());
    }
    rmdir(runtime_dir);
}

INSTANTIATE_TEST_SUITE_P(Window, Backend, testing::ValuesIn(backend_cases),
                         [](const auto &info) { return std::string(info.param.what); });

} // namespace
