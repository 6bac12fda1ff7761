// Every way a run in a terminal ends or pauses, with the real binary in a pseudo-terminal
// under a stand-in job-control shell: how the process ended, the terminal's modes,
// alternate screen, cursor and line wrap afterwards, and that nothing is left running.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <vector>

#include "tests/terminal_session.h"

namespace {

using namespace pty;

// Nothing at all of the graphics screen reached the terminal.
::testing::AssertionResult terminal_untouched(const Session &s)
{
    if (s.output().find('\x1b') != std::string::npos)
        return ::testing::AssertionFailure() << "escape sequences written:\n" << printable(s.output());
    return s.modes_as_before();
}

// ---------------------------------------------------------------------------------------
// Signals while drawing: once, or a second one close behind the first.

struct SignalCase {
    const char *name;
    const char *keys; // typed on the terminal to send the first, or else
    int first;        // sent with kill()
    int second;       // sent right after the first; 0: none
};

void PrintTo(const SignalCase &k, std::ostream *os) { *os << k.name; }

class SignalWhileDrawing : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalWhileDrawing, DiesByItWithTheTerminalRestoredAndNothingLeft)
{
    const SignalCase &k = GetParam();
    Session s;
    ASSERT_TRUE(s.answer(drawing_run));
    ASSERT_TRUE(s.wait_for_drawing());
    if (k.keys) {
        s.type(k.keys);
    } else {
        ASSERT_EQ(kill(s.program(), k.first), 0);
    }
    if (k.second) {
        ASSERT_EQ(kill(s.program(), k.second), 0);
    }
    ASSERT_TRUE(s.wait_for_end());
    // Two fatal signals pending at once are taken in the kernel's order: either may end it.
    bool by_second = k.second && WIFSIGNALED(s.status()) && WTERMSIG(s.status()) == k.second;
    EXPECT_TRUE(killed_by(s, by_second ? k.second : k.first));
    expect_terminal_restored(s);
    EXPECT_TRUE(s.nothing_left());
}

INSTANTIATE_TEST_SUITE_P(
    Program, SignalWhileDrawing,
    ::testing::Values(SignalCase{"CtrlC", "\x03", SIGINT, 0}, SignalCase{"CtrlBackslash", "\x1c", SIGQUIT, 0},
                      SignalCase{"Terminate", nullptr, SIGTERM, 0}, SignalCase{"Hangup", nullptr, SIGHUP, 0},
                      SignalCase{"Pipe", nullptr, SIGPIPE, 0}, SignalCase{"User1", nullptr, SIGUSR1, 0},
                      SignalCase{"User2", nullptr, SIGUSR2, 0}, SignalCase{"Alarm", nullptr, SIGALRM, 0},
                      SignalCase{"VirtualAlarm", nullptr, SIGVTALRM, 0},
                      SignalCase{"Profiling", nullptr, SIGPROF, 0},
                      SignalCase{"CpuTimeLimit", nullptr, SIGXCPU, 0},
                      SignalCase{"FileSizeLimit", nullptr, SIGXFSZ, 0},
                      SignalCase{"BadSystemCall", nullptr, SIGSYS, 0}, SignalCase{"Trap", nullptr, SIGTRAP, 0},
                      SignalCase{"Abort", nullptr, SIGABRT, 0},
                      SignalCase{"SegmentationFaultSent", nullptr, SIGSEGV, 0},
                      SignalCase{"BusErrorSent", nullptr, SIGBUS, 0},
                      SignalCase{"IllegalInstructionSent", nullptr, SIGILL, 0},
                      // Sent, not raised by the arithmetic: no trap message, no status 3.
                      SignalCase{"FloatingPointSignalSent", nullptr, SIGFPE, 0},
                      SignalCase{"Poll", nullptr, SIGPOLL, 0}, SignalCase{"PowerFailure", nullptr, SIGPWR, 0},
                      SignalCase{"StackFault", nullptr, SIGSTKFLT, 0},
                      SignalCase{"RealTimeFirst", nullptr, SIGRTMIN, 0},
                      SignalCase{"RealTimeLast", nullptr, SIGRTMAX, 0},
                      SignalCase{"TerminateTwice", nullptr, SIGTERM, SIGTERM},
                      SignalCase{"TerminateThenInterrupt", nullptr, SIGTERM, SIGINT},
                      // Sent, not typed: a typed Ctrl-C makes the kernel discard the terminal's
                      // pending output, the clean-up's included when it lands just after it.
                      SignalCase{"InterruptThenTerminate", nullptr, SIGINT, SIGTERM},
                      SignalCase{"HangupThenKillOfAServiceManager", nullptr, SIGHUP, SIGTERM},
                                        // None of these may take the terminal back into graphics or raw mode.
                      SignalCase{"TerminateThenContinue", nullptr, SIGTERM, SIGCONT},
                      SignalCase{"TerminateThenStop", nullptr, SIGTERM, SIGTSTP},
                      SignalCase{"TerminateThenWindowChange", nullptr, SIGTERM, SIGWINCH}),
    [](const ::testing::TestParamInfo<SignalCase> &info) { return std::string(info.param.name); });

// A signal ignored when the run starts (nohup; a script's background command ignores INT
// and QUIT) stays ignored while it draws: the drawing goes on until a key ends it.
class IgnoredAtStart : public ::testing::TestWithParam<int> {};

TEST_P(IgnoredAtStart, StaysIgnored)
{
    PtyOptions o;
    o.command_prefix = {"/bin/sh", "-c", std::string("trap '' ") + sigabbrev_np(GetParam()) + "; exec \"$0\""};
    Session s(o);
    ASSERT_TRUE(s.answer(drawing_run));
    ASSERT_TRUE(s.wait_for_drawing());
    ASSERT_EQ(kill(s.program(), GetParam()), 0);
    // A handler would have it pending now, and take it before it reads another key.
    s.type("q");
    ASSERT_TRUE(s.wait_for_end());
    EXPECT_TRUE(exited_with(s, 0));
    expect_terminal_restored(s);
    EXPECT_TRUE(s.nothing_left());
}

INSTANTIATE_TEST_SUITE_P(Program, IgnoredAtStart, ::testing::Values(SIGINT, SIGQUIT, SIGHUP, SIGTERM),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return std::string(sigabbrev_np(info.param));
                         });

// ---------------------------------------------------------------------------------------
// Job control.

// Another job takes the terminal from a run that goes on (as a shell takes it back when
// the script that started the run in the background ends) and sets its own modes. The
// run's end, by a signal right then or once it has noticed, changes neither the modes
// nor the screen: they are that job's now.
TEST(JobControl, TerminalTakenByAnotherJobIsLeftToIt)
{
    PtyOptions o;
    // Ignoring SIGTTOU, it waits for the terminal without stopping, its modes still applied.
    o.command_prefix = {"/bin/sh", "-c", "trap '' TTOU; exec \"$0\""};
    Session s(o);
    ASSERT_TRUE(s.answer(fixed_point_run));
    ASSERT_TRUE(s.wait_for_drawing());
    termios other = s.modes();
    other.c_lflag |= ECHO;
    other.c_lflag ^= ECHOCTL;
    s.set_modes(other);
    s.take_terminal_and_terminate();
    ASSERT_TRUE(s.wait_for_end());
    EXPECT_TRUE(killed_by(s, SIGTERM));
    // Left only where it is the run's: never here.
    for (const std::string &leave : {leave_alternate, show_cursor, wrap})
        EXPECT_EQ(s.output().find(leave), std::string::npos)
            << "the other job's screen was changed:\n" << printable(s.output());
    EXPECT_TRUE(s.modes_are(other));
    EXPECT_TRUE(s.nothing_left());
}

TEST(JobControl, StartedInTheBackgroundWaitsUntouchedThenDrawsInTheForeground)
{
    TempFile numbers(lines(drawing_run));
    TempFile text("");
    PtyOptions o;
    o.start = Start::background;
    o.stdin_file = numbers.path;
    o.stdout_file = text.path; // populationsdynamik < in > out &
    Session s(o);
    ASSERT_TRUE(s.pump_until([&] { return s.stopped() || s.ended(); }));
    ASSERT_TRUE(s.stopped()) << "status " << s.status();
    EXPECT_EQ(WSTOPSIG(s.status()), SIGTTOU); // as a background job that wants the terminal
    EXPECT_TRUE(terminal_untouched(s));

    s.foreground();
    ASSERT_TRUE(s.wait_for_drawing());
    s.type("q");
    ASSERT_TRUE(s.wait_for_end());
    ASSERT_TRUE(exited_with(s, 0));
    expect_terminal_restored(s);
    // The text screen is the file: the terminal's main screen is left as it was.
    size_t leave = s.output().rfind(leave_alternate);
    EXPECT_EQ(s.output().find(clear, leave), std::string::npos) << printable(s.output().substr(leave));
    EXPECT_TRUE(s.nothing_left());
}

TEST(JobControl, KillOfAStoppedRunEndsIt)
{
    Session s;
    ASSERT_TRUE(s.answer(drawing_run));
    ASSERT_TRUE(s.wait_for_drawing());
    s.type("\x1a");
    ASSERT_TRUE(s.pump_until([&] { return s.stopped() || s.ended(); }));
    ASSERT_TRUE(s.stopped()) << "status " << s.status();
    ASSERT_TRUE(s.pump_until([&] { return last_is(s.output(), enter_alternate, leave_alternate); }));
    size_t stopped_at = s.output().size();
    s.kill_job(); // SIGTERM and SIGCONT to the job, the shell keeping the terminal
    ASSERT_TRUE(s.wait_for_end());
    EXPECT_TRUE(killed_by(s, SIGTERM));
    EXPECT_EQ(s.output().find('\x1b', stopped_at), std::string::npos)
        << "the terminal was changed from the background:\n" << printable(s.output().substr(stopped_at));
    expect_terminal_restored(s);
    EXPECT_TRUE(s.nothing_left());
}

// Started from a script, `timeout` runs its command in a process group of its own, in the
// background: the run waits, touching nothing, until timeout ends it. --foreground leaves
// it in the foreground, where it draws.
struct TimeoutCase {
    const char *name;
    const char *script; // the program is $0
    bool draws;
};

void PrintTo(const TimeoutCase &k, std::ostream *os) { *os << k.name; }

class UnderTimeout : public ::testing::TestWithParam<TimeoutCase> {};

TEST_P(UnderTimeout, EndsByItsSignal)
{
    const TimeoutCase &k = GetParam();
    TempFile numbers(lines(drawing_run));
    PtyOptions o;
    o.stdin_file = numbers.path;
    o.command_prefix = {"/bin/sh", "-c", k.script};
    Session s(o);
    if (k.draws) {
        ASSERT_TRUE(s.wait_for_drawing());
    }
    ASSERT_TRUE(s.wait_for_end());
    // --preserve-status: the status of a program that SIGTERM ended.
    EXPECT_TRUE(exited_with(s, 128 + SIGTERM));
    if (k.draws) {
        expect_terminal_restored(s);
    } else {
        EXPECT_EQ(s.output().find(enter_alternate), std::string::npos) << printable(s.output());
        EXPECT_TRUE(s.modes_as_before());
    }
    EXPECT_TRUE(s.nothing_left());
}

INSTANTIATE_TEST_SUITE_P(
    Program, UnderTimeout,
    ::testing::Values(
        TimeoutCase{"InTheBackground", "/usr/bin/timeout --preserve-status 1 \"$0\"; exit $?", false},
        TimeoutCase{"InTheForeground", "/usr/bin/timeout --foreground --preserve-status 2 \"$0\"; exit $?",
                    true}),
    [](const ::testing::TestParamInfo<TimeoutCase> &info) { return std::string(info.param.name); });

#ifdef POPULATIONSDYNAMIK_HAVE_WINDOW
// A window needs no terminal: in the background it draws and never touches the
// terminal; brought to the foreground it takes the terminal's keys as well.
TEST(JobControl, WindowInTheBackgroundDrawsAndLeavesTheTerminalAlone)
{
    TempFile numbers(lines(drawing_run));
    TempFile text("");
    PtyOptions o;
    o.start = Start::background;
    o.stdin_file = numbers.path;
    o.stdout_file = text.path;
    o.env.push_back("SDL_VIDEODRIVER=dummy");
    Session s(o);
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // drawing by now
    ASSERT_TRUE(s.pump_until([] { return true; }));
    EXPECT_FALSE(s.stopped() || s.ended()) << "status " << s.status();
    EXPECT_TRUE(terminal_untouched(s));

    s.foreground();
    auto deadline = Clock::now() + patience;
    while (!s.keyboard_polled() && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(s.keyboard_polled()) << "the terminal's keys are never read";
    s.type("q");
    ASSERT_TRUE(s.wait_for_end());
    ASSERT_TRUE(exited_with(s, 0));
    EXPECT_TRUE(terminal_untouched(s)); // the text screen is the file: nothing cleared
    EXPECT_TRUE(s.nothing_left());
}
#endif

// ---------------------------------------------------------------------------------------
// Terminals that are not there, go away, or stop reading.

// setsid: no controlling terminal. The screen is the terminal standard output is on, and
// its keys are read there.
TEST(Terminal, WithoutAControllingTerminalKeysComeFromTheScreen)
{
    TempFile numbers(lines(drawing_run));
    PtyOptions o;
    o.start = Start::detached;
    o.stdin_file = numbers.path;
    Session s(o);
    ASSERT_TRUE(s.wait_for_drawing());
    s.type("q");
    ASSERT_TRUE(s.wait_for_end());
    ASSERT_TRUE(exited_with(s, 0));
    expect_terminal_restored(s);
    EXPECT_TRUE(s.nothing_left());
}

struct ClosedCase {
    const char *name;
    Start start;
};

void PrintTo(const ClosedCase &k, std::ostream *os) { *os << k.name; }

class TerminalClosed : public ::testing::TestWithParam<ClosedCase> {};

TEST_P(TerminalClosed, EndsTheRunAsAHangUp)
{
    TempFile numbers(lines(drawing_run));
    PtyOptions o;
    o.start = GetParam().start;
    o.stdin_file = numbers.path;
    Session s(o);
    ASSERT_TRUE(s.wait_for_drawing());
    s.hang_up();
    ASSERT_TRUE(s.wait_for_end());
    EXPECT_TRUE(killed_by(s, SIGHUP));
    EXPECT_TRUE(s.nothing_left());
}

INSTANTIATE_TEST_SUITE_P(Program, TerminalClosed,
                         ::testing::Values(ClosedCase{"ControllingTerminal", Start::foreground},
                                           ClosedCase{"WithoutControllingTerminal", Start::detached}),
                         [](const ::testing::TestParamInfo<ClosedCase> &info) {
                             return std::string(info.param.name);
                         });

// A stalled link: the terminal takes nothing more. A signal still ends the run at once,
// its modes put back first; a second one, arriving while the clean-up waits for the
// terminal, cuts nothing short.
class StalledTerminal : public ::testing::TestWithParam<int> {};

TEST_P(StalledTerminal, StillLetsASignalEndTheRun)
{
    PtyOptions o;
    o.size = {400, 200};
    Session s(o);
    ASSERT_TRUE(s.answer(chaotic_run));
    ASSERT_TRUE(s.wait_for_drawing());
    s.stop_reading();
    // Each size change redraws every lit cell: far more than the terminal buffers.
    for (unsigned short cols = 399; cols > 390; --cols) {
        s.resize({cols, 200});
        kill(s.program(), SIGWINCH);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(kill(s.program(), SIGTERM), 0);
    if (int second = GetParam()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        kill(s.program(), second);
    }
    ASSERT_TRUE(s.wait_for_end());
    bool by_second = GetParam() && WIFSIGNALED(s.status()) && WTERMSIG(s.status()) == GetParam();
    EXPECT_TRUE(killed_by(s, by_second ? GetParam() : SIGTERM));
    EXPECT_TRUE(s.modes_as_before());
    EXPECT_TRUE(s.nothing_left());
}

INSTANTIATE_TEST_SUITE_P(Program, StalledTerminal, ::testing::Values(0, SIGINT, SIGCONT),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return std::string(info.param ? sigabbrev_np(info.param) : "Once");
                         });

// ---------------------------------------------------------------------------------------
// What the terminal is: its size, its type.

// A grid of 1024 x 512 cells at most, drawn from the top left: the orbit reaches into
// its last quarter both ways and never beyond it.
void expect_huge_terminal_drawn_in_the_grid(const PtyOptions &o)
{
    Session s(o);
    ASSERT_TRUE(s.answer(chaotic_run)); // x from 0.11 to 0.95, y from 0.20 to 0.91
    int rows = 0, cols = 0;
    size_t scanned = 0;
    bool reached = s.pump_until([&] {
        size_t from = scanned > 16 ? scanned - 16 : 0; // a sequence cut by the last read
        for (Position p : cursor_positions(s.output().substr(from))) {
            rows = std::max(rows, p.row);
            cols = std::max(cols, p.col);
        }
        scanned = s.output().size();
        return rows > 384 && cols > 768;
    });
    s.type("q");
    ASSERT_TRUE(s.wait_for_end());
    EXPECT_TRUE(reached) << "drawn only up to row " << rows << ", column " << cols;
    EXPECT_LE(rows, 512);
    EXPECT_LE(cols, 1024);
    ASSERT_TRUE(exited_with(s, 0));
    expect_terminal_restored(s);
}

TEST(Terminal, ReportingAHugeSizeIsDrawnInABoundedGrid)
{
    PtyOptions o;
    o.size = {65535, 65535};
    expect_huge_terminal_drawn_in_the_grid(o);
}

#ifndef POPULATIONSDYNAMIK_SANITIZE
// The address sanitizer reserves terabytes of address space: release build only.
TEST(Terminal, ReportingAHugeSizeNeedsLittleMemory)
{
    PtyOptions o;
    o.size = {65535, 65535};
    o.memory_limit = 256L << 20;
    expect_huge_terminal_drawn_in_the_grid(o);
}
#endif

struct TermCase {
    const char *name;
    const char *term; // the TERM entry: NAME=value, or a bare NAME for none
};

void PrintTo(const TermCase &k, std::ostream *os) { *os << k.name; }

class TerminalWithoutCursorAddressing : public ::testing::TestWithParam<TermCase> {};

// As on a machine without a graphics adapter: no graphics, nothing but the texts.
TEST_P(TerminalWithoutCursorAddressing, GetsOnlyTheTexts)
{
    PtyOptions o;
    o.env = {GetParam().term};
    Session s(o);
    ASSERT_TRUE(s.answer(drawing_run));
    ASSERT_TRUE(s.wait_for_end());
    ASSERT_TRUE(exited_with(s, 0));
    EXPECT_NE(s.output().find(on_terminal(start_screen)), std::string::npos) << printable(s.output());
    EXPECT_TRUE(terminal_untouched(s));
}

INSTANTIATE_TEST_SUITE_P(Program, TerminalWithoutCursorAddressing,
                         ::testing::Values(TermCase{"Dumb", "TERM=dumb"}, TermCase{"Empty", "TERM="},
                                           TermCase{"Unset", "TERM"}),
                         [](const ::testing::TestParamInfo<TermCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
