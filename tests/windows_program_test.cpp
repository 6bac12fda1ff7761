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
};

// The program on the terminal, its standard output there or into a file. The answers
// are typed once the first prompt shows; then, once the last one shows, the key.
Outcome run_program(const char *answers, const std::string &key = "", bool redirected = false)
{
    Outcome r;
    char path[] = "/tmp/windows-program-output-XXXXXX";
    int out = redirected ? mkstemp(path) : -1;
    if (redirected && out < 0)
        return r;
    auto read_output = [&] {
        std::ifstream in(path, std::ios::binary);
        r.output.assign(std::istreambuf_iterator<char>(in), {});
    };
    {
        support::TerminalChild program(
            {80, 24}, support::given_program("populationsdynamik.exe"),
            support::Environment::without_desktop().set("TERM", "xterm").set("LANG", "C.UTF-8").set("LC_ALL", "C.UTF-8"),
            redirected ? std::initializer_list<int>{STDIN_FILENO, STDERR_FILENO}
                       : std::initializer_list<int>{STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO},
            [&] { return !redirected || dup2(out, STDOUT_FILENO) == STDOUT_FILENO; });
        if (program.started() && support::keys_for_wine_console(program.master())) {
            const int master = program.master();
            std::string typed;
            std::istringstream values(answers);
            for (std::string v; values >> v;)
                typed += v + "\r";
            bool answered = false, key_sent = key.empty();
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
                std::string text = redirected ? (read_output(), r.output) : support::console_text(drawn);
                if (!answered && text.find("(a): ") != std::string::npos)
                    answered = write(master, typed.data(), typed.size()) == ssize_t(typed.size());
                if (!key_sent && text.find("y-Obergrenze: ") != std::string::npos)
                    key_sent = write(master, key.data(), key.size()) == ssize_t(key.size());
            }
            r.ended = program.process().wait(patience);
            r.status = program.process().exit_code();
            r.shown = support::console_text(drawn);
        }
    }
    if (redirected) {
        close(out);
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

TEST(WindowsProgram, StartScreenShowsItsUmlautsOnTheConsole)
{
    Outcome r = run_program(empty_window);
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.status, 0);
    for (const char *line : {"Populationsdynamik\r\n", "Systemgleichungen:\r\n", "Fünfter Parameter (e): "})
        EXPECT_NE(r.shown.find(line), std::string::npos) << line << " not in:\n" << r.shown;
}

// The message in UTF-8, where the console would show UTF-16; the run ends with it.
TEST(WindowsProgram, RedirectedOverflowEndsInTheMessage)
{
    Outcome r = run_program(escaping, "", true);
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
