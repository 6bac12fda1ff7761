#include "tests/support/pseudo_terminal.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "tests/support/child_process.h"

namespace support {

PseudoTerminal::PseudoTerminal(const TerminalSize &size)
{
    winsize ws{};
    ws.ws_col = size.cols;
    ws.ws_row = size.rows;
    ws.ws_xpixel = size.xpixel;
    ws.ws_ypixel = size.ypixel;
    if (openpty(&master_, &terminal_, nullptr, nullptr, &ws) != 0) {
        master_ = terminal_ = -1;
        return;
    }
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(terminal_, F_SETFD, FD_CLOEXEC);
}

PseudoTerminal::~PseudoTerminal()
{
    release_terminal();
    if (master_ >= 0)
        close(master_);
}

bool PseudoTerminal::take(std::initializer_list<int> fds) const
{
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

} // namespace support
