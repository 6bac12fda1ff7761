/*
 * Switches the terminal to single-key input and to the alternate screen, and undoes both at exit,
 * on a stop and on the ending signals handled here. The public calls set the wanted and applied
 * flags; put_back undoes what is applied, and reapply restores what is wanted after a resume. Both
 * run inside signal handlers, so they touch only these flags, the descriptors and the stored
 * modes. Handlers are installed before the first change to the terminal, and frames go out with
 * the job-control and ending signals held.
 */
#include "platform/terminal/terminal.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr char enter_graphics[] = "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[0m\x1b[2J";
constexpr char leave_graphics[] = "\x1b[0m\x1b[?1049l\x1b[?7h\x1b[?25h";
constexpr char blank_and_home[] = "\x1b[H\x1b[2J";

// Differs from the -1 of a failed open, so a missing terminal is remembered and not looked for
// again at each call.
constexpr int not_looked_up = -2;
int tty_fd = not_looked_up;      // the controlling terminal, opened when needed
int keyboard_fd = not_looked_up;
int screen_fd = not_looked_up;

// What the program wants, and what is in force right now; a signal handler may undo
// the second and put it back (Ctrl-Z, fg) without touching the first.
termios saved_modes{};
termios raw_modes{};
bool saved_ok = false;
volatile sig_atomic_t raw_wanted = 0, raw_applied = 0;
volatile sig_atomic_t graphics_wanted = 0, graphics_applied = 0;
volatile sig_atomic_t redraw = 0;

constexpr int restored_on_exit[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE,
                                    SIGSEGV, SIGBUS, SIGILL, SIGABRT};
// SIGCONT is here because its handler writes enter_graphics, which would otherwise land in the
// middle of a frame.
constexpr int held_during_frames[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT};

int controlling_terminal()
{
    if (tty_fd == not_looked_up)
        tty_fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    return tty_fd;
}

// Carries on after a partial write: if 4 of 10 bytes go out, the loop sends the other 6. A full
// non-blocking descriptor is polled for up to 100 ms at a time; other errors drop the rest, and a
// negative fd writes nothing.
void write_fd(int fd, const char *data, size_t size) noexcept
{
    while (size > 0 && fd >= 0) {
        ssize_t n = write(fd, data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            poll(&p, 1, 100);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return;
        }
    }
}

// N counts the string's closing zero byte, which must not reach the terminal.
template <size_t N> void write_seq(int fd, const char (&s)[N]) noexcept { write_fd(fd, s, N - 1); }

// Async-signal-safe: only write and tcsetattr.
void put_back() noexcept
{
    // A handler can interrupt code that has yet to read errno from its own failed call.
    int saved_errno = errno;
    if (graphics_applied) {
        // Cleared before the write, so a handler interrupting it doesn't send the sequence a
        // second time.
        graphics_applied = 0;
        write_seq(screen_fd, leave_graphics);
    }
    if (raw_applied) {
        raw_applied = 0;
        tcsetattr(keyboard_fd, TCSANOW, &saved_modes);
    }
    errno = saved_errno;
}

void reapply() noexcept
{
    int saved_errno = errno;
    if (raw_wanted) {
        // Raised before the change: in the other order, a fatal signal between the two would leave
        // raw modes in force.
        raw_applied = 1;
        tcsetattr(keyboard_fd, TCSANOW, &raw_modes);
    }
    if (graphics_wanted) {
        graphics_applied = 1;
        write_seq(screen_fd, enter_graphics);
        redraw = 1;
    }
    errno = saved_errno;
}

void on_fatal(int sig)
{
    put_back();
    raise(sig); // the handler was reset: the signal now has its default effect
}

void on_stop(int)
{
    put_back();
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    struct sigaction ours {};
    sigaction(SIGTSTP, &dfl, &ours);
    // SIGTSTP is blocked while its own handler runs, so this one stays pending until the unblock
    // below.
    raise(SIGTSTP);
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &tstp, nullptr); // stops here until fg
    sigaction(SIGTSTP, &ours, nullptr);
    // The kernel drops the stop of an orphaned process group (xterm -e, exec): no SIGCONT
    // follows, so the terminal must be set up again here.
    if (!raw_applied && !graphics_applied)
        reapply();
}

void on_continue(int) { reapply(); }

void install(int sig, void (*handler)(int), int flags)
{
    struct sigaction old {};
    sigaction(sig, nullptr, &old);
    if (old.sa_handler == SIG_IGN)
        return; // started with it ignored (nohup, background): keep it so
    struct sigaction sa {};
    sa.sa_handler = handler;
    sa.sa_flags = flags;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

void install_handlers_once()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    // SA_NODEFER leaves the signal unblocked in its handler, so the raise in on_fatal takes effect
    // at once.
    for (int sig : restored_on_exit)
        install(sig, on_fatal, SA_RESETHAND | SA_NODEFER);
    install(SIGTSTP, on_stop, SA_RESTART);
    install(SIGCONT, on_continue, SA_RESTART);
    atexit([] { put_back(); });
}

} // namespace

int terminal_keyboard()
{
    if (keyboard_fd == not_looked_up)
        keyboard_fd = isatty(STDIN_FILENO) ? STDIN_FILENO : controlling_terminal();
    return keyboard_fd;
}

int terminal_screen()
{
    if (screen_fd == not_looked_up)
        screen_fd = isatty(STDOUT_FILENO) ? STDOUT_FILENO : controlling_terminal();
    return screen_fd;
}

bool terminal_size(int &cols, int &rows)
{
    winsize ws{};
    if (terminal_screen() < 0 || ioctl(screen_fd, TIOCGWINSZ, &ws) != 0)
        return false;
    // A terminal that was never told its size gives 0 x 0 here, still with true.
    cols = ws.ws_col;
    rows = ws.ws_row;
    return true;
}

void terminal_raw()
{
    int fd = terminal_keyboard();
    if (fd < 0 || raw_wanted)
        return;
    // Read only once, before the first switch, so that raw modes are never saved as the ones to
    // return to.
    if (!saved_ok) {
        if (tcgetattr(fd, &saved_modes) != 0)
            return;
        saved_ok = true;
    }
    install_handlers_once();
    raw_modes = saved_modes;
    // ISIG stays as it was, which is what keeps Ctrl-C and Ctrl-Z signals.
    raw_modes.c_lflag &= ~(ICANON | ECHO | IEXTEN);
    raw_modes.c_iflag &= ~IXON; // Ctrl-S is a key, not a stop that would stall the frames
    raw_modes.c_cc[VMIN] = 1;
    raw_modes.c_cc[VTIME] = 0;
    raw_wanted = 1;
    raw_applied = 1;
    tcsetattr(fd, TCSANOW, &raw_modes); // TCSANOW: type-ahead stays
}

void terminal_cooked()
{
    // Lowered first: a SIGCONT arriving after this no longer brings raw modes back.
    raw_wanted = 0;
    if (raw_applied) {
        raw_applied = 0;
        tcsetattr(keyboard_fd, TCSANOW, &saved_modes);
    }
}

void terminal_enter_graphics()
{
    int fd = terminal_screen();
    if (fd < 0)
        return;
    install_handlers_once();
    graphics_wanted = 1;
    graphics_applied = 1;
    write_seq(fd, enter_graphics);
}

void terminal_text_mode()
{
    terminal_cooked();
    graphics_wanted = 0;
    if (graphics_applied) {
        graphics_applied = 0;
        write_seq(screen_fd, leave_graphics);
    }
    if (terminal_screen() >= 0)
        write_seq(screen_fd, blank_and_home);
}

void terminal_write(const char *data, size_t size)
{
    sigset_t held, old;
    sigemptyset(&held);
    for (int sig : held_during_frames)
        sigaddset(&held, sig);
    pthread_sigmask(SIG_BLOCK, &held, &old);
    // Tested with the signals held, so a stop can't leave the alternate screen between the test
    // and the write. Outside graphics the frame is dropped.
    if (graphics_applied)
        write_fd(screen_fd, data, size);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

bool terminal_take_redraw()
{
    if (!redraw)
        return false;
    // Cleared before the caller draws, so a resume during that drawing asks for another full one.
    redraw = 0;
    return true;
}

void terminal_restore_for_exit() noexcept { put_back(); }
