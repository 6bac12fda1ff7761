// The console: standard output unbuffered; the program's printf text shown on the console
// as UTF-16 where standard output is one, and left as UTF-8 bytes where it is redirected;
// the screen cleared by the console's own calls; Ctrl-C's end as Windows gives it.
#include <cstdarg>
#include <cstdio>
#include <string>
#include <windows.h>

#include "platform/platform.h"
#include "platform/startup.h"
#include "platform/windows/own_console.h"

namespace {

HANDLE console_out = nullptr; // standard output where it is a console

// Ends the run as Windows' own handler does (wine's ends it with status 0). Nothing of
// the console's state was changed, so it is as it was.
BOOL WINAPI on_break(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    ExitProcess(STATUS_CONTROL_C_EXIT);
}

// The C library writes an unbuffered stream byte by byte, which splits a UTF-8
// character across writes and garbles it even with the UTF-8 code page.
int write_console(const std::string &text)
{
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), n);
    for (const wchar_t *p = wide.data(), *end = p + wide.size(); p < end;) {
        DWORD written = 0;
        if (!WriteConsoleW(console_out, p, DWORD(end - p), &written, nullptr) || written == 0)
            return -1;
        p += written;
    }
    return int(text.size());
}

} // namespace

// MinGW's printf is an inline function over __mingw_vfprintf: every printf of the
// program reaches this by the linker's --wrap.
extern "C" int __real___mingw_vfprintf(FILE *stream, const char *format, va_list args);
extern "C" int __wrap___mingw_vfprintf(FILE *stream, const char *format, va_list args)
{
    if (stream != stdout || !console_out)
        return __real___mingw_vfprintf(stream, format, args);
    va_list measure;
    va_copy(measure, args);
    int n = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (n < 0)
        return n;
    std::string text(size_t(n) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.pop_back();
    return write_console(text);
}

// Unbuffered, so no text printed before a fault can be lost.
void unbuffer_output() { setvbuf(stdout, nullptr, _IONBF, 0); }

void convert_standard_output()
{
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode;
    if (out != INVALID_HANDLE_VALUE && GetConsoleMode(out, &mode))
        console_out = out;
    SetConsoleCtrlHandler(on_break, TRUE);
    keep_own_console_open();
}

// Redirected output holds only the program's own texts.
void clrscr()
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!console_out || !GetConsoleScreenBufferInfo(console_out, &info))
        return;
    const COORD home{0, 0};
    DWORD cells = DWORD(info.dwSize.X) * DWORD(info.dwSize.Y), done;
    FillConsoleOutputCharacterW(console_out, L' ', cells, home, &done);
    FillConsoleOutputAttribute(console_out, info.wAttributes, cells, home, &done);
    SetConsoleCursorPosition(console_out, home);
}
