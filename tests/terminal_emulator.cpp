/*
 * Runs a command in xterm or kitty on a private X server and reads its picture back from
 * screenshots. The constructor starts the server, then a connection to it, then the emulator;
 * where one of the first two fails, the rest is skipped and window() gives 0. window() waits for
 * the emulator's window and caches it, and the typing, resizing and reading methods go through it.
 * screen() turns a screenshot into palette indices, and wait_for_screen() repeats that until they
 * match the expected ones.
 */
#include "tests/terminal_emulator.h"

#include <X11/keysym.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "tests/native_pixels.h"
#include "tests/support/wait.h"
#include "tests/support/x_window.h"

namespace {

// Generous: a loaded machine, a software renderer, the sanitizer build.
constexpr auto start_timeout = std::chrono::seconds(60);
constexpr auto draw_timeout = std::chrono::seconds(90);

// A window gone between two requests is expected; Xlib's default handler would exit.
int ignore_x_error(Display *, XErrorEvent *) { return 0; }

// The list ends where the command to run is appended: xterm takes all after -e as that command,
// kitty its first argument that is no option.
std::vector<std::string> emulator_command(Emulator kind, int cols, int rows, const std::string &title)
{
    if (kind == Emulator::xterm_vt340)
        return {"xterm", "-ti", "vt340", "-fn", "fixed", "-geometry", std::to_string(cols) + "x" + std::to_string(rows),
                "-bg", "white", "-fg", "black", "-T", title, "-e"};
    return {"kitty", "--config", "NONE", "--title", title, "-o", "background=#ffffff", "-o",
            "foreground=#000000", "-o", "initial_window_width=" + std::to_string(cols) + "c", "-o",
            "initial_window_height=" + std::to_string(rows) + "c", "-o", "remember_window_size=no", "-o",
            "enable_audio_bell=no", "-o", "cursor_blink_interval=0"};
}

} // namespace

EmulatorWindow::EmulatorWindow(Emulator kind, int cols, int rows, const std::vector<std::string> &command,
                               const std::string &log)
    : server_(1800, 1400, start_timeout)
{
    if (!server_.started())
        return;
    // Holds for the whole process, not just this connection.
    XSetErrorHandler(ignore_x_error);
    dpy_ = XOpenDisplay(server_.display().c_str());
    if (!dpy_)
        return;
    title_ = "populationsdynamik-terminal-" + std::to_string(getpid());
    std::vector<std::string> argv = emulator_command(kind, cols, rows, title_);
    // Inserted right after the program's name, as xterm hands whatever follows -e to the command.
    if (!log.empty())
        argv.insert(argv.begin() + 1, {"-l", "-lf", log});
    // The program gets no display: the window backend must not open.
    for (const char *s : {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "SDL_VIDEODRIVER"})
        argv.emplace_back(s);
    argv.insert(argv.end(), command.begin(), command.end());
    support::Environment env = support::Environment::without_desktop();
    env.set("DISPLAY", server_.display()).set("LIBGL_ALWAYS_SOFTWARE", "1");
    emulator_ = std::make_unique<support::ChildProcess>(argv, env, [] {
        int null = open("/dev/null", O_RDWR);
        if (!support::pass_on(null, STDIN_FILENO) || !support::pass_on(null, STDOUT_FILENO) ||
            !support::pass_on(null, STDERR_FILENO))
            _exit(126);
    });
}

EmulatorWindow::~EmulatorWindow()
{
    // Closing its terminal, the emulator hangs up on the program.
    if (emulator_)
        emulator_->stop(SIGTERM, std::chrono::seconds(10));
    // The emulator goes before the connection, and server_, a member, ends after both.
    emulator_.reset();
    if (dpy_)
        XCloseDisplay(dpy_);
}

// Once found, the window is kept and returned without another look. After a failed wait window_ is
// still 0, so the next call waits again, up to start_timeout or until the emulator has ended.
Window EmulatorWindow::window()
{
    // xterm names its window before it maps it, and maps it before it asks for keys on
    // it: keys sent in between are lost.
    if (!window_ && dpy_)
        support::wait_for(start_timeout, [&] {
            Window w = support::find_window(dpy_, title_);
            if (w && support::takes_keys(dpy_, w))
                window_ = w;
            return window_ != 0 || !running();
        });
    return window_;
}

void EmulatorWindow::type(const std::string &text)
{
    for (char ch : text) {
        // Digits and letters have keysyms equal to their character codes; Return's differs from
        // '\n' and has to be named.
        KeySym sym = ch == '\n' ? XK_Return : ch == '.' ? XK_period : ch == '-' ? XK_minus : KeySym(ch);
        support::press_key(dpy_, window(), sym);
    }
}

void EmulatorWindow::resize(int width, int height)
{
    XResizeWindow(dpy_, window(), unsigned(width), unsigned(height));
    // Returns once the server has handled the request; the emulator may redraw later.
    XSync(dpy_, False);
}

long EmulatorWindow::count_color(int color)
{
    int gw = 0, gh = 0;
    // window() comes first, as it sets the window_ that the grab uses.
    std::vector<std::uint32_t> grab = window() ? support::grab_window(dpy_, window_, gw, gh) : std::vector<std::uint32_t>();
    return std::count_if(grab.begin(), grab.end(), [&](std::uint32_t p) { return nearest_palette_color(p) == color; });
}

int EmulatorWindow::color_near_corner(int inset)
{
    int gw = 0, gh = 0;
    std::vector<std::uint32_t> grab = window() ? support::grab_window(dpy_, window_, gw, gh) : std::vector<std::uint32_t>();
    // An unread window leaves both sizes at 0 and so gives -1. The position counts back from the
    // far edges: 100 x 50 pixels with inset 10 read column 90, row 40. inset must be at least 1,
    // as 0 would point past the last row.
    if (gw <= inset || gh <= inset)
        return -1;
    return nearest_palette_color(grab[std::size_t(gh - inset) * gw + std::size_t(gw - inset)]);
}

bool EmulatorWindow::screen(int width, int height, int scale, std::vector<std::uint8_t> &pixels, std::string &why)
{
    int gw = 0, gh = 0;
    std::vector<std::uint32_t> grab = window() ? support::grab_window(dpy_, window_, gw, gh) : std::vector<std::uint32_t>();
    if (grab.empty()) {
        why = "the window can't be read";
        return false;
    }
    // The screen's top left pixel is black (the drawing never sets an edge pixel): the
    // first black pixel inside the white margin.
    auto first = std::find(grab.begin(), grab.end(), 0u);
    if (first == grab.end()) {
        why = "no black screen in the window";
        return false;
    }
    // From index to column and row: 2110 in a window 700 wide is left 10, top 3.
    int left = int((first - grab.begin()) % gw), top = int((first - grab.begin()) / gw);
    if (left + width * scale > gw || top + height * scale > gh) {
        why = "the screen at " + std::to_string(left) + "," + std::to_string(top) + " doesn't fit the window";
        return false;
    }
    pixels.assign(std::size_t(width) * height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // -1 until the square's first pixel sets the colour that the others must match.
            int c = -1;
            for (int j = 0; j < scale; ++j)
                for (int i = 0; i < scale; ++i) {
                    // At scale 2, pixel 3,1 covers columns left + 6 and left + 7 in rows top + 2
                    // and top + 3.
                    int here = nearest_palette_color(grab[std::size_t(top + y * scale + j) * gw + left + x * scale + i]);
                    if (c >= 0 && here != c) {
                        why = "pixel " + std::to_string(x) + "," + std::to_string(y) + " is not one colour";
                        return false;
                    }
                    c = here;
                }
            pixels[std::size_t(y) * width + x] = std::uint8_t(c);
        }
    return true;
}

long EmulatorWindow::wait_for_screen(int scale, const std::vector<std::uint8_t> &expected, std::string &why)
{
    return wait_for_screen(native_width, native_height, scale, expected, why);
}

long EmulatorWindow::wait_for_screen(int width, int height, int scale, const std::vector<std::uint8_t> &expected,
                                     std::string &why)
{
    long mismatches = -1;
    support::wait_for(draw_timeout, [&] {
        std::vector<std::uint8_t> got;
        if (!screen(width, height, scale, got, why)) {
            mismatches = -1;
            // Without a screen only an ended emulator stops the wait early; the result is then -1,
            // with screen()'s reason in why.
            return !running();
        }
        mismatches = 0;
        why.clear();
        // expected must hold at least width x height entries. Differing pixels are all counted,
        // but only the first five are described.
        for (std::size_t i = 0; i < got.size(); ++i)
            if (got[i] != expected[i] && ++mismatches <= 5)
                why += "pixel " + std::to_string(i % width) + "," + std::to_string(i / width) + ": colour " +
                       std::to_string(got[i]) + " for " + std::to_string(expected[i]) + "; ";
        return mismatches == 0;
    });
    // At -1 the reason screen() gave stays as it is.
    if (mismatches > 0)
        why = std::to_string(mismatches) + " pixels differ: " + why;
    return mismatches;
}
