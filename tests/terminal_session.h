#pragma once

// The real binary in a pseudo-terminal, started as a job-control shell starts it, and
// what its tests look for in what it wrote there.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <termios.h>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/pseudo_terminal.h"

namespace pty {

using Clock = std::chrono::steady_clock;

// Only bounds a wait so a broken run can't hang the suite; generous for the sanitizer build.
constexpr auto patience = std::chrono::seconds(30);

inline const std::string enter_alternate = "\x1b[?1049h", leave_alternate = "\x1b[?1049l";
inline const std::string hide_cursor = "\x1b[?25l", show_cursor = "\x1b[?25h";
inline const std::string no_wrap = "\x1b[?7l", wrap = "\x1b[?7h";
inline const std::string clear = "\x1b[2J", home = "\x1b[H";

inline const std::vector<std::string> start_screen_lines = {
    "Populationsdynamik\n\n",
    "Systemgleichungen:\n",
    "dx/dt = a*x*(1 - c*x - e*y)\n",
    "dy/dt = b*y*(1 - d*y - f*x)\n\n",
    "Systemmatrix (Jacobi-Matrix):\n",
    "| a*(1 - 2*c*x - e*y)         -a*e*x        |\n",
    "|       -b*f*y          b*(1 - 2*d*y - f*x) |\n\n",
    "Vorzeichenkombinationen:\n",
    " a b c d e f    Modell\n",
    std::string(64, '-') + "\n",
    " + - 0 0 + +    einfaches Raubtier-Beute-Modell (Lotka-Volterra)\n",
    " + - + 0 + +    verbessertes Raubtier-Beute-Modell\n",
    " + + + + - -    Symbiose\n",
    " + + + + + +    Wettbewerb, allgemein\n",
    " + + + + + +    c=f,d=e; Wettbewerb um identische Ressourcen\n\n",
};

inline std::string joined(const std::vector<std::string> &parts)
{
    std::string s;
    for (const std::string &part : parts)
        s += part;
    return s;
}

inline const std::vector<std::string> prompts = {
    "Erster Parameter (a): ", "Zweiter Parameter (b): ", "Dritter Parameter (c): ",
    "Vierter Parameter (d): ", "Fünfter Parameter (e): ", "Sechster Parameter (f): ",
    "\nStartwert x: ",         "Startwert y: ",           "\nx-Untergrenze: ",
    "x-Obergrenze: ",          "y-Untergrenze: ",         "y-Obergrenze: ",
};

inline const std::string start_screen = joined(start_screen_lines);
inline const std::string all_prompts = joined(prompts);

// a..f, start point, window: an orbit that settles on a 4-point cycle inside the unit square.
inline const std::vector<std::string> drawing_run = {"3.6", "3.7", "0.5", "0.5", "0.02", "0.03",
                                              "0.3", "0.4", "0",   "1",   "0",    "1"};
// The same window on an orbit that stays chaotic: its frames keep changing.
inline const std::vector<std::string> chaotic_run = {"3.85", "3.7", "0.5", "0.5", "0.02", "0.03",
                                              "0.3",  "0.4", "0",   "1",   "0",    "1"};

// A start point that the map keeps: one pixel, lit in the first frame; no later frame
// changes anything, so nothing more is written while nothing else happens.
inline const std::vector<std::string> fixed_point_run = {"2", "2", "0.25", "0.25", "0", "0",
                                                  "1", "1", "0",    "2",    "0", "2"};

std::string lines(const std::vector<std::string> &values);
// What a terminal with output post-processing (ONLCR) receives for text.
std::string on_terminal(const std::string &text);

// A braille pattern U+2800..U+28FF in UTF-8: E2 A0..A3 80..BF.
size_t find_braille(const std::string &s, size_t from = 0);
size_t rfind_braille(const std::string &s);

struct Position {
    int row, col;
};
// Every ESC [ row ; col H in s.
std::vector<Position> cursor_positions(const std::string &s);
// The mode a terminal ends in is set by the last of its two sequences.
bool last_is(const std::string &s, const std::string &off, const std::string &on);
std::string printable(const std::string &s);

struct TempFile {
    std::string path;
    explicit TempFile(const std::string &content);
    ~TempFile();
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;
};

// The program's command line: its path after command_prefix.
std::vector<std::string> program_command(const std::vector<std::string> &command_prefix = {});

// Waits for a child of this process, at most until deadline; kills it after that.
bool reap(pid_t pid, int &status, Clock::time_point deadline);

// How the stand-in shell starts the program.
enum class Start {
    foreground, // its own process group, given the terminal
    background, // its own process group, the terminal left to the shell (`&`)
    orphaned,   // as `xterm -e` or `exec` would: leading its own session, its parent outside it
    detached,   // in a session of its own without a controlling terminal (`setsid`)
};

struct PtyOptions {
    support::TerminalSize size;
    std::string stdin_file;  // empty: stdin is the terminal too
    std::string stdout_file; // empty: stdout is the terminal too
    std::vector<std::string> env{"TERM=xterm"}; // NAME=value set, a bare NAME unset
    std::vector<std::string> command_prefix; // absolute paths: the program runs under them
    std::vector<std::string> arguments;      // the program's command line after its name
    Start start = Start::foreground;
    long memory_limit = 0; // bytes of address space; 0: none
};

// The program in a pseudo-terminal, its parent a stand-in shell in the terminal's session
// that reports every waitpid status through a pipe and, as a job-control shell does,
// takes the terminal back when the program stops. Without such a parent the process
// group would be orphaned, and the kernel drops the stops that Ctrl-Z asks for.
class Session {
public:
    explicit Session(const PtyOptions &o = PtyOptions());
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // Reads the terminal and the reports until done() holds; false when the wait ran out
    // first. While the terminal is not read (stop_reading) only the reports are.
    bool pump_until(const std::function<bool()> &done, Clock::duration limit = patience);
    void type(const std::string &keys);
    // Types each answer once its prompt is on the screen; `extra` goes in the last write.
    ::testing::AssertionResult answer(const std::vector<std::string> &values, const std::string &extra = "",
                                      const std::vector<std::string> &shown = prompts);
    // The alternate screen entered at or after `from`, and braille drawn after that.
    ::testing::AssertionResult wait_for_drawing(size_t from = 0);
    ::testing::AssertionResult wait_for_end();

    // What the shell does for `fg` and for `kill %1`.
    void foreground();
    void kill_job();
    // The terminal taken from the program while it runs on, as a shell takes it back when
    // the script that started it in the background ends; SIGTERM sent right after.
    void take_terminal_and_terminate();
    // Fills what the terminal buffers on its way out until it takes nothing more; only
    // while it is not read (stop_reading).
    void fill_output(char filler);
    // The terminal's other end closed, as when its window is closed.
    void hang_up();
    // The terminal no longer reads what the program writes (a stalled link).
    void stop_reading() { reading_ = false; }
    void resume_reading() { reading_ = true; }
    void resize(const support::TerminalSize &size);

    bool ended() const;
    bool stopped() const;
    int status() const;
    pid_t program() const { return program_; }
    const std::string &output() const { return out_; }
    // The keyboard in single-key mode: the drawing loop is polling it.
    bool keyboard_polled() const;
    // The terminal's modes are back as they were before the program ran.
    ::testing::AssertionResult modes_as_before() const;
    // As another job sets them.
    termios modes() const;
    void set_modes(const termios &t);
    ::testing::AssertionResult modes_are(const termios &t) const;
    // Once ended: what waits in the terminal's input for the shell, read as a shell
    // reading single keys reads it.
    std::string left_for_the_shell() const;
    // Once ended: no process of the run is left (the program, or one it started).
    ::testing::AssertionResult nothing_left();

private:
    void take(int fd);
    void command(char c);

    support::PseudoTerminal terminal_;
    std::optional<support::ChildProcess> shell_;
    int report_ = -1, commands_ = -1;
    bool master_eof_ = false, report_eof_ = false, reading_ = true;
    pid_t program_ = -1;
    termios before_{};
    std::string out_, reports_;
    std::vector<int> statuses_;
};

::testing::AssertionResult exited_with(const Session &s, int code);
::testing::AssertionResult killed_by(const Session &s, int sig);
// After the last frame: main screen, cursor shown, line wrap on, terminal modes as before.
void expect_terminal_restored(const Session &s);

} // namespace pty
