#include "platform/linux/terminal/device.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

constexpr int not_looked_up = -2;
int tty_fd = not_looked_up; // the controlling terminal, opened when needed
int keyboard_fd = not_looked_up;
int screen_fd = not_looked_up; // shared with the shell: never made non-blocking
int screen_out = -1;           // the same terminal opened anew, non-blocking, for writes
constexpr long foreground_poll_ms = 100;
// Where no descriptor of its own could be opened: the most written at once on the
// shared one after it reported room.
constexpr size_t shared_chunk = 64;

int controlling_terminal()
{
    if (tty_fd == not_looked_up)
        tty_fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    return tty_fd;
}

// A new open file description of the terminal on fd, so that its flags are the program's alone.
int reopen(int fd, int flags)
{
    char path[64];
    if (ttyname_r(fd, path, sizeof path) != 0)
        return -1;
    return open(path, flags | O_NOCTTY | O_CLOEXEC);
}

// What the kernel says of a process in /proc/<pid>/stat: its parent and its controlling
// terminal's device number (0 for none).
struct ProcessStat {
    pid_t parent = -1;
    unsigned terminal = 0;
};

bool process_stat(pid_t pid, ProcessStat &st)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    FILE *f = fopen(path, "re");
    if (!f)
        return false;
    char buf[512];
    size_t n = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    buf[n] = 0;
    const char *after_name = strrchr(buf, ')'); // the name may hold spaces and parentheses
    int parent = -1;
    unsigned terminal = 0;
    if (!after_name || sscanf(after_name + 1, " %*c %d %*d %*d %u", &parent, &terminal) != 2)
        return false;
    st.parent = parent;
    st.terminal = terminal;
    return true;
}

pid_t parent_of(pid_t pid)
{
    ProcessStat st;
    return process_stat(pid, st) ? st.parent : -1;
}

// The kernel's rule: a process group is orphaned when no member has a parent in another
// group of the same session. Followed along the chain of parents inside the group
// (timeout, a wrapper script), which is how shells start their jobs.
bool orphaned()
{
    pid_t group = getpgrp(), session = getsid(0);
    pid_t p = getppid();
    for (int depth = 0; depth < 64 && p > 0; ++depth) {
        pid_t g = getpgid(p);
        if (g < 0)
            return true;
        if (g != group)
            return getsid(p) != session;
        p = parent_of(p);
    }
    return true;
}

// Writes from data on, moving it past what went out, until all did or wait_ms passed.
Written write_within(int fd, bool own, const char *&data, size_t size, long wait_ms) noexcept
{
    long deadline = device_now_ms() + wait_ms;
    while (size > 0) {
        long left = deadline - device_now_ms();
        if (!own) {
            pollfd p{fd, POLLOUT, 0};
            int n = left > 0 ? poll(&p, 1, int(left)) : 0;
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return Written::cut;
            if (p.revents & (POLLHUP | POLLERR))
                return Written::gone;
        }
        ssize_t n = write(fd, data, own ? size : std::min(size, shared_chunk));
        if (n > 0) {
            data += n;
            size -= static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN && left > 0) {
            pollfd p{fd, POLLOUT, 0};
            poll(&p, 1, int(left));
        } else {
            return n < 0 && errno == EIO ? Written::gone : Written::cut;
        }
    }
    return Written::all;
}

} // namespace

int device_keyboard_fd()
{
    if (keyboard_fd == not_looked_up) {
        if (isatty(STDIN_FILENO))
            keyboard_fd = STDIN_FILENO;
        else if (controlling_terminal() >= 0)
            keyboard_fd = tty_fd;
        else if (isatty(STDOUT_FILENO))
            keyboard_fd = reopen(STDOUT_FILENO, O_RDWR);
        else
            keyboard_fd = -1;
    }
    return keyboard_fd;
}

int device_screen_fd()
{
    if (screen_fd == not_looked_up) {
        screen_fd = isatty(STDOUT_FILENO) ? STDOUT_FILENO : device_keyboard_fd();
        if (screen_fd >= 0)
            screen_out = reopen(screen_fd, O_WRONLY | O_NONBLOCK);
    }
    return screen_fd;
}

void device_drop_keyboard() { keyboard_fd = -1; }

dev_t device_number(int fd)
{
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return 0;
    if (st.st_rdev != makedev(5, 0))
        return st.st_rdev;
    ProcessStat self;
    return process_stat(getpid(), self) ? dev_t(self.terminal) : 0;
}

bool device_addresses_cursor()
{
    const char *term = std::getenv("TERM");
    return term && *term && std::strcmp(term, "dumb") != 0;
}

Foreground device_foreground(int fd) noexcept
{
    if (fd < 0)
        return Foreground::gone;
    int saved_errno = errno;
    pid_t fg = tcgetpgrp(fd);
    Foreground f = fg >= 0         ? (fg == getpgrp() ? Foreground::ours : Foreground::another_job)
                   : errno == ENOTTY ? Foreground::ours
                                     : Foreground::gone;
    errno = saved_errno;
    return f;
}

bool device_ours(int fd) noexcept { return device_foreground(fd) == Foreground::ours; }

bool device_wait_foreground(int fd)
{
    for (;;) {
        Foreground f = device_foreground(fd);
        if (f != Foreground::another_job)
            return f == Foreground::ours;
        if (orphaned())
            return false;
        raise(SIGTTOU); // stops the run until fg or bg; nothing where it is ignored
        if (!device_ours(fd))
            device_sleep_ms(foreground_poll_ms);
    }
}

Written device_write(const char *data, size_t size, long wait_ms, size_t *sent) noexcept
{
    bool own = screen_out >= 0;
    int fd = own ? screen_out : screen_fd;
    const char *at = data;
    Written w = fd < 0 ? Written::gone : write_within(fd, own, at, size, wait_ms);
    if (sent)
        *sent = size_t(at - data);
    return w;
}

long device_now_ms() noexcept
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return long(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void device_sleep_ms(long ms) noexcept
{
    timespec ts{ms / 1000, (ms % 1000) * 1000000};
    nanosleep(&ts, nullptr);
}
