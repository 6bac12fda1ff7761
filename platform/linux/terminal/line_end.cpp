// The line the program's output leaves open on its terminal, ended as the run ends, so
// that the shell's prompt starts on a line of its own ("Überlauf!" has no line end).
// Output to a pipe or a file stays byte for byte as the program writes it.
#include <cstdio>
#include <cstdlib>
#include <termios.h>
#include <unistd.h>

#include "platform/linux/terminal/device.h"
#include "platform/linux/terminal/terminal.h"

namespace {

FILE *program_output = nullptr; // standard output as it was, where the program's texts go on
bool line_open = false;

ssize_t write_watched(void *, const char *data, size_t size)
{
    size_t n = fwrite(data, 1, size, program_output);
    if (n > 0)
        line_open = data[n - 1] != '\n';
    return n > 0 || size == 0 ? ssize_t(n) : -1;
}

// An answer typed on the terminal ends its line as the terminal echoes it.
ssize_t read_watched(void *, char *data, size_t size)
{
    ssize_t n = read(STDIN_FILENO, data, size);
    termios modes{};
    if (n > 0 && data[n - 1] == '\n' && tcgetattr(STDIN_FILENO, &modes) == 0 && (modes.c_lflag & ECHO))
        line_open = false;
    return n;
}

// After the terminal's own restore, which atexit runs first, as it was set up later.
void end_open_line()
{
    if (line_open && device_ours(STDOUT_FILENO) && write(STDOUT_FILENO, "\n", 1) == 1)
        line_open = false;
}

} // namespace

void terminal_watch_line_end()
{
    if (!isatty(STDOUT_FILENO))
        return;
    cookie_io_functions_t out{};
    out.write = write_watched;
    FILE *watched = fopencookie(nullptr, "w", out);
    if (!watched)
        return;
    setvbuf(watched, nullptr, _IONBF, 0);
    program_output = stdout;
    stdout = watched;
    dev_t screen = device_number(STDOUT_FILENO);
    if (screen != 0 && device_number(STDIN_FILENO) == screen) {
        cookie_io_functions_t in{};
        in.read = read_watched;
        if (FILE *typed = fopencookie(nullptr, "r", in))
            stdin = typed;
    }
    std::atexit(end_open_line);
}

void terminal_at_line_start() { line_open = false; }
