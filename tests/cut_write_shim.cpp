// Preloaded into the program by the image screen's tests: one write to the terminal is
// cut at a chosen place, as a terminal that stops reading just there cuts it, and the
// terminal then stalls. A real terminal cuts there only now and then.
//
// CUT_WRITE_AT names what is cut, CUT_WRITE_KEEP how many of its bytes still go out and
// CUT_WRITE_NTH which time it is written (from 1). Without the first and the last, the
// first image is cut CUT_WRITE_KEEP bytes into the ST that ends its first sequence (1:
// right after its ESC). CUT_WRITE_STALL says how
// long the terminal then takes nothing:
//   second (the default): a second, longer than the program waits for a frame;
//   write: nothing more of the write it cut, the next one whole (at most a second on);
//   modes: until the program sets the terminal's modes (puts them back at the end);
//   "modes N": until it has set them N times.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <termios.h>
#include <unistd.h>

namespace {

using WriteFn = ssize_t (*)(int, const void *, size_t);
using SetModesFn = int (*)(int, int, const termios *);

constexpr long stall_ms = 1000;
enum class Cut { ahead, stalled, done };
enum class Stall { second, write, modes };

struct Settings {
    std::string at;
    size_t keep = 1, nth = 1;
    Stall stall = Stall::second;
    unsigned long modes = 1; // how often they are set before a modes stall ends
};

Cut cut = Cut::ahead;
long stalled_until = 0;
const char *rest = nullptr; // of the write that was cut
size_t seen = 0;            // of what is cut, in what went out before

long now_ms()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return long(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

const Settings &settings()
{
    static const Settings s = [] {
        Settings s;
        if (const char *at = getenv("CUT_WRITE_AT"))
            s.at = at;
        if (const char *keep = getenv("CUT_WRITE_KEEP"))
            s.keep = strtoul(keep, nullptr, 10);
        if (const char *nth = getenv("CUT_WRITE_NTH"))
            s.nth = strtoul(nth, nullptr, 10);
        const char *stall = getenv("CUT_WRITE_STALL");
        s.stall = !stall || strcmp(stall, "second") == 0 ? Stall::second
                  : strcmp(stall, "write") == 0          ? Stall::write
                                                         : Stall::modes;
        if (s.stall == Stall::modes && strlen(stall) > 5)
            s.modes = strtoul(stall + 5, nullptr, 10);
        return s;
    }();
    return s;
}

// Where the ESC of the ST after the first image command in data is, or npos.
size_t escape_to_cut(std::string_view data)
{
    size_t image = std::min(data.find("\x1b_Ga="), data.find("\x1bP"));
    return image == std::string_view::npos ? image : data.find("\x1b\\", image);
}

// Where the write is cut, or npos where it goes out whole.
size_t cut_at(std::string_view data)
{
    const Settings &s = settings();
    if (s.at.empty()) {
        size_t escape = escape_to_cut(data);
        return escape == std::string_view::npos ? escape : escape + s.keep - 1;
    }
    for (size_t at = data.find(s.at), n = seen + 1; at != std::string_view::npos; at = data.find(s.at, at + 1), ++n)
        if (n == s.nth)
            return at + s.keep - 1;
    return std::string_view::npos;
}

// How often what is cut is wholly in the bytes that went out.
size_t count_in(std::string_view sent)
{
    const std::string &at = settings().at;
    size_t n = 0;
    for (size_t i = at.empty() ? sent.npos : sent.find(at); i != sent.npos; i = sent.find(at, i + 1))
        ++n;
    return n;
}

bool still_stalled(const void *buf)
{
    switch (settings().stall) {
    case Stall::second:
        return now_ms() < stalled_until;
    case Stall::write:
        return buf == rest && now_ms() < stalled_until;
    case Stall::modes:
        return true;
    }
    return false;
}

} // namespace

extern "C" ssize_t write(int fd, const void *buf, size_t n)
{
    static WriteFn real = reinterpret_cast<WriteFn>(dlsym(RTLD_NEXT, "write"));
    // The program's screen is the one terminal it writes to without blocking.
    bool screen = isatty(fd) && (fcntl(fd, F_GETFL) & O_NONBLOCK);
    if (screen && cut == Cut::stalled) {
        if (still_stalled(buf)) {
            errno = EAGAIN;
            return -1;
        }
        cut = Cut::done;
    }
    if (screen && cut == Cut::ahead) {
        std::string_view data(static_cast<const char *>(buf), n);
        size_t at = cut_at(data);
        if (at != std::string_view::npos) {
            cut = Cut::stalled;
            stalled_until = now_ms() + stall_ms;
            rest = data.data() + at + 1;
            return real(fd, buf, at + 1);
        }
        ssize_t sent = real(fd, buf, n);
        if (sent > 0)
            seen += count_in(data.substr(0, size_t(sent)));
        return sent;
    }
    return real(fd, buf, n);
}

extern "C" int tcsetattr(int fd, int when, const termios *modes)
{
    static SetModesFn real = reinterpret_cast<SetModesFn>(dlsym(RTLD_NEXT, "tcsetattr"));
    static unsigned long set = 0;
    if (cut == Cut::stalled && settings().stall == Stall::modes && ++set == settings().modes)
        cut = Cut::done;
    return real(fd, when, modes);
}
