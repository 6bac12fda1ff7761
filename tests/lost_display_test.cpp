// The X server goes away while the program draws in its window, or the window is taken
// away: the run ends at once, with one line naming the display, status 1, the terminal
// as before, nothing left. A display that stops answering holds nothing up.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "tests/support/virtual_x_server.h"
#include "tests/support/x_window.h"
#include "tests/terminal_session.h"

namespace {

using namespace pty;

enum class Loss {
    server_ends,
    window_destroyed, // by another client, as a crashing window manager takes its windows along
};

struct LostCase {
    const char *name;
    bool answers_from_file; // not echoed: the cursor stays after the last prompt
    // The terminal takes nothing more while the line waits to go out, and SIGCONT comes
    // meanwhile: the run is ending, its terminal put back stays so.
    bool continued_while_reporting;
    // Put before the display's number, and how the line shows it.
    std::string host = "", host_shown = "";
    Loss loss = Loss::server_ends;
    const std::vector<std::string> *run = &drawing_run;
};

// The program's window destroyed by a client of the test's own; false where it isn't found.
bool destroy_window(const std::string &display, Clock::time_point deadline)
{
    Display *dpy = XOpenDisplay(display.c_str());
    if (!dpy)
        return false;
    Window w = 0;
    while (!(w = support::find_window(dpy, "Populationsdynamik")) && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (w) {
        XDestroyWindow(dpy, w);
        XSync(dpy, False);
    }
    XCloseDisplay(dpy);
    return w != 0;
}

void PrintTo(const LostCase &k, std::ostream *os) { *os << k.name; }

class LostDisplay : public ::testing::TestWithParam<LostCase> {};

TEST_P(LostDisplay, EndsTheRunWithOneLineAndStatus1)
{
    const LostCase &k = GetParam();
    auto x = std::make_unique<support::VirtualXServer>(1024, 768, patience);
    ASSERT_TRUE(x->started()) << "Xvfb didn't start (is the xvfb package installed?)";
    const std::string x_display = x->display(), display = k.host + x_display;
    TempFile numbers(lines(*k.run));
    PtyOptions o;
    o.env.push_back("DISPLAY=" + display);
    if (k.answers_from_file)
        o.stdin_file = numbers.path;
    Session s(o);
    if (!k.answers_from_file) {
        ASSERT_TRUE(s.answer(*k.run));
    }
    // Nothing reaches the terminal while the window draws: look at its modes instead.
    auto deadline = Clock::now() + patience;
    while (!s.keyboard_polled() && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(s.keyboard_polled()) << "the drawing never began:\n" << printable(s.output());
    if (k.continued_while_reporting) {
        s.stop_reading();
        s.fill_output('.');
    }
    if (k.loss == Loss::window_destroyed) {
        ASSERT_TRUE(destroy_window(x_display, deadline)) << "no window";
    } else {
        x.reset(); // the server ends, closing every connection
    }
    if (k.continued_while_reporting) {
        while (s.keyboard_polled() && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        kill(s.program(), SIGCONT); // it may have ended already, had the line found room
        s.resume_reading();
    }
    ASSERT_TRUE(s.wait_for_end());
    EXPECT_TRUE(exited_with(s, 1));
    // After the last prompt and the echo of its answer (or after what filled the terminal),
    // that line alone: no message of Xlib's, nothing twice.
    const std::string &out = s.output();
    size_t prompt = out.rfind(prompts.back());
    ASSERT_NE(prompt, std::string::npos) << printable(out);
    size_t line = prompt + prompts.back().size();
    std::string before = k.answers_from_file ? "\n" : k.run->back() + "\n";
    if (k.continued_while_reporting) {
        line = out.find_last_of('.') + 1;
        before.clear();
    }
    const std::string shown = k.host_shown + x_display;
    EXPECT_EQ(out.substr(line), on_terminal(before + "Connection to display " + shown + " lost\n")) << printable(out);
    EXPECT_TRUE(s.modes_as_before());
    EXPECT_TRUE(s.nothing_left());
}

INSTANTIATE_TEST_SUITE_P(Window, LostDisplay,
                         ::testing::Values(LostCase{"AnswersTyped", false, false},
                                           LostCase{"AnswersFromAFile", true, false},
                                           LostCase{"ContinuedWhileTheTerminalTakesNothing", false, true},
                                           // Printed as it is, it would set the title and clear
                                           // the screen; its backslash would look like an escape.
                                           LostCase{"ControlsInTheDisplaysName", false, false,
                                                    "unix/\x1b]2;A Title\x07\x7f\x9b" "2J\\x1b",
                                                    "unix/\\x1b]2;A Title\\x07\\x7f\\x9b2J\\x5cx1b"},
                                           // Nothing more to draw: only SDL's own requests fail.
                                           LostCase{"WindowDestroyed", false, false, "", "", Loss::window_destroyed,
                                                    &fixed_point_run},
                                           // The next frame goes to a window that is gone.
                                           LostCase{"WindowDestroyedWhileTheFramesChange", false, false, "", "",
                                                    Loss::window_destroyed, &chaotic_run}),
                         [](const ::testing::TestParamInfo<LostCase> &info) { return std::string(info.param.name); });

// A display that takes connections and never answers: a socket listening on the
// abstract name Xlib tries first for display :N, at the first N that is free. The kernel
// completes each connection into the backlog; nothing is ever read or written.
class SilentDisplay {
public:
    SilentDisplay()
    {
        for (int n = 400; n < 1400 && number_ < 0; ++n) {
            int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0)
                return;
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            std::string name = std::string(1, '\0') + "/tmp/.X11-unix/X" + std::to_string(n);
            name.copy(addr.sun_path, name.size());
            auto size = socklen_t(offsetof(sockaddr_un, sun_path) + name.size());
            if (bind(fd, reinterpret_cast<sockaddr *>(&addr), size) == 0 && listen(fd, 16) == 0) {
                fd_ = fd;
                number_ = n;
            } else {
                close(fd);
            }
        }
    }
    ~SilentDisplay()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    SilentDisplay(const SilentDisplay &) = delete;
    SilentDisplay &operator=(const SilentDisplay &) = delete;

    bool listening() const { return fd_ >= 0; }
    std::string display() const { return ":" + std::to_string(number_); }

private:
    int fd_ = -1, number_ = -1;
};

// A display that never answers while the window opens: the terminal draws instead, as
// where there is no display, and a key ends the run as ever.
class UnansweringDisplay : public ::testing::TestWithParam<const char *> {};

TEST_P(UnansweringDisplay, TheTerminalDraws)
{
    const std::string what = GetParam();
    SilentDisplay silent;
    std::unique_ptr<support::VirtualXServer> x;
    std::string display;
    if (what == "SilentListener") {
        ASSERT_TRUE(silent.listening());
        display = silent.display();
    } else {
        x = std::make_unique<support::VirtualXServer>(1024, 768, patience);
        ASSERT_TRUE(x->started()) << "Xvfb didn't start (is the xvfb package installed?)";
        ASSERT_EQ(kill(x->pid(), SIGSTOP), 0);
        display = x->display();
    }
    PtyOptions o;
    o.env.push_back("DISPLAY=" + display);
    Session s(o);
    ASSERT_TRUE(s.answer(drawing_run));
    ASSERT_TRUE(s.wait_for_drawing());
    s.type("q");
    ASSERT_TRUE(s.wait_for_end());
    EXPECT_TRUE(exited_with(s, 0));
    expect_terminal_restored(s);
    EXPECT_TRUE(s.nothing_left());
}

INSTANTIATE_TEST_SUITE_P(Window, UnansweringDisplay, ::testing::Values("SilentListener", "StoppedServer"),
                         [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

// The X server stops answering while the window draws (and the window's thread with it,
// in the middle of a frame): a key typed in the terminal still ends the run, and the
// process with it.
TEST(Window, ServerStoppedWhileDrawing)
{
    support::VirtualXServer x(1024, 768, patience);
    ASSERT_TRUE(x.started()) << "Xvfb didn't start (is the xvfb package installed?)";
    PtyOptions o;
    o.env.push_back("DISPLAY=" + x.display());
    Session s(o);
    ASSERT_TRUE(s.answer(chaotic_run));
    auto deadline = Clock::now() + patience;
    while (!s.keyboard_polled() && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(s.keyboard_polled()) << "the drawing never began:\n" << printable(s.output());
    ASSERT_EQ(kill(x.pid(), SIGSTOP), 0);
    s.type("q");
    ASSERT_TRUE(s.wait_for_end());
    EXPECT_TRUE(exited_with(s, 0));
    const std::string &out = s.output();
    size_t prompt = out.rfind(prompts.back());
    ASSERT_NE(prompt, std::string::npos) << printable(out);
    // The echo of the answer, then the text screen, cleared as after every drawing.
    EXPECT_EQ(out.substr(prompt + prompts.back().size()), on_terminal(chaotic_run.back() + "\n") + home + clear)
        << printable(out);
    EXPECT_TRUE(s.modes_as_before());
    EXPECT_TRUE(s.nothing_left());
}

} // namespace
