#include "tests/terminal_session.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace pty {

std::string lines(const std::vector<std::string> &values)
{
    std::string s;
    for (const std::string &v : values)
        s += v + "\n";
    return s;
}

// Gives text as the terminal's output processing delivers it, with a carriage return before each
// newline: "a\nb" becomes "a\r\nb".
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

// Braille patterns U+2800 to U+28FF are the UTF-8 bytes E2 A0 80 to E2 A3 BF, so the mask 0xFC
// accepts A0 to A3 as second byte and 0xC0 checks for a continuation byte. A character cut off at
// the end of s isn't found until its third byte has arrived.
size_t find_braille(const std::string &s, size_t from)
{
    for (size_t i = from; i + 2 < s.size(); ++i)
        if (static_cast<unsigned char>(s[i]) == 0xE2 && (static_cast<unsigned char>(s[i + 1]) & 0xFC) == 0xA0 &&
            (static_cast<unsigned char>(s[i + 2]) & 0xC0) == 0x80)
            return i;
    return std::string::npos;
}

// Walks forward from match to match and keeps the last one; npos if there is none.
size_t rfind_braille(const std::string &s)
{
    size_t last = std::string::npos;
    for (size_t i = find_braille(s); i != std::string::npos; i = find_braille(s, i + 1))
        last = i;
    return last;
}

// Collects the targets of sequences of the form ESC [ row ; col H, in the order written. Both
// numbers must be present, so a bare ESC [ H is skipped.
std::vector<Position> cursor_positions(const std::string &s)
{
    std::vector<Position> found;
    // Reads digits from i into n and leaves i on the first other character; false if there was no
    // digit at all.
    auto number = [&](size_t &i, int &n) {
        size_t start = i;
        for (n = 0; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
            n = n * 10 + (s[i] - '0');
        return i > start;
    };
    for (size_t at = s.find("\x1b["); at != std::string::npos; at = s.find("\x1b[", at + 1)) {
        size_t i = at + 2;
        Position p{};
        // The order of the tests matters: each number moves i on, and ++i steps over the semicolon
        // before the column is read. For "\x1b[12;5H" this gives row 12, column 5.
        if (number(i, p.row) && i < s.size() && s[i] == ';' && number(++i, p.col) && i < s.size() && s[i] == 'H')
            found.push_back(p);
    }
    return found;
}

// True if the last switch in s was to "on": it must occur, and no "off" may follow it. A string
// with neither gives false.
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
    // Long output keeps its last 4000 bytes, since the end is where a failed wait got stuck.
    return out.size() > 4000 ? "..." + out.substr(out.size() - 4000) : out;
}


// Leaves path empty if the file can't be made or written completely, so an empty path tells of
// failure and the destructor then has nothing to remove.
TempFile::TempFile(const std::string &content)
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

TempFile::~TempFile()
{
    if (!path.empty())
        unlink(path.c_str());
}

std::vector<std::string> program_command(const std::vector<std::string> &command_prefix)
{
    std::vector<std::string> argv = command_prefix;
    argv.push_back(POPULATIONSDYNAMIK_BINARY);
    return argv;
}

// True only if the process ended by itself before the deadline. Otherwise it is killed and still
// waited for, so no zombie stays behind, and status then tells of that end although the result is
// false.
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
        // With no descriptors poll is just a pause of 5 ms between the checks.
        poll(nullptr, 0, 5);
    }
}

namespace {

// The stand-in shell, in the child: starts the program, reports its statuses, obeys
// the test's commands. Only async-signal-safe calls.
[[noreturn]] void stand_in_shell(const PtyOptions &o, const support::PseudoTerminal &terminal,
                                 const support::ExecStrings &argv, const support::ExecStrings &envp, int report,
                                 int commands)
{
    const int slave = terminal.terminal();
    // In these two cases the shell holds the terminal and does job control; in the others the
    // program gets a session of its own and the shell only reports.
    const bool owns_terminal = o.start == Start::foreground || o.start == Start::background;
    if (owns_terminal && !terminal.take({}))
        _exit(125);
    const char *input = o.stdin_file.empty() ? nullptr : o.stdin_file.c_str();
    const char *output = o.stdout_file.empty() ? nullptr : o.stdout_file.c_str();
    pid_t program = fork();
    if (program == 0) {
        if (o.start == Start::orphaned) {
            if (!terminal.take({}))
                _exit(125);
        } else if (o.start == Start::detached) {
            if (setsid() < 0)
                _exit(125);
        } else {
            // The shell makes the same call after the fork. Whichever process runs first, the
            // group exists before either side relies on it.
            setpgid(0, 0);
            if (o.start == Start::foreground) {
                signal(SIGTTOU, SIG_IGN); // tcsetpgrp from a background group
                tcsetpgrp(slave, getpid());
            }
        }
        int in = input ? open(input, O_RDONLY) : slave;
        int out = output ? open(output, O_WRONLY | O_CREAT | O_TRUNC, 0600) : slave;
        if (in < 0 || out < 0 || dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0 ||
            dup2(slave, STDERR_FILENO) < 0)
            _exit(126);
        // in and out may be the slave itself; closing the same number again merely fails.
        // Descriptors 0 to 2 must survive, as they are the program's own now.
        for (int fd : {slave, in, out})
            if (fd > STDERR_FILENO)
                close(fd);
        // Set last and in the child, so the limit binds the program and not the shell.
        if (o.memory_limit > 0) {
            rlimit as{rlim_t(o.memory_limit), rlim_t(o.memory_limit)};
            setrlimit(RLIMIT_AS, &as);
        }
        support::exec_child(argv, envp);
    }
    if (o.start == Start::foreground || o.start == Start::background)
        setpgid(program, program);
    // As a shell: it outlives the terminal's hang-up, and takes the terminal from the background.
    signal(SIGHUP, SIG_IGN);
    signal(SIGTTOU, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);
    // A copy kept here would hold the terminal open after the program has gone, and the master
    // would never report its end.
    if (!owns_terminal)
        close(slave);
    // The pid must be the first value in the pipe: take() reads the first int as the pid and all
    // later ones as statuses.
    if (write(report, &program, sizeof program) != sizeof program)
        _exit(1);
    for (;;) {
        pollfd p{commands, POLLIN, 0};
        // The timeout of 2 ms also sets how often the program's state is looked at below, as
        // waitpid doesn't block.
        if (poll(&p, 1, 2) > 0 && (p.revents & POLLIN)) {
            char c = 0;
            if (read(commands, &c, 1) == 1 && owns_terminal) {
                if (c == 'f') {
                    // The terminal is handed over before the group continues; the other way round,
                    // the program could touch the terminal while still in the background and be
                    // stopped again.
                    tcsetpgrp(slave, program);
                    kill(-program, SIGCONT);
                } else if (c == 'k') {
                    // A stopped process acts on SIGTERM only once it runs again, hence the SIGCONT
                    // after it.
                    kill(-program, SIGTERM);
                    kill(-program, SIGCONT);
                } else if (c == 't') {
                    // The shell takes the terminal first, so the program handles SIGTERM as a
                    // background process. Only the program itself is signalled, not its group.
                    tcsetpgrp(slave, getpgrp());
                    kill(program, SIGTERM);
                }
            }
        }
        int status;
        // Stops and continuations are reported too, not just the end, so a test can follow the job
        // through suspension.
        pid_t r = waitpid(program, &status, WNOHANG | WUNTRACED | WCONTINUED);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            _exit(1);
        if (r == 0)
            continue;
        // Done before the status is written: when a test learns of the stop, the terminal already
        // belongs to the shell again.
        if (WIFSTOPPED(status) && owns_terminal)
            tcsetpgrp(slave, getpgrp());
        if (write(report, &status, sizeof status) != sizeof status)
            _exit(1);
        // Only an end finishes the shell; after a stop or a continuation the loop goes on. The
        // final status is in the pipe before the terminal closes.
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            if (owns_terminal)
                close(slave);
            _exit(0);
        }
    }
}

} // namespace

Session::Session(const PtyOptions &o) : terminal_(o.size)
{
    if (!terminal_.opened()) {
        ADD_FAILURE() << "openpty: " << strerror(errno);
        return;
    }
    // Taken before the program can change anything, as the reference for modes_as_before().
    tcgetattr(terminal_.master(), &before_);
    int report[2], commands[2];
    // Close-on-exec keeps the pipe ends out of the program, which would otherwise hold the report
    // pipe open beyond the shell's end.
    if (pipe2(report, O_CLOEXEC) != 0 || pipe2(commands, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << strerror(errno);
        return;
    }
    std::vector<std::string> command = program_command(o.command_prefix);
    command.insert(command.end(), o.arguments.begin(), o.arguments.end());
    // Built before the fork, because the child may not allocate memory.
    support::ExecStrings argv(command), envp(support::Environment::without_screen_choices().apply(o.env).entries());
    shell_.emplace([&] {
        // The child drops the test's ends. With a copy of the master left here, closing it in the
        // test would not hang up the terminal.
        close(terminal_.master());
        close(report[0]);
        close(commands[1]);
        stand_in_shell(o, terminal_, argv, envp, report[1], commands[0]);
    });
    terminal_.release_terminal();
    // Without closing this end the test would never see end of file on the report pipe.
    close(report[1]);
    close(commands[0]);
    report_ = report[0];
    commands_ = commands[1];
    if (!shell_->started()) {
        ADD_FAILURE() << "fork: " << strerror(errno);
        // Nothing will ever arrive, so later waits fail at once instead of running into their time
        // limit.
        report_eof_ = master_eof_ = true;
        return;
    }
    // program_ is set by take() when the first report comes in.
    if (!pump_until([&] { return program_ > 0; }))
        ADD_FAILURE() << "the program wasn't started";
}

// Kills a program that is still running and pumps until its end is reported, then lets the shell
// finish. The pipes are closed last, since the shell still writes to one of them.
Session::~Session()
{
    if (program_ > 0 && !ended()) {
        kill(-program_, SIGKILL);
        kill(program_, SIGKILL);
        pump_until([&] { return ended(); });
    }
    if (shell_ && shell_->started())
        shell_->finish(patience);
    for (int fd : {report_, commands_})
        if (fd >= 0)
            close(fd);
}

// Reads whatever arrives until done() holds; false on timeout, on a poll error, or when no source
// is left to read. done() is tested before the clock, so a condition already met succeeds whatever
// the limit.
bool Session::pump_until(const std::function<bool()> &done, Clock::duration limit)
{
    Clock::time_point deadline = Clock::now() + limit;
    while (!done()) {
        // With reading_ off the master isn't polled, so output piles up in the terminal while
        // statuses still come in.
        bool master = !master_eof_ && reading_;
        if (!master && report_eof_)
            return false;
        Clock::time_point now = Clock::now();
        if (now >= deadline)
            return false;
        pollfd fds[2];
        int n = 0;
        if (master)
            fds[n++] = {terminal_.master(), POLLIN, 0};
        if (!report_eof_)
            fds[n++] = {report_, POLLIN, 0};
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        // The cast cuts off fractions: with 0.4 ms left it gives 0, and the added 1 keeps the loop
        // from spinning until the deadline.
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

void Session::type(const std::string &keys)
{
    size_t done = 0;
    while (done < keys.size()) {
        ssize_t n = write(terminal_.master(), keys.data() + done, keys.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ADD_FAILURE() << "writing to the terminal: " << strerror(errno);
            return;
        }
        done += static_cast<size_t>(n);
    }
}

::testing::AssertionResult Session::answer(const std::vector<std::string> &values, const std::string &extra,
                                           const std::vector<std::string> &shown)
{
    // shown must have at least as many entries as values. Each search starts behind the prompt
    // found before, so an earlier prompt with the same text can't match again.
    size_t from = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        std::string prompt = shown[i][0] == '\n' ? shown[i].substr(1) : shown[i];
        size_t at = std::string::npos;
        if (!pump_until([&] { return (at = out_.find(prompt, from)) != std::string::npos; }))
            return ::testing::AssertionFailure() << "no prompt \"" << prompt << "\" in\n" << printable(out_);
        from = at + prompt.size();
        // extra goes out in the same call as the last answer, so those keys are typed ahead,
        // before the program has reacted to it.
        type(values[i] + "\n" + (i + 1 == values.size() ? extra : ""));
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult Session::wait_for_drawing(size_t from)
{
    // Braille counts only after the switch to the alternate screen, and only from offset "from"
    // on, so a test can wait for a second drawing by passing the output size so far.
    if (pump_until([&] {
            size_t enter = out_.find(enter_alternate, from);
            return enter != std::string::npos && find_braille(out_, enter) != std::string::npos;
        }))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no drawing in\n" << printable(out_.substr(from));
}

::testing::AssertionResult Session::wait_for_end()
{
    // The status alone isn't enough: output may still be waiting in the terminal. It is drained to
    // its end unless reading is switched off.
    if (pump_until([&] { return ended() && (master_eof_ || !reading_); }))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the program didn't end; output:\n" << printable(out_);
}

void Session::command(char c)
{
    if (write(commands_, &c, 1) != 1)
        ADD_FAILURE() << "the stand-in shell took no command: " << strerror(errno);
}

void Session::foreground() { command('f'); }
void Session::kill_job() { command('k'); }
void Session::take_terminal_and_terminate() { command('t'); }

// Stuffs the terminal's output side until it takes no more, so that a program writing to it meets
// a full terminal. O_NOCTTY keeps it from becoming the test's controlling terminal, and O_NONBLOCK
// makes a full buffer refuse the write instead of blocking the test.
void Session::fill_output(char filler)
{
    int fd = open(ptsname(terminal_.master()), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        ADD_FAILURE() << "opening the terminal: " << strerror(errno);
        return;
    }
    const std::string chunk(4096, filler);
    // The kernel moves some on towards the other end after the first refusal: again
    // until the terminal has had no room for a while.
    for (int refused = 0; refused < 5;) {
        if (write(fd, chunk.data(), chunk.size()) > 0) {
            refused = 0;
            continue;
        }
        pollfd p{fd, POLLOUT, 0};
        // Five timeouts without a successful write between them, about 100 ms, count as full.
        if (poll(&p, 1, 20) == 0)
            ++refused;
    }
    close(fd);
}

void Session::hang_up()
{
    terminal_.hang_up();
    // Keeps pump_until from polling the master from now on; the shell's reports are still read.
    master_eof_ = true;
}

void Session::resize(const support::TerminalSize &size)
{
    if (!terminal_.resize(size))
        ADD_FAILURE() << "TIOCSWINSZ: " << strerror(errno);
}

// Looks at the latest status only; a stop or a continuation is not an end.
bool Session::ended() const
{
    return !statuses_.empty() && (WIFEXITED(statuses_.back()) || WIFSIGNALED(statuses_.back()));
}

bool Session::stopped() const { return !statuses_.empty() && WIFSTOPPED(statuses_.back()); }
// Before the first report this is -1, which counts neither as an exit nor as death by a signal, so
// exited_with() and killed_by() both fail on it.
int Session::status() const { return statuses_.empty() ? -1 : statuses_.back(); }

// Tells that the program has switched to reading single keys: both line mode and echo are off. The
// master shows the modes of the terminal's other end.
bool Session::keyboard_polled() const
{
    termios t{};
    return tcgetattr(terminal_.master(), &t) == 0 && !(t.c_lflag & (ICANON | ECHO));
}

::testing::AssertionResult Session::modes_as_before() const
{
    termios now = modes();
    // Checked separately so that the usual failure, a terminal left in key mode, gets a message of
    // its own.
    if ((now.c_lflag & (ICANON | ECHO)) != (ICANON | ECHO))
        return ::testing::AssertionFailure() << "ICANON or ECHO still off, c_lflag " << std::hex << now.c_lflag;
    return modes_are(before_);
}

termios Session::modes() const
{
    termios now{};
    if (tcgetattr(terminal_.master(), &now) != 0)
        ADD_FAILURE() << "tcgetattr: " << strerror(errno);
    return now;
}

void Session::set_modes(const termios &t)
{
    if (tcsetattr(terminal_.master(), TCSANOW, &t) != 0)
        ADD_FAILURE() << "tcsetattr: " << strerror(errno);
}

::testing::AssertionResult Session::modes_are(const termios &t) const
{
    termios now = modes();
    // Compares the four flag words and the control characters; line speeds are not looked at.
    if (now.c_lflag != t.c_lflag || now.c_iflag != t.c_iflag || now.c_oflag != t.c_oflag ||
        now.c_cflag != t.c_cflag || memcmp(now.c_cc, t.c_cc, sizeof now.c_cc) != 0)
        return ::testing::AssertionFailure() << "modes differ: c_lflag " << std::hex << now.c_lflag << " (not "
                                             << t.c_lflag << "), c_iflag " << now.c_iflag << " (not " << t.c_iflag
                                             << ")";
    return ::testing::AssertionSuccess();
}

// Returns the input the program left unread, which a shell would get as typed text. Reading it
// consumes it.
std::string Session::left_for_the_shell() const
{
    std::string left;
    int fd = open(ptsname(terminal_.master()), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios cooked{};
    if (fd < 0 || tcgetattr(fd, &cooked) != 0) {
        ADD_FAILURE() << "opening the terminal: " << strerror(errno);
        if (fd >= 0)
            close(fd);
        return left;
    }
    // Without lines, so that a reply with no newline shows too.
    termios single = cooked;
    single.c_lflag &= ~(ICANON | ECHO);
    // With both at 0 a read returns 0 at once when nothing is waiting, which ends the loop below.
    single.c_cc[VMIN] = 0;
    single.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &single);
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
        left.append(buf, size_t(n));
    // The modes found on opening are put back, so a later check of the modes isn't disturbed.
    tcsetattr(fd, TCSANOW, &cooked);
    close(fd);
    return left;
}

::testing::AssertionResult Session::nothing_left()
{
    // The shell must have ended first, or it would be counted itself. Its pid still serves as
    // session id for processes it left behind.
    pid_t shell = shell_ ? shell_->pid() : -1;
    if (shell > 0 && !shell_->finish(patience))
        return ::testing::AssertionFailure() << "the stand-in shell didn't end";
    // Every process of the run is in the shell's session, or in the program's own.
    std::vector<pid_t> left;
    if (DIR *d = opendir("/proc")) {
        while (dirent *e = readdir(d)) {
            // Names in /proc that aren't process numbers give 0 and are skipped.
            pid_t pid = atoi(e->d_name);
            if (pid <= 0)
                continue;
            // Gives -1 if the process has ended since the directory was read; the test for sid > 0
            // drops it, and also keeps the -1 of a missing shell from matching.
            pid_t sid = getsid(pid);
            if (sid > 0 && (sid == program_ || sid == shell))
                left.push_back(pid);
        }
        closedir(d);
    }
    if (left.empty())
        return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure() << "still running:";
    for (pid_t pid : left)
        failure << ' ' << pid;
    return failure;
}

// Does a single read from a descriptor that poll reported. Terminal bytes are appended to out_;
// bytes from the pipe are cut into ints.
void Session::take(int fd)
{
    char buf[8192];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (n <= 0) { // EIO on the master: every copy of the terminal's other end is closed
        (fd == terminal_.master() ? master_eof_ : report_eof_) = true;
        return;
    }
    if (fd == terminal_.master()) {
        out_.append(buf, static_cast<size_t>(n));
        return;
    }
    // A read may end inside a value, so the rest waits for the next one: of 6 bytes, 4 make an int
    // and 2 stay.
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

::testing::AssertionResult exited_with(const Session &s, int code)
{
    // The kind of end is checked first, because the exit code has no meaning for a program that
    // was stopped or killed.
    if (!WIFEXITED(s.status()))
        return ::testing::AssertionFailure() << "didn't exit: status " << s.status();
    if (WEXITSTATUS(s.status()) != code)
        return ::testing::AssertionFailure() << "exit status " << WEXITSTATUS(s.status()) << ", not " << code;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult killed_by(const Session &s, int sig)
{
    if (!WIFSIGNALED(s.status()))
        return ::testing::AssertionFailure() << "not ended by a signal: status " << s.status();
    if (WTERMSIG(s.status()) != sig)
        return ::testing::AssertionFailure() << "ended by " << strsignal(WTERMSIG(s.status())) << ", not by "
                                             << strsignal(sig);
    return ::testing::AssertionSuccess();
}

// Checks that the last switch of each pair, screen, cursor and line wrap, was the one back to
// normal, and that the modes match those from before the start. Call it after wait_for_end(), when
// all output is in.
void expect_terminal_restored(const Session &s)
{
    const std::string &out = s.output();
    size_t last_frame = rfind_braille(out);
    size_t leave = out.rfind(leave_alternate);
    ASSERT_NE(leave, std::string::npos) << "never left the alternate screen:\n" << printable(out);
    // Output without braille, as in a character set that lacks it, has no last frame to compare
    // with.
    if (last_frame != std::string::npos) {
        EXPECT_GT(leave, last_frame) << "drawn after leaving the graphics screen";
    }
    EXPECT_TRUE(last_is(out, enter_alternate, leave_alternate)) << printable(out);
    EXPECT_TRUE(last_is(out, hide_cursor, show_cursor)) << printable(out);
    EXPECT_TRUE(last_is(out, no_wrap, wrap)) << printable(out);
    EXPECT_TRUE(s.modes_as_before());
}

} // namespace pty
