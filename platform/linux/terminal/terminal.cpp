// The terminal's modes and its screen, with the signals and job control that must leave
// them as they were: raw mode and the graphics screen entered, kept through stops and
// continues, and put back however the run ends. Its keys are in input.cpp.
#include "platform/linux/terminal/terminal.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/linux/run_end.h"
#include "platform/linux/terminal/device.h"
#include "platform/linux/terminal/internal.h"

namespace {

constexpr char enter_graphics[] = "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[0m\x1b[2J";
constexpr char leave_graphics[] = "\x1b[0m\x1b[?1049l\x1b[?7h\x1b[?25h";
constexpr char blank_and_home[] = "\x1b[H\x1b[2J";

// How long the terminal may keep the clean-up waiting before the rest is dropped.
constexpr long cleanup_wait_ms = 250;

// What the program wants, and what is in force right now; a signal handler may undo
// the second and put it back (Ctrl-Z, fg) without touching the first. Changed by the
// main line only with signals held, so a handler always sees a whole state.
termios saved_modes{};
termios raw_modes{};
volatile sig_atomic_t raw_wanted = 0, raw_applied = 0;
volatile sig_atomic_t graphics_wanted = 0, graphics_applied = 0;
volatile sig_atomic_t redraw = 0;
// Set once the run is ending: from then on nothing enters raw or graphics mode again.
volatile sig_atomic_t ending = 0;

std::terminate_handler previous_terminate = nullptr;

// What the open screen adds on entering and leaving graphics mode, and the end of a
// sequence that a frame cut short left open.
const char *volatile screen_enter = nullptr;
const char *volatile screen_leave = nullptr;
const char *volatile unclosed = nullptr;
// What a set-up of the graphics screen cut short still owes: the rest of its own
// sequence (whole where none of it went out yet), and whether the screen's follows.
const char *volatile unentered = nullptr;
volatile sig_atomic_t screen_enter_owed = 0;

// Puts back the modes this run applied, but only where the terminal is still its own.
// The flag is cleared once that is done, so a signal that comes in between puts them
// back itself.
void restore_modes() noexcept
{
    if (!raw_applied)
        return;
    if (device_ours(device_keyboard_fd()))
        tcsetattr(device_keyboard_fd(), TCSANOW, &saved_modes);
    raw_applied = 0;
}

void apply_raw() noexcept
{
    int fd = device_keyboard_fd();
    if (raw_applied) {
        tcsetattr(fd, TCSANOW, &raw_modes); // a shell may have set its own meanwhile
        return;
    }
    if (tcgetattr(fd, &saved_modes) != 0)
        return;
    raw_modes = saved_modes;
    raw_modes.c_lflag &= ~(ICANON | ECHO | IEXTEN);
    raw_modes.c_iflag &= ~IXON; // Ctrl-S is a key, not a stop that would stall the frames
    raw_modes.c_cc[VMIN] = 1;
    raw_modes.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &raw_modes) == 0) // TCSANOW: type-ahead stays
        raw_applied = 1;
}

// What still ends a frame cut after its first `sent` bytes, or nullptr. Cut right after
// an ESC, the frame ends in half an escape sequence, which the close's ST completes: its
// own ESC would make a second one. Cut right after a whole ST, no sequence is half open:
// the close's own ST would end nothing. (A frame holds no ESC but in its escape
// sequences.)
const char *rest_of_close(const char *data, size_t sent, const char *close) noexcept
{
    const char *rest = close;
    if (close[0] == '\x1b' && data[sent - 1] == '\x1b')
        rest = close + 1;
    else if (close[0] == '\x1b' && close[1] == '\\' && sent >= 2 && data[sent - 2] == '\x1b' &&
             data[sent - 1] == '\\')
        rest = close + 2;
    return *rest ? rest : nullptr;
}

// Ends the sequence a cut frame left open; false while it can't. A close cut short in
// turn goes on where it stopped: begun anew, it would open what its first bytes closed.
// Async-signal-safe.
bool close_cut_frame(long wait_ms) noexcept
{
    const char *close = unclosed;
    if (!close)
        return true;
    size_t sent = 0;
    bool all = device_write(close, strlen(close), wait_ms, &sent) == Written::all;
    unclosed = all ? nullptr : close + sent;
    return all;
}

// Sends what is owed of the graphics screen's set-up; false while it can't. It too goes
// on where it stopped: cut inside a sequence, what came next would land in it, and the
// alternate screen might never be entered. Async-signal-safe.
bool finish_enter(long wait_ms) noexcept
{
    for (;;) {
        const char *rest = unentered;
        if (!rest) {
            if (!screen_enter_owed)
                return true;
            screen_enter_owed = 0;
            rest = screen_enter;
            if (!rest)
                return true;
        }
        size_t sent = 0;
        bool all = device_write(rest, strlen(rest), wait_ms, &sent) == Written::all;
        unentered = all ? nullptr : rest + sent;
        if (!all)
            return false;
    }
}

void apply_graphics() noexcept
{
    graphics_applied = 1;
    redraw = 1;
    // A set-up still owed is kept: its rest ends what its first bytes began, and sets
    // the screen up as a new one would.
    if (!unentered && !screen_enter_owed) {
        unentered = enter_graphics;
        screen_enter_owed = 1;
    }
    terminal_send_owed(frame_wait_ms);
}

// Puts back the modes first, then the screen, each only while it is still this run's.
// Async-signal-safe.
void put_back() noexcept
{
    int saved_errno = errno;
    restore_modes();
    if (graphics_applied) {
        if (device_ours(device_screen_fd()) && terminal_send_owed(cleanup_wait_ms)) {
            if (const char *extra = screen_leave)
                device_write(extra, strlen(extra), cleanup_wait_ms);
            device_write(leave_graphics, sizeof leave_graphics - 1, cleanup_wait_ms);
        }
        graphics_applied = 0; // cleared once done, as the modes' flag is
    }
    errno = saved_errno;
}

// After a stop or a continue, sets up again what the program wants where the terminal
// is the run's again; where another job has it, whatever was in force is that job's now.
void reapply() noexcept
{
    if (ending)
        return;
    if (raw_wanted) {
        if (device_ours(device_keyboard_fd()))
            apply_raw();
        else
            raw_applied = 0;
    }
    if (graphics_wanted) {
        if (device_ours(device_screen_fd()))
            apply_graphics();
        else
            graphics_applied = 0;
    }
}

void on_fatal(int sig) { terminal_die_by(sig); }

void on_stop(int)
{
    int saved_errno = errno;
    put_back();
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    struct sigaction ours {};
    sigaction(SIGTSTP, &dfl, &ours);
    raise(SIGTSTP);
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    pthread_sigmask(SIG_UNBLOCK, &tstp, nullptr); // stops here until continued
    pthread_sigmask(SIG_BLOCK, &tstp, nullptr);
    sigaction(SIGTSTP, &ours, nullptr);
    // The kernel drops the stop of an orphaned process group (xterm -e, exec): no
    // SIGCONT follows, so the terminal is set up again here.
    reapply();
    errno = saved_errno;
}

void on_continue(int)
{
    int saved_errno = errno;
    reapply();
    errno = saved_errno;
}

// Whether the terminal is put back on sig: every signal whose default ends the process
// but SIGFPE, whose handler in the floating-point settings tells a real fault from a
// sent signal and comes here for the second.
bool restored_on(int sig)
{
    switch (sig) {
    case SIGKILL:
    case SIGSTOP:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
    case SIGCONT:
    case SIGCHLD:
    case SIGURG:
    case SIGWINCH:
    case SIGFPE:
        return false;
    default:
        return sig < 32 || (sig >= SIGRTMIN && sig <= SIGRTMAX); // not the C library's own
    }
}

void install(int sig, void (*handler)(int), const sigset_t &mask)
{
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN)
        return; // started with it ignored (nohup, background): keep it so
    struct sigaction sa {};
    sa.sa_handler = handler;
    sa.sa_mask = mask;
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, nullptr);
}

void install_handlers_once()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    // A second signal, of whatever kind, waits until the clean-up is done.
    sigset_t all;
    sigfillset(&all);
    for (int sig = 1; sig <= SIGRTMAX; ++sig)
        if (restored_on(sig))
            install(sig, on_fatal, all);
    sigset_t outside = outside_signals();
    install(SIGTSTP, on_stop, outside);
    install(SIGCONT, on_continue, outside);
    atexit([] { terminal_restore_for_exit(); });
    // An exception nobody catches (std::bad_alloc) is printed on the main screen.
    previous_terminate = std::set_terminate([] {
        terminal_restore_for_exit();
        previous_terminate();
    });
}

} // namespace

void terminal_gone()
{
    struct sigaction old {};
    if (sigaction(SIGHUP, nullptr, &old) == 0 && old.sa_handler == SIG_IGN && !graphics_wanted) {
        SignalHold hold;
        raw_applied = 0;
        device_drop_keyboard();
        return;
    }
    terminal_die_by(SIGHUP);
}

bool terminal_take_keyboard()
{
    install_handlers_once();
    SignalHold hold;
    raw_wanted = 1;
    if (!raw_applied && device_ours(device_keyboard_fd()))
        apply_raw();
    return raw_applied;
}

bool terminal_can_draw()
{
    return device_addresses_cursor() && device_keyboard_fd() >= 0 && device_screen_fd() >= 0;
}

bool terminal_text_area(TextArea &area)
{
    winsize ws{};
    if (device_screen_fd() < 0 || ioctl(device_screen_fd(), TIOCGWINSZ, &ws) != 0)
        return false;
    area = {ws.ws_col, ws.ws_row, ws.ws_xpixel, ws.ws_ypixel};
    return true;
}

void terminal_cooked()
{
    SignalHold hold;
    raw_wanted = 0;
    restore_modes();
}

bool terminal_enter_graphics()
{
    int fd = device_screen_fd();
    if (fd < 0)
        return false;
    install_handlers_once();
    for (;;) {
        if (!device_wait_foreground(fd))
            return false;
        SignalHold hold;
        if (!device_ours(fd))
            continue; // lost again before the signals were held
        // Keys typed from now on belong to the graphics screen: no echo onto it.
        if (device_ours(device_keyboard_fd())) {
            raw_wanted = 1;
            apply_raw();
        }
        graphics_wanted = 1;
        apply_graphics();
        return true;
    }
}

void terminal_graphics_sequences(const char *enter, const char *leave)
{
    SignalHold hold;
    screen_enter = enter;
    screen_leave = leave;
}

void terminal_text_mode()
{
    if (raw_applied)
        terminal_drain_answers();
    {
        SignalHold hold;
        raw_wanted = 0;
        graphics_wanted = 0;
        put_back();
        screen_enter = screen_leave = nullptr;
    }
    terminal_clear_text();
}

void terminal_clear_text()
{
    if (device_screen_fd() != STDOUT_FILENO || !device_addresses_cursor())
        return;
    SignalHold hold;
    if (device_ours(STDOUT_FILENO) &&
        device_write(blank_and_home, sizeof blank_and_home - 1, cleanup_wait_ms) == Written::all)
        terminal_at_line_start();
}

bool terminal_send_owed(long wait_ms) noexcept
{
    // A close is owed from before any set-up still owed: frames wait for the set-up.
    return close_cut_frame(wait_ms) && finish_enter(wait_ms);
}

bool terminal_prepare_frame()
{
    int fd = device_screen_fd();
    // This is looked at every frame, not only when one is written: a picture that no
    // longer changes must notice too that another job took the terminal.
    if (graphics_applied && !device_ours(fd)) {
        SignalHold hold;
        graphics_applied = 0; // that job's screen now
    }
    while (graphics_wanted && !graphics_applied && !ending) {
        // A run stopped and sent on in the background, or one whose terminal was taken
        // while it never stopped, waits as a background job waits, then draws everything
        // anew. One orphaned there (the script that started it has ended) never gets the
        // terminal back, and ends as a hang-up ends it.
        if (!device_wait_foreground(fd))
            terminal_gone();
        SignalHold hold;
        if (device_ours(fd))
            apply_graphics();
    }
    if (!redraw)
        return false;
    redraw = 0;
    return true;
}

bool terminal_write(const char *data, size_t size, const char *close)
{
    Written w;
    {
        SignalHold hold;
        if (!graphics_applied)
            return false;
        if (!device_ours(device_screen_fd())) {
            graphics_applied = 0; // another job took the terminal: its screen now
            return false;
        }
        size_t sent = 0;
        w = terminal_send_owed(frame_wait_ms) ? device_write(data, size, frame_wait_ms, &sent) : Written::cut;
        // Where nothing of it went out, nothing is open.
        if (w == Written::cut && close && sent > 0)
            unclosed = rest_of_close(data, sent, close);
        if (w != Written::all)
            redraw = 1;
    }
    if (w == Written::gone)
        terminal_gone();
    return w == Written::all;
}

void terminal_restore_for_exit() noexcept
{
    // This runs on the main line too (exit, terminate, a lost display), where no
    // handler may come in between and find the work half done.
    SignalHold hold;
    ending = 1;
    put_back();
}

void terminal_die_by(int sig) noexcept
{
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    terminal_restore_for_exit();
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    raise(sig); // pending while blocked; the default action once unblocked
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    _exit(1); // not reached: every signal that comes here ends the process by default
}
