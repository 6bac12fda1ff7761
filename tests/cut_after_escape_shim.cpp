// Preloaded into the program by the image screen's tests: the first image written to the
// terminal is cut right after the ESC of the ST that ends its first sequence, as a
// terminal that stops reading just there cuts it, and the terminal then takes nothing
// for a second, longer than the program waits for a frame. A real terminal cuts there
// only now and then.
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

namespace {

using WriteFn = ssize_t (*)(int, const void *, size_t);

constexpr long stall_ms = 1000;
enum class Cut { ahead, stalled, done };
Cut cut = Cut::ahead;
long stalled_until = 0;

long now_ms()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return long(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Where the ESC of the ST after the first image command in data is, or npos.
size_t escape_to_cut(std::string_view data)
{
    size_t image = std::min(data.find("\x1b_Ga="), data.find("\x1bP"));
    return image == std::string_view::npos ? image : data.find("\x1b\\", image);
}

} // namespace

extern "C" ssize_t write(int fd, const void *buf, size_t n)
{
    static WriteFn real = reinterpret_cast<WriteFn>(dlsym(RTLD_NEXT, "write"));
    // The program's screen is the one terminal it writes to without blocking.
    bool screen = isatty(fd) && (fcntl(fd, F_GETFL) & O_NONBLOCK);
    if (screen && cut == Cut::stalled) {
        if (now_ms() < stalled_until) {
            errno = EAGAIN;
            return -1;
        }
        cut = Cut::done;
    }
    if (screen && cut == Cut::ahead) {
        size_t at = escape_to_cut(std::string_view(static_cast<const char *>(buf), n));
        if (at != std::string_view::npos) {
            cut = Cut::stalled;
            stalled_until = now_ms() + stall_ms;
            return real(fd, buf, at + 1);
        }
    }
    return real(fd, buf, n);
}
