#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace support {

// The environment a child starts with: a copy of this process's, changed by name.
class Environment {
public:
    Environment();
    // This process's environment without what would open a desktop window (DISPLAY,
    // WAYLAND_DISPLAY, SDL_VIDEODRIVER): the program draws in its terminal, if any.
    static Environment without_desktop();
    // Nor what would choose a terminal type, colours or a character set: the program sees
    // only the terminal the test sets.
    static Environment without_screen_choices();

    Environment &set(const std::string &name, const std::string &value);
    Environment &unset(const std::string &name);
    Environment &unset_if(bool (*chosen)(const std::string &name));
    // Each NAME=value entry set, each bare NAME unset.
    Environment &apply(const std::vector<std::string> &entries);
    // The value, or "" when the variable isn't set.
    std::string get(const std::string &name) const;
    std::vector<std::string> entries() const; // "NAME=value" each

private:
    std::map<std::string, std::string> vars_;
};

// Strings laid out as exec takes them: a null-terminated array of pointers into them.
// Built before a fork, since the child must not allocate; never copied or moved, so
// the pointers stay valid.
class ExecStrings {
public:
    explicit ExecStrings(std::vector<std::string> strings);
    ExecStrings(const ExecStrings &) = delete;
    ExecStrings &operator=(const ExecStrings &) = delete;

    bool empty() const { return strings_.empty(); }
    char *const *data() const { return pointers_.data(); }

private:
    std::vector<std::string> strings_;
    std::vector<char *> pointers_;
};

// In a child, its last step: argv run, argv[0] looked up in PATH unless it holds a '/', no
// signal blocked, every signal's action the default, and no core file written. Exits 127
// when argv can't be run.
[[noreturn]] void exec_child(const ExecStrings &argv, const ExecStrings &envp);

// A program run as a child with the environment given, as exec_child starts it. in_child
// runs between fork and exec, to arrange the child's descriptors, session or terminal:
// async-signal-safe calls only. A child still running when the object goes is killed.
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string> &argv, const Environment &env,
                 const std::function<void()> &in_child = {});
    // A copy of this process that runs body, which ends it by exec_child or _exit: only
    // async-signal-safe calls.
    explicit ChildProcess(const std::function<void()> &body);
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // Collects the child's end if it has come.
    bool running();
    // Waits for the end; false when it didn't come in time (the child still runs).
    bool wait(std::chrono::milliseconds timeout);
    // Sends sig, waits for the end, and kills the child if it doesn't come in time.
    void stop(int sig, std::chrono::milliseconds timeout);
    // Waits for the end; false, and the child killed, when it doesn't come in time.
    bool finish(std::chrono::milliseconds timeout);

    int status() const { return status_; } // as from waitpid, once ended
    int exit_code() const;                 // -1 unless it exited

private:
    void start(const std::function<void()> &body);

    pid_t pid_ = -1;
    int status_ = 0;
    bool ended_ = false;
};

// In the child: fd as descriptor `as` as well, left open across exec.
bool pass_on(int fd, int as);

} // namespace support
