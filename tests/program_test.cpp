// The real binary where a user meets it: with its input and output redirected, and in
// a pseudo-terminal where it draws, is interrupted, suspended, resized and trapped.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <thread>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

// Only bounds a wait so a broken run can't hang the suite; generous for the sanitizer build.
constexpr auto patience = std::chrono::seconds(30);

const std::string enter_alternate = "\x1b[?1049h", leave_alternate = "\x1b[?1049l";
const std::string hide_cursor = "\x1b[?25l", show_cursor = "\x1b[?25h";
const std::string no_wrap = "\x1b[?7l", wrap = "\x1b[?7h";
const std::string clear = "\x1b[2J", home = "\x1b[H";

const std::vector<std::string> start_screen_lines = {
    "Populationsdynamik\n\n",
    "Systemgleichungen:\n",
    "dx/dt = a*x*(1 - c*x - e*y)\n",
    "dy/dt = b*y*(1 - d*y - f*x)\n\n",
    "Systemmatrix (Jacobi-Matrix):\n",
    "| a*(1 - 2*c*x - e*y)         -a*e*x        |\n",
    "|       -b*f*y          b*(1 - 2*d*y - f*x) |\n\n",
    "Vorzeichenkombinationen:\n",
    " a b c d e f    Modell\n",
    std::string(64, '-') + "\n",
    " + - 0 0 + +    einfaches Raubtier-Beute-Modell (Lotka-Volterra)\n",
    " + - + 0 + +    verbessertes Raubtier-Beute-Modell\n",
    " + + + + - -    Symbiose\n",
    " + + + + + +    Wettbewerb, allgemein\n",
    " + + + + + +    c=f,d=e; Wettbewerb um identische Ressourcen\n\n",
};

const std::vector<std::string> prompts = {
    "Erster Parameter (a): ", "Zweiter Parameter (b): ", "Dritter Parameter (c): ",
    "Vierter Parameter (d): ", "Fünfter Parameter (e): ", "Sechster Parameter (f): ",
    "\nStartwert x: ",         "Startwert y: ",           "\nx-Untergrenze: ",
    "x-Obergrenze: ",          "y-Untergrenze: ",         "y-Obergrenze: ",
};

std::string joined(const std::vector<std::string> &parts)
{
    std::string s;
    for (const std::string &part : parts)
        s += part;
    return s;
}

const std::string start_screen = joined(start_screen_lines);
const std::string all_prompts = joined(prompts);

// a..f, start point, window: a chaotic orbit filling part of the unit square.
const std::vector<std::string> drawing_run = {"3.6", "3.7", "0.5", "0.5", "0.02", "0.03",
                                              "0.3", "0.4", "0",   "1",   "0",    "1"};

std::string lines(const std::vector<std::string> &values)
{
    std::string s;
    for (const std::string &v : values)
        s += v + "\n";
    return s;
}

// What a terminal with output post-processing (ONLCR) receives for text.
std::string on_terminal(const std::string &text)
{
    std::string s;
    for (char ch : text) {
        if (ch == '\n')
            s += '\r';
        s += ch;
    }
    return s;
}

// A braille pattern U+2800..U+28FF in UTF-8: E2 A0..A3 80..BF.
size_t find_braille(const std::string &s, size_t from = 0)
{
    for (size_t i = from; i + 2 < s.size(); ++i)
        if (static_cast<unsigned char>(s[i]) == 0xE2 && (static_cast<unsigned char>(s[i + 1]) & 0xFC) == 0xA0 &&
            (static_cast<unsigned char>(s[i + 2]) & 0xC0) == 0x80)
            return i;
    return std::string::npos;
}

size_t rfind_braille(const std::string &s)
{
    size_t last = std::string::npos;
    for (size_t i = find_braille(s); i != std::string::npos; i = find_braille(s, i + 1))
        last = i;
    return last;
}

struct Position {
    int row, col;
};

// Every ESC [ row ; col H in s.
std::vector<Position> cursor_positions(const std::string &s)
{
    std::vector<Position> found;
    auto number = [&](size_t &i, int &n) {
        size_t start = i;
        for (n = 0; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
            n = n * 10 + (s[i] - '0');
        return i > start;
    };
    for (size_t at = s.find("\x1b["); at != std::string::npos; at = s.find("\x1b[", at + 1)) {
        size_t i = at + 2;
        Position p{};
        if (number(i, p.row) && i < s.size() && s[i] == ';' && number(++i, p.col) && i < s.size() && s[i] == 'H')
            found.push_back(p);
    }
    return found;
}

// The mode a terminal ends in is set by the last of its two sequences.
bool last_is(const std::string &s, const std::string &off, const std::string &on)
{
    size_t o = s.rfind(on);
    return o != std::string::npos && (s.rfind(off) == std::string::npos || s.rfind(off) < o);
}

std::string printable(const std::string &s)
{
    std::string out;
    for (unsigned char ch : s) {
        if (ch == '\x1b')
            out += "\\e";
        else if (ch == '\r')
            out += "\\r";
        else if (ch == '\n')
            out += "\\n\n";
        else if (ch < 0x20) {
            char buf[8];
            snprintf(buf, sizeof buf, "\\x%02x", ch);
            out += buf;
        } else
            out += static_cast<char>(ch);
    }
    return out.size() > 4000 ? "..." + out.substr(out.size() - 4000) : out;
}

// argv and an environment without the variables that would open a desktop window.
struct ExecArgs {
    std::vector<std::string> env;
    std::vector<char *> argv, envp;

    explicit ExecArgs(const std::string &video_driver = "")
    {
        for (char **e = environ; *e; ++e) {
            std::string entry = *e;
            std::string name = entry.substr(0, entry.find('='));
            if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "SDL_VIDEODRIVER")
                env.push_back(entry);
        }
        if (!video_driver.empty())
            env.push_back("SDL_VIDEODRIVER=" + video_driver);
        argv = {const_cast<char *>(POPULATIONSDYNAMIK_BINARY), nullptr};
        for (std::string &entry : env)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
    }
    // In the child, after fork: only async-signal-safe calls.
    [[noreturn]] void exec() const
    {
        rlimit no_core{0, 0}; // SIGQUIT would dump one
        setrlimit(RLIMIT_CORE, &no_core);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
};

struct TempFile {
    std::string path;
    explicit TempFile(const std::string &content)
    {
        std::string name = ::testing::TempDir() + "program_test_XXXXXX";
        int fd = mkstemp(name.data());
        if (fd < 0)
            return;
        size_t done = 0;
        while (done < content.size()) {
            ssize_t n = write(fd, content.data() + done, content.size() - done);
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        close(fd);
        path = name;
        if (done != content.size()) {
            unlink(path.c_str());
            path.clear();
        }
    }
    ~TempFile()
    {
        if (!path.empty())
            unlink(path.c_str());
    }
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;
};

// Waits for a child of this process, at most until deadline; kills it after that.
bool reap(pid_t pid, int &status, Clock::time_point deadline)
{
    for (;;) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return true;
        if (r < 0 && errno != EINTR)
            return false;
        if (Clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return false;
        }
        poll(nullptr, 0, 5);
    }
}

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
    ExecArgs args;
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        return r;
    pid_t pid = fork();
    if (pid == 0) {
        setsid(); // leaves this process's terminal behind
        int in = open(path, O_RDONLY);
        if (in < 0 || dup2(in, STDIN_FILENO) < 0 || dup2(out[1], STDOUT_FILENO) < 0 ||
            dup2(err[1], STDERR_FILENO) < 0)
            _exit(126);
        args.exec();
    }
    close(out[1]);
    close(err[1]);
    Clock::time_point deadline = Clock::now() + patience;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string *sink[2] = {&r.out, &r.err};
    int open_fds = 2;
    while (open_fds > 0 && Clock::now() < deadline && pid > 0) {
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
    if (pid > 0)
        r.finished = reap(pid, r.status, deadline) && open_fds == 0;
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

INSTANTIATE_TEST_SUITE_P(
    Program, RedirectedRun,
    ::testing::Values(
        // A window that would draw: without a terminal graphics can't start, the run ends quietly.
        RedirectedCase{"OneNumberPerLine", lines(drawing_run), start_screen + all_prompts, "", 0},
        RedirectedCase{"AllNumbersOnOneLine", "3.6 3.7 0.5 0.5 0.02 0.03 0.3 0.4 0 1 0 1\n",
                       start_screen + all_prompts, "", 0},
        // "0" converts, the comma stops every later read: all prompts still come.
        RedirectedCase{"DecimalComma", "0,5\n3.7\n0.5\n0.5\n0.02\n0.03\n0.3\n0.4\n0\n1\n0\n1\n",
                       start_screen + all_prompts, "", 0},
        RedirectedCase{"EmptyInput", "", start_screen + all_prompts, "", 0},
        RedirectedCase{"NumberBeyondDouble", "1e400\n3.7\n0.5\n0.5\n0.02\n0.03\n0.3\n0.4\n0\n1\n0\n1\n",
                       start_screen + prompts[0],
                       "Floating point error: Overflow.\nAbnormal program termination\n", 3}),
    [](const ::testing::TestParamInfo<RedirectedCase> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// In a pseudo-terminal. The program runs as a job-control shell would start it: in its own
// process group, in the foreground, its parent in the same session (a stand-in shell that
// reports every waitpid status through a pipe). Without such a parent the process group is
// orphaned, and the kernel drops the stop that Ctrl-Z asks for.

struct PtyOptions {
    unsigned short cols = 80, rows = 24;
    std::string stdin_file; // empty: stdin is the terminal too
    std::string video_driver; // SDL_VIDEODRIVER for the child; empty: none, the terminal draws
    // Started as `xterm -e` or `exec` would: leading its own session, its parent outside it.
    bool orphaned = false;
};

class Session {
public:
    explicit Session(const PtyOptions &o = PtyOptions())
    {
        winsize ws{};
        ws.ws_col = o.cols;
        ws.ws_row = o.rows;
        int slave = -1;
        if (openpty(&master_, &slave, nullptr, nullptr, &ws) != 0) {
            ADD_FAILURE() << "openpty: " << strerror(errno);
            return;
        }
        tcgetattr(master_, &before_);
        int report[2];
        if (pipe2(report, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe: " << strerror(errno);
            return;
        }
        ExecArgs args(o.video_driver);
        const char *input = o.stdin_file.empty() ? nullptr : o.stdin_file.c_str();
        const bool orphaned = o.orphaned;
        shell_ = fork();
        if (shell_ == 0) {
            close(master_);
            close(report[0]);
            if (!orphaned && (setsid() < 0 || ioctl(slave, TIOCSCTTY, 0) != 0))
                _exit(125);
            pid_t program = fork();
            if (program == 0) {
                if (orphaned) {
                    if (setsid() < 0 || ioctl(slave, TIOCSCTTY, 0) != 0)
                        _exit(125);
                } else {
                    setpgid(0, 0);
                    signal(SIGTTOU, SIG_IGN); // tcsetpgrp from a background group
                    tcsetpgrp(slave, getpid());
                    signal(SIGTTOU, SIG_DFL);
                }
                int in = input ? open(input, O_RDONLY) : slave;
                if (in < 0 || dup2(in, STDIN_FILENO) < 0 || dup2(slave, STDOUT_FILENO) < 0 ||
                    dup2(slave, STDERR_FILENO) < 0)
                    _exit(126);
                if (slave > STDERR_FILENO)
                    close(slave);
                if (in != slave && in > STDERR_FILENO)
                    close(in);
                args.exec();
            }
            if (!orphaned)
                setpgid(program, program);
            close(slave);
            signal(SIGPIPE, SIG_IGN);
            write(report[1], &program, sizeof program);
            for (;;) {
                int status;
                pid_t r = waitpid(program, &status, WUNTRACED | WCONTINUED);
                if (r < 0 && errno == EINTR)
                    continue;
                if (r < 0)
                    _exit(1);
                write(report[1], &status, sizeof status);
                if (WIFEXITED(status) || WIFSIGNALED(status))
                    _exit(0);
            }
        }
        close(slave);
        close(report[1]);
        report_ = report[0];
        if (shell_ < 0) {
            ADD_FAILURE() << "fork: " << strerror(errno);
            report_eof_ = master_eof_ = true;
            return;
        }
        if (!pump_until([&] { return program_ > 0; }))
            ADD_FAILURE() << "the program wasn't started";
    }

    ~Session()
    {
        if (program_ > 0 && !ended()) {
            kill(program_, SIGKILL);
            pump_until([&] { return ended(); });
        }
        int status;
        if (shell_ > 0)
            reap(shell_, status, Clock::now() + patience);
        if (report_ >= 0)
            close(report_);
        if (master_ >= 0)
            close(master_);
    }

    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // Reads the terminal and the reports until done() holds; false when the wait ran out first.
    bool pump_until(const std::function<bool()> &done)
    {
        Clock::time_point deadline = Clock::now() + patience;
        while (!done()) {
            if (master_eof_ && report_eof_)
                return false;
            Clock::time_point now = Clock::now();
            if (now >= deadline)
                return false;
            pollfd fds[2];
            int n = 0;
            if (!master_eof_)
                fds[n++] = {master_, POLLIN, 0};
            if (!report_eof_)
                fds[n++] = {report_, POLLIN, 0};
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
            if (poll(fds, static_cast<nfds_t>(n), static_cast<int>(left.count()) + 1) < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            for (int i = 0; i < n; ++i)
                if (fds[i].revents & (POLLIN | POLLHUP | POLLERR))
                    take(fds[i].fd);
        }
        return true;
    }

    void type(const std::string &keys)
    {
        size_t done = 0;
        while (done < keys.size()) {
            ssize_t n = write(master_, keys.data() + done, keys.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ADD_FAILURE() << "writing to the terminal: " << strerror(errno);
                return;
            }
            done += static_cast<size_t>(n);
        }
    }

    // Types each answer once its prompt is on the screen; `extra` goes in the last write.
    ::testing::AssertionResult answer(const std::vector<std::string> &values, const std::string &extra = "")
    {
        size_t from = 0;
        for (size_t i = 0; i < values.size(); ++i) {
            std::string prompt = prompts[i][0] == '\n' ? prompts[i].substr(1) : prompts[i];
            size_t at = std::string::npos;
            if (!pump_until([&] { return (at = out_.find(prompt, from)) != std::string::npos; }))
                return ::testing::AssertionFailure() << "no prompt \"" << prompt << "\" in\n" << printable(out_);
            from = at + prompt.size();
            type(values[i] + "\n" + (i + 1 == values.size() ? extra : ""));
        }
        return ::testing::AssertionSuccess();
    }

    // The alternate screen entered at or after `from`, and braille drawn after that.
    ::testing::AssertionResult wait_for_drawing(size_t from = 0)
    {
        if (pump_until([&] {
                size_t enter = out_.find(enter_alternate, from);
                return enter != std::string::npos && find_braille(out_, enter) != std::string::npos;
            }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no drawing in\n" << printable(out_.substr(from));
    }

    ::testing::AssertionResult wait_for_end()
    {
        if (pump_until([&] { return ended() && master_eof_; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the program didn't end; output:\n" << printable(out_);
    }

    bool ended() const
    {
        return !statuses_.empty() && (WIFEXITED(statuses_.back()) || WIFSIGNALED(statuses_.back()));
    }
    // The keyboard in single-key mode: the drawing loop is polling it.
    bool keyboard_polled() const
    {
        termios t{};
        return tcgetattr(master_, &t) == 0 && !(t.c_lflag & (ICANON | ECHO));
    }
    bool stopped() const { return !statuses_.empty() && WIFSTOPPED(statuses_.back()); }
    int status() const { return statuses_.empty() ? -1 : statuses_.back(); }
    pid_t program() const { return program_; }
    const std::string &output() const { return out_; }

    void resize(unsigned short cols, unsigned short rows)
    {
        winsize ws{};
        ws.ws_col = cols;
        ws.ws_row = rows;
        if (ioctl(master_, TIOCSWINSZ, &ws) != 0)
            ADD_FAILURE() << "TIOCSWINSZ: " << strerror(errno);
    }

    // The terminal's modes are back as they were before the program ran.
    ::testing::AssertionResult modes_as_before() const
    {
        termios now{};
        if (tcgetattr(master_, &now) != 0)
            return ::testing::AssertionFailure() << "tcgetattr: " << strerror(errno);
        if ((now.c_lflag & (ICANON | ECHO)) != (ICANON | ECHO))
            return ::testing::AssertionFailure() << "ICANON or ECHO still off, c_lflag " << std::hex << now.c_lflag;
        if (now.c_lflag != before_.c_lflag || now.c_iflag != before_.c_iflag || now.c_oflag != before_.c_oflag ||
            now.c_cflag != before_.c_cflag || memcmp(now.c_cc, before_.c_cc, sizeof now.c_cc) != 0)
            return ::testing::AssertionFailure() << "modes differ from before: c_lflag " << std::hex << now.c_lflag
                                                 << " (was " << before_.c_lflag << "), c_iflag " << now.c_iflag
                                                 << " (was " << before_.c_iflag << ")";
        return ::testing::AssertionSuccess();
    }

private:
    void take(int fd)
    {
        char buf[8192];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            return;
        if (n <= 0) { // EIO on the master: every copy of the terminal's other end is closed
            (fd == master_ ? master_eof_ : report_eof_) = true;
            return;
        }
        if (fd == master_) {
            out_.append(buf, static_cast<size_t>(n));
            return;
        }
        reports_.append(buf, static_cast<size_t>(n));
        while (reports_.size() >= sizeof(int)) {
            int value;
            memcpy(&value, reports_.data(), sizeof value);
            reports_.erase(0, sizeof value);
            if (program_ <= 0)
                program_ = value;
            else
                statuses_.push_back(value);
        }
    }

    int master_ = -1, report_ = -1;
    bool master_eof_ = false, report_eof_ = false;
    pid_t shell_ = -1, program_ = -1;
    termios before_{};
    std::string out_, reports_;
    std::vector<int> statuses_;
};

// The program ended by exit, with this status.
::testing::AssertionResult exited_with(const Session &s, int code)
{
    if (!WIFEXITED(s.status()))
        return ::testing::AssertionFailure() << "didn't exit: status " << s.status();
    if (WEXITSTATUS(s.status()) != code)
        return ::testing::AssertionFailure() << "exit status " << WEXITSTATUS(s.status()) << ", not " << code;
    return ::testing::AssertionSuccess();
}

// After the last frame: main screen, cursor shown, line wrap on, terminal modes as before.
void expect_terminal_restored(const Session &s)
{
    const std::string &out = s.output();
    size_t last_frame = rfind_braille(out);
    size_t leave = out.rfind(leave_alternate);
    ASSERT_NE(leave, std::string::npos) << "never left the alternate screen:\n" << printable(out);
    if (last_frame != std::string::npos) {
        EXPECT_GT(leave, last_frame) << "drawn after leaving the graphics screen";
    }
    EXPECT_TRUE(last_is(out, enter_alternate, leave_alternate)) << printable(out);
    EXPECT_TRUE(last_is(out, hide_cursor, show_cursor)) << printable(out);
    EXPECT_TRUE(last_is(out, no_wrap, wrap)) << printable(out);
    EXPECT_TRUE(s.modes_as_before());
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
    const std::string message = "Überlauf!";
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

struct Interruption {
    const char *name;
    const char *keys; // typed on the terminal, or else
    int sent;         // sent with kill()
    int expected;
};

void PrintTo(const Interruption &k, std::ostream *os) { *os << k.name; }

class InterruptedWhileDrawing : public ::testing::TestWithParam<Interruption> {};

TEST_P(InterruptedWhileDrawing, DiesByTheSignalWithTheTerminalRestored)
{
    const Interruption &k = GetParam();
    Session s;
    ASSERT_TRUE(s.answer(drawing_run));
    ASSERT_TRUE(s.wait_for_drawing());
    if (k.keys) {
        s.type(k.keys);
    } else {
        ASSERT_EQ(kill(s.program(), k.sent), 0);
    }
    ASSERT_TRUE(s.wait_for_end());
    ASSERT_TRUE(WIFSIGNALED(s.status())) << "status " << s.status();
    EXPECT_EQ(WTERMSIG(s.status()), k.expected);
    expect_terminal_restored(s);
}

INSTANTIATE_TEST_SUITE_P(Program, InterruptedWhileDrawing,
                         ::testing::Values(Interruption{"CtrlC", "\x03", 0, SIGINT},
                                           Interruption{"Terminate", nullptr, SIGTERM, SIGTERM},
                                           Interruption{"Hangup", nullptr, SIGHUP, SIGHUP},
                                           Interruption{"Quit", nullptr, SIGQUIT, SIGQUIT}),
                         [](const ::testing::TestParamInfo<Interruption> &info) {
                             return std::string(info.param.name);
                         });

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

    ASSERT_EQ(kill(s.program(), SIGCONT), 0);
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
    o.orphaned = true;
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
    s.resize(cols, rows);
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
    o.video_driver = "dummy";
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
