/*
 * Opens a pseudo-terminal pair and manages its two ends across a fork. The child calls take on its
 * copy, while the parent releases the terminal side and keeps the master. A descriptor of -1 marks
 * an end closed or never opened, so closing twice is harmless.
 */
#include "tests/support/pseudo_terminal.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "tests/support/child_process.h"

namespace support {

namespace {

winsize window_size(const TerminalSize &size)
{
    winsize ws{};
    ws.ws_col = size.cols;
    ws.ws_row = size.rows;
    ws.ws_xpixel = size.xpixel;
    ws.ws_ypixel = size.ypixel;
    return ws;
}

} // namespace

PseudoTerminal::PseudoTerminal(const TerminalSize &size, const termios *modes)
{
    winsize ws = window_size(size);
    if (openpty(&master_, &terminal_, nullptr, modes, &ws) != 0) {
        master_ = terminal_ = -1;
        return;
    }
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(terminal_, F_SETFD, FD_CLOEXEC);
}

PseudoTerminal::~PseudoTerminal()
{
    release_terminal();
    hang_up();
}

bool PseudoTerminal::take(std::initializer_list<int> fds) const
{
    // Only a session leader can acquire a controlling terminal, so setsid comes first; it fails in
    // a process group leader, which a freshly forked child isn't.
    if (setsid() < 0 || ioctl(terminal_, TIOCSCTTY, 0) != 0)
        return false;
    for (int fd : fds)
        if (!pass_on(terminal_, fd))
            return false;
    return true;
}

void PseudoTerminal::release_terminal()
{
    if (terminal_ >= 0)
        close(terminal_);
    terminal_ = -1;
}

bool PseudoTerminal::resize(const TerminalSize &size)
{
    winsize ws = window_size(size);
    return ioctl(master_, TIOCSWINSZ, &ws) == 0;
}

void PseudoTerminal::hang_up()
{
    if (master_ >= 0)
        close(master_);
    master_ = -1;
}

} // namespace support
