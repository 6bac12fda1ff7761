// The Windows program under wine, in a pseudo-terminal that wine's console draws on: the
// start screen's umlauts on the console, an overflow run with its output redirected, and
// Ctrl-C's end. scripts/cross.sh windows runs it with the command in
// POPULATIONSDYNAMIK_PROGRAM (wine and the program) and POPULATIONSDYNAMIK_CONSOLE=wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/child_process.h"
#include "tests/support/given_program.h"
#include "tests/support/terminal_child.h"
#include "tests/support/wine_console.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Only bounds a wait so a broken run can't hang the suite.
constexpr auto patience = 60s;

const char empty_window[] = "0 0 0 0 0 0 0 0 0 0 0 0";
const char drawing[] = "3.85 3.7 0.5 0.5 0.02 0.03 0.3 0.4 0 1 0 1";
const char escaping[] = "3.85 3.7 0.5 0.5 0.02 0.03 600 900 0 1 0 1"; // starts outside the circle

struct Outcome {
    std::string shown;  // what the console showed, as its text
    std::string output; // what went to the file standard output was redirected to
    int status = -1;
    bool ended = false;
    bool waited = false; // showed the line of a console of its own, and waited for a key there
};

// Which of the program's standard streams go to a file instead of the console.
enum class Redirected { nothing, output, input };

// The program on the terminal, its standard output there or into a file, its answers
// typed on the terminal once the first prompt shows or read from a file. Once the last
// prompt shows, the key; once the line of a console of its own shows, another.
Outcome run_program(const char *answers, const std::string &key = "", Redirected redirected = Redirected::nothing)
{
    Outcome r;
    char path[] = "/tmp/windows-program-output-XXXXXX";
    int file = redirected != Redirected::nothing ? mkstemp(path) : -1;
    if (redirected != Redirected::nothing && file < 0)
        return r;
    std::string typed;
    std::istringstream values(answers);
    for (std::string v; values >> v;)
        typed += v + (redirected == Redirected::input ? "\n" : "\r");
    if (redirected == Redirected::input && write(file, typed.data(), typed.size()) != ssize_t(typed.size()))
        return r;
    auto read_output = [&] {
        std::ifstream in(path, std::ios::binary);
        r.output.assign(std::istreambuf_iterator<char>(in), {});
    };
    {
        const int redirect_to = redirected == Redirected::output ? STDOUT_FILENO : STDIN_FILENO;
        support::TerminalChild program(
            {80, 24}, support::given_program("populationsdynamik.exe"),
            support::Environment::without_desktop().set("TERM", "xterm").set("LANG", "C.UTF-8").set("LC_ALL", "C.UTF-8"),
            redirected == Redirected::output  ? std::initializer_list<int>{STDIN_FILENO, STDERR_FILENO}
            : redirected == Redirected::input ? std::initializer_list<int>{STDOUT_FILENO, STDERR_FILENO}
                                              : std::initializer_list<int>{STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO},
            [&] {
                return redirected == Redirected::nothing ||
                       (lseek(file, 0, SEEK_SET) == 0 && dup2(file, redirect_to) == redirect_to);
            });
        if (program.started() && support::keys_for_wine_console(program.master())) {
            const int master = program.master();
            bool answered = redirected == Redirected::input, key_sent = key.empty(), wait_ended = false;
            std::string drawn;
            char buf[4096];
            for (auto deadline = Clock::now() + patience; Clock::now() < deadline;) {
                pollfd p{master, POLLIN, 0};
                if (poll(&p, 1, 50) > 0) {
                    ssize_t n = read(master, buf, sizeof buf);
                    if (n > 0)
                        drawn.append(buf, size_t(n));
                    else if (n < 0 && errno == EINTR)
                        continue;
                    else
                        break; // the program and its terminal are gone
                }
                std::string text =
                    redirected == Redirected::output ? (read_output(), r.output) : support::console_text(drawn);
                if (!answered && text.find("(a): ") != std::string::npos)
                    answered = write(master, typed.data(), typed.size()) == ssize_t(typed.size());
                if (!key_sent && text.find("y-Obergrenze: ") != std::string::npos)
                    key_sent = write(master, key.data(), key.size()) == ssize_t(key.size());
                if (!wait_ended && text.find(support::console_wait_line) != std::string::npos) {
                    // A program that doesn't wait ends right after the line.
                    r.waited = !program.process().wait(500ms);
                    wait_ended = write(master, "x", 1) == 1;
                }
            }
            r.ended = program.process().wait(patience);
            r.status = program.process().exit_code();
            r.shown = support::console_text(drawn);
        }
    }
    if (redirected != Redirected::nothing) {
        close(file);
        if (redirected == Redirected::output)
            read_output();
        unlink(path);
    }
    return r;
}

std::string without_carriage_returns(std::string s)
{
    s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
    return s;
}

bool ends_with(const std::string &s, const std::string &tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(WindowsProgram, StartScreenShowsItsUmlautsOnTheConsole)
{
    Outcome r = run_program(empty_window);
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.status, 0);
    for (const char *line : {"Populationsdynamik\r\n", "Systemgleichungen:\r\n", "Fünfter Parameter (e): "})
        EXPECT_NE(r.shown.find(line), std::string::npos) << line << " not in:\n" << r.shown;
}

// Under wine the program started on a terminal is the only process on its console, as
// after a double-click: its last words stay, with a line, until a key is pressed.
TEST(WindowsProgram, OwnConsoleKeepsTheLastWordsUntilAKey)
{
    Outcome r = run_program(escaping);
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.waited) << r.shown;
    // The console echoes the answers typed: the last one's line ends before the message.
    EXPECT_TRUE(ends_with(r.shown, std::string("y-Obergrenze: 1\r\nÜberlauf!\r\n\r\n") + support::console_wait_line))
        << r.shown;
}

// With the answers from a file no one sits at the console: the run ends without a wait.
TEST(WindowsProgram, RedirectedInputNeverWaits)
{
    Outcome r = run_program(escaping, "", Redirected::input);
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(ends_with(r.shown, "y-Obergrenze: Überlauf!")) << r.shown;
    EXPECT_EQ(r.shown.find(support::console_wait_line), std::string::npos) << r.shown;
}

// The message in UTF-8, where the console would show UTF-16; the run ends with it, and
// without a wait.
TEST(WindowsProgram, RedirectedOverflowEndsInTheMessage)
{
    Outcome r = run_program(escaping, "", Redirected::output);
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.status, 0);
    std::string output = without_carriage_returns(r.output);
    EXPECT_EQ(output.rfind("Populationsdynamik\n\n", 0), 0u) << output;
    const std::string end = "y-Obergrenze: \xc3\x9c" "berlauf!";
    ASSERT_GE(output.size(), end.size()) << output;
    EXPECT_EQ(output.substr(output.size() - end.size()), end) << output;
}

// Windows' own handler ends the run with STATUS_CONTROL_C_EXIT, of which the status a
// Linux parent sees is the low byte; wine's would end it with 0.
TEST(WindowsProgram, CtrlCEndsTheDrawingAsWindowsDoes)
{
    Outcome r = run_program(drawing, "\x03");
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.status, 0xC000013A & 0xff);
}

} // namespace
