/*
 * Builds a child's environment and argument strings, forks, and tracks the child until it is
 * reaped. The strings are laid out before the fork, so that the child only has to arrange its
 * descriptors and call exec_child. Afterwards running() polls for the child's end, and wait, stop
 * and finish build on it. ended_ records that the pid has been collected, after which it is
 * neither signalled nor waited for again.
 */
#include "tests/support/child_process.h"

#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

#include "tests/support/wait.h"

extern char **environ;

namespace support {

Environment::Environment()
{
    for (char **p = environ; *p; ++p) {
        std::string entry = *p;
        size_t eq = entry.find('=');
        // Split at the first '=', so "A=b=c" gives A the value "b=c"; an entry without one is
        // dropped.
        if (eq != std::string::npos)
            vars_[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
}

Environment Environment::without_desktop()
{
    Environment env;
    env.unset("DISPLAY").unset("WAYLAND_DISPLAY").unset("SDL_VIDEODRIVER");
    return env;
}

Environment &Environment::set(const std::string &name, const std::string &value)
{
    vars_[name] = value;
    return *this;
}

Environment &Environment::unset(const std::string &name)
{
    vars_.erase(name);
    return *this;
}

Environment &Environment::unset_if(bool (*chosen)(const std::string &name))
{
    for (auto it = vars_.begin(); it != vars_.end();)
        it = chosen(it->first) ? vars_.erase(it) : std::next(it);
    return *this;
}

// rfind from position 0 can match only at the start of a name: LC_ALL goes, MY_LC_ALL stays.
Environment Environment::without_screen_choices()
{
    return without_desktop()
        .unset("TERM")
        .unset("COLORTERM")
        .unset("NO_COLOR")
        .unset("LANG")
        .unset("LANGUAGE")
        .unset("LOCPATH")
        .unset_if([](const std::string &name) { return name.rfind("LC_", 0) == 0; });
}

Environment &Environment::apply(const std::vector<std::string> &entries)
{
    for (const std::string &entry : entries) {
        size_t eq = entry.find('=');
        if (eq == std::string::npos)
            unset(entry);
        else
            set(entry.substr(0, eq), entry.substr(eq + 1));
    }
    return *this;
}

std::string Environment::get(const std::string &name) const
{
    auto it = vars_.find(name);
    return it == vars_.end() ? std::string() : it->second;
}

std::vector<std::string> Environment::entries() const
{
    std::vector<std::string> out;
    for (const auto &[name, value] : vars_)
        out.push_back(name + "=" + value);
    return out;
}

ExecStrings::ExecStrings(std::vector<std::string> strings) : strings_(std::move(strings))
{
    // strings_ must not change from here on: a short string may keep its characters inside the
    // object, so a reallocation would leave these pointers dangling.
    for (std::string &s : strings_)
        pointers_.push_back(s.data());
    pointers_.push_back(nullptr);
}

void exec_child(const ExecStrings &argv, const ExecStrings &envp)
{
    rlimit no_core{0, 0}; // SIGQUIT would dump one
    setrlimit(RLIMIT_CORE, &no_core);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Ignored signals stay ignored across exec, unlike handlers, so each is reset here; the calls
    // for SIGKILL and SIGSTOP fail without effect.
    for (int sig = 1; sig < NSIG; ++sig)
        signal(sig, SIG_DFL);
    execvpe(argv.data()[0], argv.data(), envp.data());
    _exit(127);
}

ChildProcess::ChildProcess(const std::vector<std::string> &argv, const Environment &env,
                           const std::function<void()> &in_child)
{
    ExecStrings args(argv), envp(env.entries());
    if (args.empty())
        return;
    start([&] {
        if (in_child)
            in_child();
        exec_child(args, envp);
    });
}

ChildProcess::ChildProcess(const std::function<void()> &body) { start(body); }

void ChildProcess::start(const std::function<void()> &body)
{
    pid_ = fork();
    if (pid_ == 0) {
        body();
        // Reached if body returns: keeps the child from going on in the parent's code.
        _exit(127);
    }
}

ChildProcess::~ChildProcess()
{
    if (running())
        stop(SIGKILL, std::chrono::seconds(10));
}

bool ChildProcess::running()
{
    if (pid_ <= 0 || ended_)
        return false;
    // waitpid gives 0 while the child still runs. Once it is reaped the pid may be reused, hence
    // the ended_ check above.
    if (waitpid(pid_, &status_, WNOHANG) == pid_)
        ended_ = true;
    return !ended_;
}

bool ChildProcess::wait(std::chrono::milliseconds timeout)
{
    // Without a started child running() is false too, so ended_ makes the result false at once.
    return wait_for(timeout, [&] { return !running(); }) && ended_;
}

void ChildProcess::stop(int sig, std::chrono::milliseconds timeout)
{
    if (!running())
        return;
    kill(pid_, sig);
    if (!wait(timeout)) {
        kill(pid_, SIGKILL);
        // Blocks until the kill has taken effect, so that no zombie is left and status_ is final.
        waitpid(pid_, &status_, 0);
        ended_ = true;
    }
}

bool ChildProcess::finish(std::chrono::milliseconds timeout)
{
    if (wait(timeout))
        return true;
    stop(SIGKILL, timeout);
    return false;
}

bool pass_on(int fd, int as)
{
    // dup2 onto itself would leave close-on-exec set.
    return fd == as ? fcntl(fd, F_SETFD, 0) == 0 : dup2(fd, as) == as;
}

int ChildProcess::exit_code() const { return ended_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }

} // namespace support
