// Started by a double-click, the program has a console of its own, which closes the
// moment the program ends and takes its last words ("Überlauf!", a fault's text) with
// it: there the program waits for a key before it ends, with a line that says so. From
// a command prompt the console is the prompt's too, and with standard input or output
// redirected no one reads it there: then nothing changes.
#include <cstdio>
#include <cstdlib>
#include <windows.h>

#include "platform/native/graphics.h"
#include "platform/platform.h"
#include "platform/windows/own_console.h"

namespace {

bool waits = false;

bool on_console(DWORD handle)
{
    DWORD mode;
    return GetConsoleMode(GetStdHandle(handle), &mode) != 0;
}

// A fault ends the run with the window open: it closes first, since the key comes from
// the console. Keys typed before the line don't count: they were meant for the drawing.
void wait_for_a_key()
{
    if (!waits)
        return;
    waits = false;
    graphics_closed();
    FlushConsoleInputBuffer(GetStdHandle(STD_INPUT_HANDLE));
    printf("\n\n[Programmende - weiter mit einer Taste]");
    getch();
}

} // namespace

void keep_own_console_open()
{
    DWORD processes[2];
    waits = GetConsoleProcessList(processes, 2) == 1 && on_console(STD_INPUT_HANDLE) && on_console(STD_OUTPUT_HANDLE);
    if (waits)
        std::atexit(wait_for_a_key);
}

// A floating-point fault ends the run by _exit, after its text, which must stay too. Every
// _exit of the program's own reaches this by the linker's --wrap.
extern "C" [[noreturn]] void __real__exit(int status);
extern "C" [[noreturn]] void __wrap__exit(int status)
{
    wait_for_a_key();
    __real__exit(status);
}
