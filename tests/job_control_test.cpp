// The real binary under a real job-control shell: an interactive bash in a
// pseudo-terminal, typed at as a user types. Each case checks what the user sees: the
// status bash reports, `stty -g` before and after, the screen modes left behind, and
// that no process of the run is left.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/support/terminal_child.h"
#include "tests/terminal_session.h"

namespace {

using namespace pty;

class Bash {
public:
    // `environment`: more NAME=value entries for the shell and what it starts.
    explicit Bash(const std::vector<std::string> &environment = {})
        : bash_({500, 40}, // no command line wraps
                {"/bin/bash", "--norc", "--noprofile", "-i"},
                support::Environment::without_screen_choices()
                    .apply({"TERM=xterm", "PS1=$ ", "HISTFILE=/dev/null", "PROMPT_COMMAND"})
                    .apply(environment))
    {
        // Job changes reported at once; the binary as $P.
        type("bind 'set enable-bracketed-paste off'; set -b; P='" + std::string(POPULATIONSDYNAMIK_BINARY) + "'\n");
    }
    ~Bash()
    {
        for (pid_t p : others())
            kill(p, SIGKILL);
    }
    Bash(const Bash &) = delete;
    Bash &operator=(const Bash &) = delete;

    bool started() const { return bash_.started(); }
    const std::string &output() const { return out_; }

    void type(const std::string &keys)
    {
        for (size_t done = 0; done < keys.size();) {
            ssize_t n = write(bash_.master(), keys.data() + done, keys.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return;
            done += size_t(n);
        }
    }

    // Reads until `text` appears after `from`; its position, or npos when it never did.
    size_t wait_for(const std::string &text, size_t from = 0)
    {
        for (Clock::time_point deadline = Clock::now() + patience;;) {
            size_t at = out_.find(text, from);
            if (at != std::string::npos)
                return at;
            if (Clock::now() >= deadline)
                return std::string::npos;
            pollfd p{bash_.master(), POLLIN, 0};
            if (poll(&p, 1, 50) > 0) {
                char buf[8192];
                ssize_t n = read(bash_.master(), buf, sizeof buf);
                if (n > 0)
                    out_.append(buf, size_t(n));
                else if (n == 0 || errno != EINTR)
                    return std::string::npos;
            }
        }
    }

    // Runs a command line and returns what it printed between two markers.
    std::string run(const std::string &command)
    {
        std::string mark = "@" + std::to_string(++marks_) + "@";
        // The marker typed is split so that only the printed one matches.
        type(command + "; echo \"<" + mark + "\"'>'\n");
        size_t end = wait_for("<" + mark + ">");
        if (end == std::string::npos)
            return "(no end of " + command + ")";
        size_t line = out_.rfind('\n', end);
        size_t start = out_.rfind("echo \"<" + mark, end);
        start = start == std::string::npos ? 0 : out_.find('\n', start) + 1;
        return line > start && line != std::string::npos ? out_.substr(start, line - start) : "";
    }

    // The last line only: bash may put a job's report before the command's output.
    std::string stty()
    {
        std::string out = run("stty -g");
        size_t line = out.rfind('\n');
        return line == std::string::npos ? out : out.substr(line + 1);
    }

    // Every process in bash's session but bash that still runs (a zombie has ended).
    std::vector<pid_t> others() const
    {
        std::vector<pid_t> left;
        if (DIR *d = opendir("/proc")) {
            while (dirent *e = readdir(d)) {
                pid_t p = atoi(e->d_name);
                if (p > 0 && p != bash_.pid() && getsid(p) == bash_.pid() && !ended(p))
                    left.push_back(p);
            }
            closedir(d);
        }
        return left;
    }
    bool nothing_left() const
    {
        for (Clock::time_point deadline = Clock::now() + patience; Clock::now() < deadline;) {
            if (others().empty())
                return true;
            poll(nullptr, 0, 10);
        }
        return false;
    }

private:
    static bool ended(pid_t p)
    {
        FILE *f = fopen(("/proc/" + std::to_string(p) + "/stat").c_str(), "r");
        if (!f)
            return true;
        char state = 0;
        int scanned = fscanf(f, "%*d (%*[^)]) %c", &state);
        fclose(f);
        return scanned == 1 && state == 'Z';
    }

    support::TerminalChild bash_;
    int marks_ = 0;
    std::string out_;
};

bool ends_with(const std::string &s, const std::string &end)
{
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// After `from`: the program's last word to the terminal left the alternate screen
// with cursor and line wrap back.
void expect_screen_back(const std::string &out, size_t from)
{
    std::string part = out.substr(from);
    EXPECT_NE(part.find(enter_alternate), std::string::npos) << "never drew:\n" << printable(part);
    EXPECT_TRUE(last_is(part, enter_alternate, leave_alternate)) << printable(part);
    EXPECT_TRUE(last_is(part, hide_cursor, show_cursor)) << printable(part);
    EXPECT_TRUE(last_is(part, no_wrap, wrap)) << printable(part);
}

TEST(Bash, BackgroundStartWaitsAndFgDraws)
{
    TempFile numbers(lines(drawing_run));
    Bash sh;
    ASSERT_TRUE(sh.started());
    std::string before = sh.stty();
    size_t from = sh.output().size();
    sh.type("$P < " + numbers.path + " > /dev/null &\n");
    ASSERT_NE(sh.wait_for("Stopped", from), std::string::npos) << printable(sh.output().substr(from));
    EXPECT_EQ(sh.output().find(enter_alternate, from), std::string::npos)
        << "drew from the background:\n" << printable(sh.output().substr(from));
    size_t fg = sh.output().size();
    sh.type("fg\n");
    ASSERT_NE(sh.wait_for("\xe2", fg), std::string::npos) << printable(sh.output().substr(fg));
    sh.type("q");
    // Typed only once the prompt is back, so that the program can't take it as a key.
    size_t left = sh.wait_for(leave_alternate, fg);
    ASSERT_NE(left, std::string::npos) << printable(sh.output().substr(fg));
    ASSERT_NE(sh.wait_for("$ ", left), std::string::npos);
    EXPECT_EQ(sh.run("echo status=$?"), "status=0\r");
    expect_screen_back(sh.output(), fg);
    EXPECT_EQ(sh.stty(), before);
    EXPECT_TRUE(sh.nothing_left());
}

TEST(Bash, KillOfAStoppedRunEndsIt)
{
    TempFile numbers(lines(drawing_run));
    Bash sh;
    ASSERT_TRUE(sh.started());
    std::string before = sh.stty();
    size_t from = sh.output().size();
    sh.type("$P < " + numbers.path + "\n");
    ASSERT_NE(sh.wait_for("\xe2", from), std::string::npos) << printable(sh.output().substr(from));
    sh.type("\x1a");
    size_t stopped = sh.wait_for("Stopped", from);
    ASSERT_NE(stopped, std::string::npos) << printable(sh.output().substr(from));
    expect_screen_back(sh.output().substr(0, stopped), from);
    sh.type("kill %1\n");
    // Ended, whatever bash makes of the stop and continue before the end (its report
    // of the job may still say Stopped).
    EXPECT_TRUE(sh.nothing_left());
    EXPECT_EQ(sh.output().find(enter_alternate, stopped), std::string::npos)
        << "touched the terminal from the background:\n" << printable(sh.output().substr(stopped));
    EXPECT_EQ(sh.stty(), before);
    EXPECT_TRUE(sh.nothing_left());
}

// In an interactive shell timeout leads the job and the run draws; from a script it
// puts the run in a background group, where it waits until timeout ends it.
TEST(Bash, TimeoutEndsTheRunInTheForegroundAndFromAScript)
{
    TempFile numbers(lines(drawing_run));
    Bash sh;
    ASSERT_TRUE(sh.started());
    std::string before = sh.stty();
    size_t from = sh.output().size();
    EXPECT_TRUE(ends_with(sh.run("timeout 2 $P < " + numbers.path + "; echo status=$?"), "status=124\r"));
    expect_screen_back(sh.output(), from);
    EXPECT_EQ(sh.stty(), before);
    from = sh.output().size();
    EXPECT_TRUE(ends_with(sh.run("bash -c 'timeout 1 \"$0\" < \"$1\"; exit $?' $P " + numbers.path +
                                 "; echo status=$?"),
                          "status=124\r"));
    EXPECT_EQ(sh.output().find(enter_alternate, from), std::string::npos) << printable(sh.output().substr(from));
    EXPECT_EQ(sh.output().find(clear, from), std::string::npos) << printable(sh.output().substr(from));
    EXPECT_EQ(sh.stty(), before);
    EXPECT_TRUE(sh.nothing_left());
}

// A script without job control starts the run with `&` and ends, before the run would
// draw or while it draws: the run's group, not in the foreground, is orphaned and never
// gets the terminal back. It ends (by SIGHUP, as a hang-up ends it, where it had drawn)
// and never changes what is now the shell's terminal; also where it started with SIGTTOU
// and SIGHUP ignored, where it looks for the foreground without stopping.
struct ScriptCase {
    const char *name;
    const char *ignored; // trap list for the run, or ""
    bool drawn;          // the script ends once the run draws; else before the run starts
};

void PrintTo(const ScriptCase &k, std::ostream *os) { *os << k.name; }

class EndedScript : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(EndedScript, LeavesNoRunBehind)
{
    const ScriptCase &k = GetParam();
    // The run becomes this process's child once the script is gone: its status is seen.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    TempFile numbers(lines(fixed_point_run));
    TempFile pid_file("");
    std::string go = pid_file.path + ".go"; // the script's or the run's cue
    Bash sh;
    ASSERT_TRUE(sh.started());
    std::string before = sh.stty();
    std::string run = (*k.ignored ? std::string("trap '' ") + k.ignored + "; " : "") + "exec \"$0\" < \"$1\" > /dev/null";
    std::string wait = "while [ ! -e \"$3\" ]; do sleep 0.05; done";
    std::string script = k.drawn ? "(" + run + ") & echo $! > \"$2\"; " + wait
                                 : "(" + wait + "; " + run + ") & echo $! > \"$2\"";
    size_t from = sh.output().size();
    // Split as typed, so that only the printed word matches.
    sh.type("sh -c '" + script + "' $P " + numbers.path + " " + pid_file.path + " " + go + "; echo script\"-ended\"\n");
    if (k.drawn) {
        // Nothing typed meanwhile: the run would take it as its key.
        ASSERT_NE(sh.wait_for("\xe2", from), std::string::npos) << printable(sh.output().substr(from));
        std::fclose(std::fopen(go.c_str(), "w"));
    }
    size_t ended = sh.wait_for("script-ended", from);
    ASSERT_NE(ended, std::string::npos) << printable(sh.output().substr(from));
    std::string after_script = sh.stty();
    if (!k.drawn)
        std::fclose(std::fopen(go.c_str(), "w"));
    pid_t pid = 0;
    if (FILE *f = std::fopen(pid_file.path.c_str(), "r")) {
        if (std::fscanf(f, "%d", &pid) != 1)
            pid = 0;
        std::fclose(f);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    bool reaped = reap(pid, status, Clock::now() + patience);
    unlink(go.c_str());
    ASSERT_TRUE(reaped) << "the run didn't end:\n" << printable(sh.output().substr(from));
    if (k.drawn) {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP) << "status " << status;
        EXPECT_EQ(sh.stty(), after_script); // whatever it left is the shell's now
    } else {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        EXPECT_EQ(sh.stty(), before);
        EXPECT_EQ(sh.output().find('\x1b', from), std::string::npos) << printable(sh.output().substr(from));
    }
    EXPECT_EQ(sh.output().find(enter_alternate, ended), std::string::npos) << printable(sh.output().substr(ended));
    EXPECT_TRUE(sh.nothing_left());
}

INSTANTIATE_TEST_SUITE_P(Program, EndedScript,
                         ::testing::Values(ScriptCase{"BeforeTheRunDraws", "", false},
                                           ScriptCase{"WhileTheRunDraws", "", true},
                                           ScriptCase{"BeforeTheRunDrawsSignalsIgnored", "TTOU HUP", false},
                                           ScriptCase{"WhileTheRunDrawsSignalsIgnored", "TTOU HUP", true}),
                         [](const ::testing::TestParamInfo<ScriptCase> &info) {
                             return std::string(info.param.name);
                         });

// The key that ends the drawing is taken whole, whatever its codes, and what was typed
// after it in the same burst stays for the shell. The shell runs in a UTF-8 locale: in
// the C locale its line editor swallows a stray continuation byte unseen.
struct KeyCase {
    const char *name;
    const char *codes;
};

void PrintTo(const KeyCase &k, std::ostream *os) { *os << k.name; }

class KeyTakenWhole : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyTakenWhole, AndTheRestGoesToTheShell)
{
    TempFile numbers(lines(drawing_run));
    Bash sh({"LC_ALL=C.UTF-8"});
    ASSERT_TRUE(sh.started());
    sh.type("echo \"charset=$(locale charmap)\"\n");
    ASSERT_NE(sh.wait_for("charset=UTF-8"), std::string::npos) << "no UTF-8 locale:\n" << printable(sh.output());
    size_t from = sh.output().size();
    sh.type("$P < " + numbers.path + "\n");
    ASSERT_NE(sh.wait_for("\xe2", from), std::string::npos) << printable(sh.output().substr(from));
    // Printed, the quotes are gone: only the command's output matches.
    sh.type(std::string(GetParam().codes) + "echo rest\"=typed\"\n");
    size_t rest = sh.wait_for("rest=typed", from);
    EXPECT_NE(rest, std::string::npos) << printable(sh.output().substr(from));
    EXPECT_EQ(sh.output().find("not found", from), std::string::npos) << printable(sh.output().substr(from));
    expect_screen_back(sh.output(), from);
}

INSTANTIATE_TEST_SUITE_P(Program, KeyTakenWhole,
                         ::testing::Values(KeyCase{"Letter", "q"}, KeyCase{"Umlaut", "\u00fc"},
                                           KeyCase{"Euro", "\u20ac"}, KeyCase{"Emoji", "\U0001f600"},
                                           KeyCase{"CursorUp", "\x1b[A"}, KeyCase{"F1", "\x1bOP"},
                                           KeyCase{"F5", "\x1b[15~"}, KeyCase{"ShiftF5", "\x1b[15;2~"},
                                           KeyCase{"AltX", "\x1bx"}),
                         [](const ::testing::TestParamInfo<KeyCase> &info) { return std::string(info.param.name); });

} // namespace
