// The character set of the user's terminal, from LC_CTYPE alone: numbers are read and
// printed in the C locale whatever the user's locale. The program's texts are UTF-8;
// where the terminal's set is another one (ISO-8859-1, -15, …) standard output
// converts them, so "ü" arrives as the one byte that set has for it.
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <string>
#include <unistd.h>

#include "platform/startup.h"
#include "platform/linux/terminal/terminal.h"

namespace {

// Looks the set up and puts the C locale back: libraries (Xlib's input methods) must not
// see a locale the program never had. (newlocale would do it without touching the
// global one, but it leaks where LOCPATH is set.)
std::string user_charset()
{
    std::string set = "UTF-8";
    if (setlocale(LC_CTYPE, ""))
        set = nl_langinfo(CODESET);
    setlocale(LC_CTYPE, "C");
    return set;
}

// A C or POSIX locale keeps UTF-8: such sessions nearly always sit on UTF-8 terminals.
bool keeps_utf8(const std::string &set) { return set == "UTF-8" || set == "ANSI_X3.4-1968"; }

struct Converter {
    iconv_t cd;
    FILE *out;
    std::string pending; // the start of a character whose last bytes are still to come
};

ssize_t write_converted(void *cookie, const char *data, size_t size)
{
    auto *c = static_cast<Converter *>(cookie);
    c->pending.append(data, size);
    char *in = c->pending.data();
    size_t in_left = c->pending.size();
    while (in_left > 0) {
        char buf[256];
        char *out = buf;
        size_t out_left = sizeof buf;
        size_t r = iconv(c->cd, &in, &in_left, &out, &out_left);
        size_t made = size_t(out - buf);
        if (made > 0 && fwrite(buf, 1, made, c->out) != made)
            return -1;
        if (r != size_t(-1) || errno == E2BIG)
            continue;
        if (errno == EINVAL)
            break; // incomplete: kept for the next write
        fputc('?', c->out); // no such character there
        ++in;
        --in_left;
    }
    c->pending.erase(0, c->pending.size() - in_left);
    return ssize_t(size);
}

// Where the terminal's set is not UTF-8, standard output converts to it.
void convert_to_user_charset()
{
    if (terminal_utf8())
        return;
    std::string to = user_charset() + "//TRANSLIT";
    iconv_t cd = iconv_open(to.c_str(), "UTF-8");
    if (cd == iconv_t(-1))
        return;
    int fd = dup(fileno(stdout));
    FILE *raw = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (!raw) {
        iconv_close(cd);
        return;
    }
    setvbuf(raw, nullptr, _IONBF, 0);
    static Converter converter{cd, raw, {}};
    cookie_io_functions_t io{};
    io.write = write_converted;
    if (FILE *converting = fopencookie(&converter, "w", io)) {
        setvbuf(converting, nullptr, _IONBF, 0);
        stdout = converting;
    }
}

} // namespace

// What the program writes on a terminal: in its character set, and watched for a line
// left open.
void convert_standard_output()
{
    convert_to_user_charset();
    terminal_watch_line_end();
}

bool terminal_utf8()
{
    static const bool utf8 = keeps_utf8(user_charset());
    return utf8;
}
