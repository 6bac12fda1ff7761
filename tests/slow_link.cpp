// A command on a terminal of its own whose keys, and the outer terminal's answers, come
// through late, as over a slow network link: what the outer terminal sends reaches the
// command DELAY_MS later; what the command writes goes out at once. The outer terminal
// is the controlling one, raw while the command runs; its size, in cells and pixels, is
// passed on. The command keeps this program's standard input. Everything delivered is
// appended to LOG, so that a test sees when the answers have reached the command.
//   slow_link DELAY_MS LOG command...
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "tests/support/terminal_child.h"

namespace {

using Clock = std::chrono::steady_clock;

bool write_all(int fd, const char *data, std::size_t size)
{
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

bool size_of(int fd, support::TerminalSize &size)
{
    winsize ws{};
    if (ioctl(fd, TIOCGWINSZ, &ws) != 0)
        return false;
    size = {ws.ws_col, ws.ws_row, ws.ws_xpixel, ws.ws_ypixel};
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4)
        return 2;
    const auto delay = std::chrono::milliseconds(std::atol(argv[1]));
    int outer = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    int log = open(argv[2], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    termios saved{};
    support::TerminalSize size;
    if (outer < 0 || log < 0 || tcgetattr(outer, &saved) != 0 || !size_of(outer, size))
        return 2;
    // Only its output goes to its terminal: it keeps our standard input.
    support::TerminalChild command(size, std::vector<std::string>(argv + 3, argv + argc), support::Environment(),
                                   {STDOUT_FILENO, STDERR_FILENO}, {}, &saved);
    if (!command.started())
        return 2;
    const int master = command.master();
    termios raw = saved;
    cfmakeraw(&raw);
    tcsetattr(outer, TCSANOW, &raw);

    std::deque<std::pair<Clock::time_point, std::string>> coming;
    for (;;) {
        // The kernel tells the command only of a size that differs.
        if (size_of(outer, size))
            command.terminal().resize(size);
        while (!coming.empty() && coming.front().first <= Clock::now()) {
            const std::string &s = coming.front().second;
            write_all(master, s.data(), s.size());
            write_all(log, s.data(), s.size());
            coming.pop_front();
        }
        pollfd p[2] = {{master, POLLIN, 0}, {outer, POLLIN, 0}};
        if (poll(p, 2, 10) < 0 && errno != EINTR)
            break;
        char buf[4096];
        if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0 && errno != EINTR && errno != EAGAIN)
                break; // the command and everything it started are gone
            if (n > 0)
                write_all(outer, buf, std::size_t(n));
        }
        if (p[1].revents & POLLIN) {
            ssize_t n = read(outer, buf, sizeof buf);
            if (n > 0)
                coming.emplace_back(Clock::now() + delay, std::string(buf, std::size_t(n)));
        }
    }
    tcsetattr(outer, TCSANOW, &saved);
    // Its terminal is closed: the command has ended or is about to.
    command.process().finish(std::chrono::seconds(30));
    int status = command.process().status();
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
