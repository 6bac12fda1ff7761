#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/pseudo_terminal.h"

namespace support {

// A command on a pseudo-terminal of its own, in the modes given or the system's: the
// terminal controls it and is each of the descriptors named; the test reads and types at
// master(). in_child, if given, arranges the rest of the child's descriptors
// (async-signal-safe calls only; false fails the start).
class TerminalChild {
public:
    TerminalChild(const TerminalSize &size, const std::vector<std::string> &argv, const Environment &env,
                  std::initializer_list<int> fds = {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO},
                  const std::function<bool()> &in_child = {}, const termios *modes = nullptr);

    bool started() const { return child_ && child_->started(); }
    pid_t pid() const { return child_ ? child_->pid() : -1; }
    int master() const { return terminal_.master(); }
    PseudoTerminal &terminal() { return terminal_; }
    ChildProcess &process() { return *child_; } // once started

private:
    PseudoTerminal terminal_;
    std::optional<ChildProcess> child_;
};

} // namespace support
