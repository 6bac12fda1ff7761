// Preloaded into the program by the reply tests: the first read from the terminal that
// ends where a reply may go on (in an ESC or a ';') leaves the program busy, as drawing
// a frame or waiting for the CPU leaves it. Its next look at the keyboard waits for the
// bytes behind and then returns only 500 ms after the look began, past every deadline
// of what the program holds. A line goes to the file LATE_READ_SHIM_LOG once the read is
// done, so that the test sends those bytes only then.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

namespace {

using ReadFn = ssize_t (*)(int, void *, size_t);
using PollFn = int (*)(pollfd *, nfds_t, int);

constexpr long busy_ms = 500, bytes_wait_ms = 30000;
enum class Late { ahead, armed, done };
Late late = Late::ahead;
int late_fd = -1;

long now_ms()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return long(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void sleep_until(long ms)
{
    for (long left = ms - now_ms(); left > 0; left = ms - now_ms()) {
        timespec ts{left / 1000, (left % 1000) * 1000000};
        nanosleep(&ts, nullptr);
    }
}

void tell_the_test()
{
    if (const char *path = std::getenv("LATE_READ_SHIM_LOG"))
        if (FILE *f = std::fopen(path, "a")) {
            std::fputs("read\n", f);
            std::fclose(f);
        }
}

} // namespace

extern "C" ssize_t read(int fd, void *buf, size_t n)
{
    static ReadFn real = reinterpret_cast<ReadFn>(dlsym(RTLD_NEXT, "read"));
    ssize_t got = real(fd, buf, n);
    if (late == Late::ahead && got > 0 && isatty(fd)) {
        char last = static_cast<const char *>(buf)[got - 1];
        if (last == '\x1b' || last == ';') {
            int saved = errno;
            late = Late::armed;
            late_fd = fd;
            tell_the_test();
            errno = saved;
        }
    }
    return got;
}

extern "C" int poll(pollfd *fds, nfds_t nfds, int timeout)
{
    static PollFn real = reinterpret_cast<PollFn>(dlsym(RTLD_NEXT, "poll"));
    if (late != Late::armed || nfds != 1 || fds[0].fd != late_fd)
        return real(fds, nfds, timeout);
    late = Late::done;
    long began = now_ms();
    real(fds, nfds, int(bytes_wait_ms));
    sleep_until(began + busy_ms);
    return real(fds, nfds, 0);
}
