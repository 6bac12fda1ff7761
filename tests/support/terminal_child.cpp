/*
 * Starts a program on a pseudo-terminal of its own, leaving child_ unset when none could be
 * opened.
 */
#include "tests/support/terminal_child.h"

namespace support {

TerminalChild::TerminalChild(const TerminalSize &size, const std::vector<std::string> &argv, const Environment &env,
                             std::initializer_list<int> fds, const std::function<bool()> &in_child,
                             const termios *modes)
    : terminal_(size, modes)
{
    if (!terminal_.opened())
        return;
    child_.emplace(argv, env, [&] {
        // 126 tells a failed setup from the 127 of a failed exec.
        if (!terminal_.take(fds) || (in_child && !in_child()))
            _exit(126);
    });
    terminal_.release_terminal();
}

} // namespace support
