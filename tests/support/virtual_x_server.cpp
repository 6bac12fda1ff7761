/*
 * Starts Xvfb as a child process and learns over a pipe which display number it chose. The
 * constructor blocks until that number has come, the pipe ends or the time is up, and fills
 * display_ only if characters arrived, which is what started() tests. The destructor ends the
 * server.
 */
#include "tests/support/virtual_x_server.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "tests/support/child_process.h"

namespace support {

VirtualXServer::VirtualXServer(int width, int height, std::chrono::milliseconds timeout)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return;
    constexpr int display_fd = 3; // where the server writes its display number
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    int write_end = fds[1];
    server_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(display_fd), "-screen", "0", screen,
                                 "-nolisten", "tcp"},
        Environment(), [write_end] {
            int null = open("/dev/null", O_RDWR);
            if (!pass_on(write_end, display_fd) || !pass_on(null, STDIN_FILENO) || !pass_on(null, STDOUT_FILENO) ||
                !pass_on(null, STDERR_FILENO))
                _exit(126);
        });
    // With this copy closed, only the server's side holds a write end, so its exit brings end of
    // file and the loop stops before the deadline.
    close(fds[1]);
    std::string number;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (server_->started() && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        // Waits in slices of 100 ms, to look at the deadline again in between.
        if (poll(&p, 1, 100) <= 0)
            continue;
        char ch;
        // The number ends at the newline: "99\n" gives ":99".
        if (read(fds[0], &ch, 1) != 1 || ch == '\n')
            break;
        number += ch;
    }
    close(fds[0]);
    if (!number.empty())
        display_ = ":" + number;
}

VirtualXServer::~VirtualXServer()
{
    // Asked to end, the server removes its lock file and socket, freeing the display. A
    // stopped server takes that only once continued.
    if (server_) {
        if (server_->running())
            kill(server_->pid(), SIGCONT);
        server_->stop(SIGTERM, std::chrono::seconds(10));
    }
}

pid_t VirtualXServer::pid() const { return server_ ? server_->pid() : -1; }

} // namespace support
