// Where floating-point faults end the program, from the real binary in a pseudo-terminal:
// numbers beyond the range of a double, infinities and NaNs typed at each kind of prompt,
// windows too large, orbits that overflow. The table was taken from the x87 build;
// every build (the software extended type, other CPUs under their emulator, Windows
// under wine) must give the same texts and statuses. A program built for another CPU or
// system runs under its emulator, from this test built for this one (scripts/cross.sh).
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <poll.h>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/given_program.h"
#include "tests/support/terminal_child.h"
#include "tests/support/wine_console.h"

namespace {

using namespace std::chrono_literals;

// Only bounds a wait so a broken run can't hang the suite (an emulator is slow).
constexpr auto patience = 60s;

enum class End { no_message, overflow_message, fault }; // no message: status 0, drawn or not

struct Row {
    const char *what;
    const char *typed; // the twelve entries, a to f, start point, window
    End end;
    const char *fault;  // the fault's name, for End::fault
    int prompts;        // prompts shown before the end
    bool graphics;      // whether the graphics screen came up before the end
};

const int all_prompts = 12;
const std::string graphics_screen = "\x1b[?1049h"; // the terminal's alternate screen

// With the chaotic orbit a = 3.85, b = 3.7, c = d = 0.5, e = 0.02, f = 0.03 from (0.3, 0.4)
// in the unit square as the base, one entry changed at a time.
const Row rows[] = {
    {"an ordinary drawing", "3.85 3.7 0.5 0.5 0.02 0.03 0.3 0.4 0 1 0 1", End::no_message, "", all_prompts, true},
    {"a NaN parameter", "nan 3.7 0.5 0.5 0.02 0.03 0.3 0.4 0 1 0 1", End::fault, "Domain", all_prompts, true},
    {"an infinite parameter", "inf 3.7 0.5 0.5 0.02 0.03 0.3 0.4 0 1 0 1", End::overflow_message, "", all_prompts, true},
    {"a negative infinite parameter", "3.85 3.7 0.5 0.5 0.02 -inf 0.3 0.4 0 1 0 1", End::overflow_message, "", all_prompts, true},
    {"a parameter beyond any double", "1e400 3.7 0.5 0.5 0.02 0.03 0.3 0.4 0 1 0 1", End::fault, "Overflow", 1, false},
    {"a negative parameter beyond any double", "3.85 3.7 -1e400 0.5 0.02 0.03 0.3 0.4 0 1 0 1", End::fault, "Overflow", 3, false},
    {"a parameter below any double", "3.85 3.7 0.5 0.5 1e-400 0.03 0.3 0.4 0 1 0 1", End::no_message, "", all_prompts, true},
    {"a NaN start", "3.85 3.7 0.5 0.5 0.02 0.03 nan 0.4 0 1 0 1", End::fault, "Domain", all_prompts, true},
    {"an infinite start", "3.85 3.7 0.5 0.5 0.02 0.03 0.3 inf 0 1 0 1", End::overflow_message, "", all_prompts, true},
    {"a negative infinite start", "3.85 3.7 0.5 0.5 0.02 0.03 -inf 0.4 0 1 0 1", End::overflow_message, "", all_prompts, true},
    {"a start beyond any double", "3.85 3.7 0.5 0.5 0.02 0.03 0.3 1e400 0 1 0 1", End::fault, "Overflow", 8, false},
    {"a negative start beyond any double", "3.85 3.7 0.5 0.5 0.02 0.03 -1e400 0.4 0 1 0 1", End::fault, "Overflow", 7, false},
    {"a start below any double", "3.85 3.7 0.5 0.5 0.02 0.03 1e-400 0.4 0 1 0 1", End::no_message, "", all_prompts, true},
    {"a NaN bound", "3.85 3.7 0.5 0.5 0.02 0.03 0.3 0.4 0 nan 0 1", End::fault, "Domain", all_prompts, false},
    {"a NaN bound after an empty range", "3.85 3.7 0.5 0.5 0.02 0.03 0.3 0.4 1 1 0 nan", End::no_message, "", all_prompts, false},
    {"an infinite upper bound", "3.85 3.7 0.5 0.5 0.02 0.03 0.3 0.4 0 inf 0 1", End::no_message, "", all_prompts, true},
    {"an infinite lower bound", "3.85 3.7 0.5 0.5 0.02 0.03 0.3 0.4 -inf 1 0 1", End::fault, "Domain", all_prompts, true},
    {"infinite bounds both", "3.85 3.7 0.5 0.5 0.02 0.03 0.3 0.4 0 1 inf inf", End::fault, "Domain", all_prompts, false},
    {"a bound beyond any double", "3.85 3.7 0.5 0.5 0.02 0.03 0.3 0.4 0 1 0 1e400", End::fault, "Overflow", 12, false},
    {"a negative bound beyond any double", "3.85 3.7 0.5 0.5 0.02 0.03 0.3 0.4 -1e400 1 0 1", End::fault, "Overflow", 9, false},
    {"a bound below any double", "3.85 3.7 0.5 0.5 0.02 0.03 0.3 0.4 1e-400 1 0 1", End::no_message, "", all_prompts, true},
    {"a window too wide for a double", "3.85 3.7 0.5 0.5 0.02 0.03 0.3 0.4 -1e308 1e308 0 1", End::fault, "Overflow", all_prompts, false},
    {"a window too tall for a double", "3.85 3.7 0.5 0.5 0.02 0.03 0.3 0.4 0 1 -1e308 1e308", End::fault, "Overflow", all_prompts, false},
    {"a reversed window too wide", "3.85 3.7 0.5 0.5 0.02 0.03 0.3 0.4 1e308 -1e308 0 1", End::fault, "Overflow", all_prompts, false},
    {"an orbit leaving the doubles", "1.7e308 1 0 0 0 0 3 0.5 0 1 0 1", End::fault, "Overflow", all_prompts, true},
    {"a map beyond double inside, not outside", "1e-300 1 1e308 0 0 0 10 0.5 0 1 0 1", End::overflow_message, "", all_prompts, true},
    {"a start at 1e200", "3.85 3.7 0.5 0.5 0.02 0.03 1e200 1e200 0 1 0 1", End::overflow_message, "", all_prompts, true},
    // Escaping images near the end of the doubles, drawn without a fault before the message.
    {"an image beyond the largest double over the width", "1e305 0 0 0 0 0 500 0 0 1 0 1", End::overflow_message, "", all_prompts, true},
    {"a negative image beyond it", "-1e305 0 0 0 0 0 500 0 0 1 0 1", End::overflow_message, "", all_prompts, true},
    {"an image beyond it upwards", "0 1e305 0 0 0 0 0 500 0 1 0 1", End::overflow_message, "", all_prompts, true},
    {"an image at the largest double", "0x1.fffffffffffffp+1023 0 0 0 0 0 1 0 0 1 0 1", End::overflow_message, "", all_prompts, true},
    {"an image halfway between the largest double and 2^1024", "0x7ffffffp990 0 0 0 0 0 0x8000001p-20 0 0 1 0 1", End::fault, "Overflow", all_prompts, true},
    {"an escape off a window the smallest subnormal wide", "1.001 0 0 0 0 0 999.5 0 0 4.9e-324 0 1", End::overflow_message, "", all_prompts, true},
    {"an escape off a window the smallest subnormal tall", "0 1.001 0 0 0 0 0 999.5 0 1 0 4.9e-324", End::overflow_message, "", all_prompts, true},
};

int prompts_shown(const std::string &shown)
{
    const char *prompts[] = {"(a): ", "(b): ", "(c): ", "(d): ", "(e): ", "(f): ", "Startwert x: ", "Startwert y: ",
                             "x-Untergrenze: ", "x-Obergrenze: ", "y-Untergrenze: ", "y-Obergrenze: "};
    int n = 0;
    for (const char *p : prompts)
        n += shown.find(p) != std::string::npos;
    return n;
}

// Everything the program writes to its terminal until it ends, with a key typed once
// it has drawn for a while.
struct Outcome {
    std::string shown;
    int status = -1;
    bool ended = false;
};

Outcome run(const Row &row)
{
    Outcome r;
    support::TerminalChild program({80, 24}, support::given_program(POPULATIONSDYNAMIK_BINARY),
                                   support::Environment::without_desktop().set("TERM", "xterm"));
    if (!program.started())
        return r;
    const int master = program.master();
    const bool wine = support::wine_console();
    if (wine && !support::keys_for_wine_console(master))
        return r;
    std::string typed;
    std::istringstream values(row.typed);
    for (std::string v; values >> v;)
        typed += v + (wine ? "\r" : "\n");
    auto type_answers = [&] { return write(master, typed.data(), typed.size()) == ssize_t(typed.size()); };
    // Typed ahead: the terminal holds the lines until each read takes one.
    if (!wine && !type_answers())
        return r;
    bool answered = !wine;
    const bool draws = row.graphics && row.end == End::no_message;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    auto key_at = deadline;
    bool key_sent = false, wait_ended = false;
    char buf[4096];
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 50) > 0) {
            ssize_t n = read(master, buf, sizeof buf);
            if (n > 0)
                r.shown.append(buf, size_t(n));
            else if (n < 0 && errno == EINTR)
                continue;
            else
                break; // the program and its terminal are gone
        }
        if (!answered && r.shown.find("(a):") != std::string::npos) {
            if (!type_answers())
                break;
            answered = true;
        }
        // Drawing: give any fault of the first steps time to come, then end with a key.
        bool drawing = wine ? draws && prompts_shown(support::console_text(r.shown)) == all_prompts
                            : r.shown.find(graphics_screen) != std::string::npos;
        if (key_at == deadline && drawing)
            key_at = std::chrono::steady_clock::now() + 500ms;
        if (!key_sent && std::chrono::steady_clock::now() >= key_at) {
            key_sent = write(master, "q", 1) == 1;
        }
        if (wine && !wait_ended && support::console_text(r.shown).find(support::console_wait_line) != std::string::npos)
            wait_ended = write(master, "x", 1) == 1;
    }
    r.ended = program.process().wait(patience);
    r.status = program.process().exit_code();
    if (wine)
        r.shown = support::console_text(r.shown);
    return r;
}

TEST(FaultTable, EachRunEndsAsOnTheX87)
{
    for (const Row &row : rows) {
        Outcome r = run(row);
        ASSERT_TRUE(r.ended) << row.what << ": the program didn't end";
        const std::string fault_text = "Floating point error: ";
        size_t fault = r.shown.find(fault_text);
        EXPECT_EQ(prompts_shown(r.shown), row.prompts) << row.what;
        if (!support::wine_console()) {
            EXPECT_EQ(r.shown.find(graphics_screen) != std::string::npos, row.graphics) << row.what;
        }
        switch (row.end) {
        case End::no_message:
            EXPECT_EQ(r.status, 0) << row.what;
            EXPECT_EQ(fault, std::string::npos) << row.what;
            EXPECT_EQ(r.shown.find("Überlauf!"), std::string::npos) << row.what;
            break;
        case End::overflow_message:
            EXPECT_EQ(r.status, 0) << row.what;
            EXPECT_EQ(fault, std::string::npos) << row.what;
            EXPECT_NE(r.shown.find("Überlauf!"), std::string::npos) << row.what;
            break;
        case End::fault:
            EXPECT_EQ(r.status, 3) << row.what;
            // The two lines, and nothing after them but, on a console of the program's own,
            // the wait for a key.
            std::string lines = fault_text + row.fault + ".\r\nAbnormal program termination\r\n";
            if (support::wine_console())
                lines += std::string("\r\n\r\n") + support::console_wait_line;
            EXPECT_TRUE(fault != std::string::npos && r.shown.compare(fault, std::string::npos, lines) == 0)
                << row.what << ": " << (fault == std::string::npos ? "no fault" : r.shown.substr(fault));
            break;
        }
    }
}

} // namespace
