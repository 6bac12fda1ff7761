// The real binary where a user meets it: with its input and output redirected, and in
// a pseudo-terminal where it draws, is interrupted, suspended, resized and trapped.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/terminal_session.h"

namespace {

using namespace pty;

// ---------------------------------------------------------------------------------------
// Redirected: stdin from a file, stdout and stderr into pipes, no controlling terminal.

struct Redirected {
    std::string out, err;
    int status = -1;
    bool finished = false;
};

Redirected run_redirected(const std::string &input)
{
    Redirected r;
    TempFile file(input);
    const char *path = file.path.c_str();
    if (file.path.empty())
        return r;
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        return r;
    support::ChildProcess child(program_command(), support::Environment::without_screen_choices().set("TERM", "xterm"),
                                [&] {
                                    setsid(); // leaves this process's terminal behind
                                    int in = open(path, O_RDONLY);
                                    if (in < 0 || !support::pass_on(in, STDIN_FILENO) ||
                                        !support::pass_on(out[1], STDOUT_FILENO) ||
                                        !support::pass_on(err[1], STDERR_FILENO))
                                        _exit(126);
                                });
    close(out[1]);
    close(err[1]);
    Clock::time_point deadline = Clock::now() + patience;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string *sink[2] = {&r.out, &r.err};
    int open_fds = 2;
    while (open_fds > 0 && Clock::now() < deadline && child.started()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (poll(fds, 2, static_cast<int>(left.count()) + 1) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buf[4096];
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sink[i]->append(buf, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_fds;
            }
        }
    }
    for (pollfd &p : fds)
        if (p.fd >= 0)
            close(p.fd);
    if (child.started()) {
        r.finished = child.finish(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())) &&
                     open_fds == 0;
        r.status = child.status();
    }
    return r;
}

struct RedirectedCase {
    const char *name;
    std::string input;
    std::string out, err;
    int exit_status;
};

void PrintTo(const RedirectedCase &k, std::ostream *os) { *os << k.name; }

class RedirectedRun : public ::testing::TestWithParam<RedirectedCase> {};

TEST_P(RedirectedRun, PrintsExactlyTheTextsAndEnds)
{
    const RedirectedCase &k = GetParam();
    Redirected r = run_redirected(k.input);
    ASSERT_TRUE(r.finished) << "the program didn't end";
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << "an escape sequence in redirected output";
    EXPECT_EQ(r.out, k.out);
    EXPECT_EQ(r.err, k.err);
    ASSERT_TRUE(WIFEXITED(r.status)) << "status " << r.status;
    EXPECT_EQ(WEXITSTATUS(r.status), k.exit_status);
}

const std::string overflow_trap = "Floating point error: Overflow.\nAbnormal program termination\n";

// Redirected runs never reach graphics: only what ends before it shows the values read.
// A window range beyond a double overflows where its two bounds are subtracted, so such
// a range shows that both of its bounds were read, and into their places.
INSTANTIATE_TEST_SUITE_P(
    Program, RedirectedRun,
    ::testing::Values(
        // A window that would draw: without a terminal graphics can't start, the run ends quietly.
        RedirectedCase{"WithoutGraphicsEndsQuietly", lines(drawing_run), start_screen + all_prompts, "", 0},
        RedirectedCase{"XBoundsReadOnePerLine", "3.6\n3.7\n0.5\n0.5\n0.02\n0.03\n0.3\n0.4\n-1e308\n1e308\n0\n1\n",
                       start_screen + all_prompts, overflow_trap, 3},
        // Every value on the first line: all read, none lost with the rest of a line.
        RedirectedCase{"YBoundsReadFromOneLine", "3.6 3.7 0.5 0.5 0.02 0.03 0.3 0.4 0 1 -1e308 1e308\n",
                       start_screen + all_prompts, overflow_trap, 3},
        // "0" converts, the comma stops every later read: all prompts come, the x
        // bounds are never read, and the empty window ends the run quietly.
        RedirectedCase{"DecimalCommaStopsEveryLaterRead",
                       "0,5\n3.7\n0.5\n0.5\n0.02\n0.03\n0.3\n0.4\n-1e308\n1e308\n0\n1\n", start_screen + all_prompts,
                       "", 0},
        RedirectedCase{"EmptyInputEndsQuietly", "", start_screen + all_prompts, "", 0},
        // The first value is read at the first prompt, and converting it traps.
        RedirectedCase{"NumberBeyondDoubleTrapsAtItsPrompt",
                       "1e400\n3.7\n0.5\n0.5\n0.02\n0.03\n0.3\n0.4\n0\n1\n0\n1\n", start_screen + prompts[0],
                       overflow_trap, 3}),
    [](const ::testing::TestParamInfo<RedirectedCase> &info) { return std::string(info.param.name); });

// --help and --version answer on standard output and end before the terminal is
// touched; any other argument is ignored, and the dialogue starts as ever.
TEST(ProgramInTerminal, CommandLine)
{
    struct Case {
        const char *argument;
        std::string shown; // the whole output, or for the dialogue its start
        bool dialogue;
    };
    const Case cases[] = {
        {"--version", "populationsdynamik " POPULATIONSDYNAMIK_VERSION "\n", false},
        {"--help", "Usage: populationsdynamik [--help | --version]\n", false},
        {"--frobnicate", start_screen, true},
    };
    for (const Case &k : cases) {
        PtyOptions o;
        o.arguments = {"ignored", k.argument};
        Session s(o);
        if (k.dialogue) {
            ASSERT_TRUE(s.answer(drawing_run, "q")) << k.argument;
            ASSERT_TRUE(s.wait_for_end()) << k.argument;
            EXPECT_NE(s.output().find(on_terminal(k.shown)), std::string::npos) << k.argument;
            continue;
        }
        ASSERT_TRUE(s.wait_for_end()) << k.argument;
        EXPECT_TRUE(exited_with(s, 0)) << k.argument;
        const std::string &out = s.output();
        EXPECT_EQ(out.rfind(on_terminal(k.shown), 0), 0u) << k.argument << ": " << printable(out);
        EXPECT_EQ(out.find('\x1b'), std::string::npos) << k.argument << ": " << printable(out);
        EXPECT_TRUE(s.modes_as_before()) << k.argument;
        if (std::string(k.argument) == "--help") {
            for (const char *said : {"decimal point", "populationsdynamik < orbit.txt", "0 when", "1 when", "3 after"})
                EXPECT_NE(out.find(said), std::string::npos) << "--help says nothing of " << said;
        }
    }
}

TEST(ProgramInTerminal, DrawsUntilAKeyAndPutsTheTerminalBack)
{
    Session s;
    ASSERT_TRUE(s.answer(drawing_run));
    ASSERT_TRUE(s.wait_for_drawing());
    s.type("q");
    ASSERT_TRUE(s.wait_for_end());
    ASSERT_TRUE(exited_with(s, 0));
    const std::string &out = s.output();
    EXPECT_NE(out.find(on_terminal(start_screen)), std::string::npos) << printable(out);
    expect_terminal_restored(s);
    size_t leave = out.rfind(leave_alternate);
    ASSERT_NE(leave, std::string::npos);
    size_t cleared = out.find(clear, leave);
    EXPECT_NE(cleared, std::string::npos) << "main screen not cleared:\n" << printable(out.substr(leave));
    EXPECT_NE(out.find(home, leave), std::string::npos) << "cursor not homed:\n" << printable(out.substr(leave));
}

// The run leaves no line open on its terminal, and adds no empty one: after the key the
// screen was cleared; after an empty window, the echo of a typed answer ended the line,
// while a prompt answered from a file is ended by the run's end.
TEST(ProgramInTerminal, EndsWithNoLineOpenAndNoneEmpty)
{
    struct Case {
        const char *what;
        bool from_file, empty_window;
        std::string end;
    };
    const Case cases[] = {
        {"typed, ended by a key", false, false, std::string(home) + clear},
        {"from a file, ended by a key", true, false, std::string(home) + clear},
        {"typed, an empty window", false, true, "\r\n"},
        {"from a file, an empty window", true, true, ": \r\n"},
    };
    for (const Case &k : cases) {
        std::vector<std::string> values = drawing_run;
        if (k.empty_window)
            values[9] = values[8];
        TempFile numbers(lines(values));
        PtyOptions o;
        if (k.from_file)
            o.stdin_file = numbers.path;
        Session s(o);
        if (!k.from_file)
            ASSERT_TRUE(s.answer(values, k.empty_window ? "" : "q")) << k.what;
        else if (!k.empty_window) {
            ASSERT_TRUE(s.wait_for_drawing()) << k.what;
            s.type("q");
        }
        ASSERT_TRUE(s.wait_for_end()) << k.what;
        ASSERT_TRUE(exited_with(s, 0)) << k.what;
        const std::string &out = s.output();
        ASSERT_GE(out.size(), k.end.size() + 2) << k.what;
        EXPECT_EQ(out.substr(out.size() - k.end.size()), k.end) << k.what << ":\n" << printable(out);
        EXPECT_NE(out.substr(out.size() - 4), "\r\n\r\n") << k.what << ":\n" << printable(out);
    }
}

TEST(ProgramInTerminal, KeyTypedAheadEndsTheDrawingBeforeTheFirstStep)
{
    Session s;
    ASSERT_TRUE(s.answer(drawing_run, "q"));
    ASSERT_TRUE(s.wait_for_end());
    ASSERT_TRUE(exited_with(s, 0));
    const std::string &out = s.output();
    size_t enter = out.find(enter_alternate);
    ASSERT_NE(enter, std::string::npos) << "graphics never entered:\n" << printable(out);
    EXPECT_NE(out.find(leave_alternate, enter), std::string::npos) << printable(out);
    EXPECT_EQ(find_braille(out), std::string::npos) << "a point was drawn:\n" << printable(out);
    expect_terminal_restored(s);
}

TEST(ProgramInTerminal, OrbitOutsideTheCircleEndsWithOverflowMessage)
{
    std::vector<std::string> values = drawing_run;
    values[6] = "600";
    values[7] = "900";
    Session s;
    ASSERT_TRUE(s.answer(values));
    ASSERT_TRUE(s.wait_for_end()); // no key: the orbit ends it
    ASSERT_TRUE(exited_with(s, 0));
    const std::string &out = s.output();
    ASSERT_NE(out.find(enter_alternate), std::string::npos) << printable(out);
    size_t leave = out.rfind(leave_alternate);
    ASSERT_NE(leave, std::string::npos) << printable(out);
    std::string after = out.substr(leave);
    // The line ended after it: the shell's prompt starts on a line of its own.
    const std::string message = "Überlauf!\r\n";
    ASSERT_GE(after.size(), message.size()) << printable(after);
    EXPECT_EQ(after.substr(after.size() - message.size()), message) << printable(after);
    expect_terminal_restored(s);
}

TEST(ProgramInTerminal, FloatingPointTrapWhileDrawingRestoresTheTerminalFirst)
{
    Session s;
    ASSERT_TRUE(s.answer({"1e308", "0", "0", "0", "0", "0", "5", "0", "0", "1", "0", "1"}));
    ASSERT_TRUE(s.wait_for_end());
    ASSERT_TRUE(exited_with(s, 3));
    const std::string &out = s.output();
    size_t enter = out.find(enter_alternate);
    ASSERT_NE(enter, std::string::npos) << "graphics never entered:\n" << printable(out);
    size_t leave = out.find(leave_alternate, enter);
    ASSERT_NE(leave, std::string::npos) << printable(out);
    size_t message = out.find(on_terminal("Floating point error: Overflow.\nAbnormal program termination\n"));
    ASSERT_NE(message, std::string::npos) << printable(out);
    EXPECT_GT(message, leave) << "the message went to the graphics screen";
    expect_terminal_restored(s);
}

TEST(ProgramInTerminal, CtrlZStopsWithTheTerminalRestoredAndContinueDrawsAgain)
{
    Session s;
    ASSERT_TRUE(s.answer(drawing_run));
    ASSERT_TRUE(s.wait_for_drawing());
    s.type("\x1a");
    ASSERT_TRUE(s.pump_until([&] { return s.stopped() || s.ended(); })) << printable(s.output());
    ASSERT_TRUE(s.stopped()) << "status " << s.status();
    EXPECT_EQ(WSTOPSIG(s.status()), SIGTSTP);
    // Stopped: whatever is still to be read was written before the stop.
    ASSERT_TRUE(s.pump_until([&] { return last_is(s.output(), enter_alternate, leave_alternate); }))
        << "the alternate screen wasn't left before stopping:\n" << printable(s.output());
    EXPECT_TRUE(last_is(s.output(), hide_cursor, show_cursor)) << printable(s.output());
    EXPECT_TRUE(last_is(s.output(), no_wrap, wrap)) << printable(s.output());
    EXPECT_TRUE(s.modes_as_before());
    size_t resumed_from = s.output().rfind(leave_alternate);

    s.foreground();
    ASSERT_TRUE(s.wait_for_drawing(resumed_from));
    s.type("q");
    ASSERT_TRUE(s.wait_for_end());
    ASSERT_TRUE(exited_with(s, 0));
    expect_terminal_restored(s);
}

// The kernel ignores the stop an orphaned process group asks for: nothing will ever send
// SIGCONT, so the program must carry on drawing rather than sit on a cooked, blank screen.
TEST(ProgramInTerminal, CtrlZWithoutAShellToResumeItDrawsOn)
{
    PtyOptions o;
    o.start = Start::orphaned;
    Session s(o);
    ASSERT_TRUE(s.answer(drawing_run));
    ASSERT_TRUE(s.wait_for_drawing());
    size_t typed_at = s.output().size();
    s.type("\x1a");
    ASSERT_TRUE(s.pump_until([&] {
        size_t leave = s.output().find(leave_alternate, typed_at);
        return leave != std::string::npos && last_is(s.output(), leave_alternate, enter_alternate) &&
               find_braille(s.output(), s.output().rfind(enter_alternate)) != std::string::npos;
    })) << "no drawing after Ctrl-Z:\n" << printable(s.output().substr(typed_at));
    EXPECT_FALSE(s.stopped());
    s.type("q");
    ASSERT_TRUE(s.wait_for_end());
    ASSERT_TRUE(exited_with(s, 0));
    expect_terminal_restored(s);
}

TEST(ProgramInTerminal, AfterAResizeNothingIsAddressedBeyondTheNewSize)
{
    constexpr int cols = 40, rows = 12;
    Session s;
    ASSERT_TRUE(s.answer(drawing_run));
    ASSERT_TRUE(s.wait_for_drawing());
    size_t resized_at = s.output().size();
    s.resize({cols, rows});
    ASSERT_EQ(kill(s.program(), SIGWINCH), 0);
    // A frame begun before the resize may still arrive; the first clear after it starts the new size.
    size_t redraw = std::string::npos;
    ASSERT_TRUE(s.pump_until([&] {
        redraw = s.output().find(clear, resized_at);
        return redraw != std::string::npos && find_braille(s.output(), redraw) != std::string::npos;
    })) << "no redraw after the resize:\n" << printable(s.output().substr(resized_at));
    s.type("q");
    ASSERT_TRUE(s.wait_for_end());
    const std::string &out = s.output();

    // Else the orbit never reached beyond the smaller size and the check below proves nothing.
    bool beyond_before = false;
    for (Position p : cursor_positions(out.substr(0, resized_at)))
        beyond_before |= p.row > rows || p.col > cols;
    EXPECT_TRUE(beyond_before);

    size_t leave = out.find(leave_alternate, redraw);
    std::vector<Position> after = cursor_positions(out.substr(redraw, leave - redraw));
    EXPECT_FALSE(after.empty());
    for (Position p : after) {
        EXPECT_LE(p.row, rows);
        EXPECT_LE(p.col, cols);
    }
    ASSERT_TRUE(exited_with(s, 0));
    expect_terminal_restored(s);
}

TEST(ProgramInTerminal, KeyboardIsTheTerminalWhenStdinIsAFile)
{
    TempFile numbers(lines(drawing_run));
    ASSERT_FALSE(numbers.path.empty());
    PtyOptions o;
    o.stdin_file = numbers.path;
    Session s(o);
    ASSERT_TRUE(s.wait_for_drawing());
    // Nothing echoed in between: the texts arrive in one piece.
    EXPECT_NE(s.output().find(on_terminal(start_screen + all_prompts)), std::string::npos)
        << printable(s.output());
    s.type("q");
    ASSERT_TRUE(s.wait_for_end());
    ASSERT_TRUE(exited_with(s, 0));
    expect_terminal_restored(s);
}

#ifdef POPULATIONSDYNAMIK_HAVE_WINDOW
// With a window (here SDL's headless driver) the terminal keeps its text screen, and a
// key typed in it still ends the drawing.
TEST(ProgramInTerminal, KeyInTheTerminalEndsTheDrawingInAWindow)
{
    PtyOptions o;
    o.env.push_back("SDL_VIDEODRIVER=dummy");
    Session s(o);
    ASSERT_TRUE(s.answer(drawing_run));
    // Nothing reaches the terminal while the window draws: look at its modes instead.
    auto deadline = Clock::now() + patience;
    while (!s.keyboard_polled() && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(s.keyboard_polled()) << "the drawing never began:\n" << printable(s.output());
    s.type("q");
    ASSERT_TRUE(s.wait_for_end());
    ASSERT_TRUE(exited_with(s, 0));
    const std::string &out = s.output();
    EXPECT_EQ(out.find(enter_alternate), std::string::npos) << printable(out);
    EXPECT_EQ(find_braille(out), std::string::npos) << printable(out);
    size_t last_prompt = out.rfind(prompts.back());
    ASSERT_NE(last_prompt, std::string::npos);
    EXPECT_NE(out.find(clear, last_prompt), std::string::npos) << "text screen not cleared:\n" << printable(out);
    EXPECT_TRUE(s.modes_as_before());
}
#endif

} // namespace

