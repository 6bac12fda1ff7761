#include "fake_platform.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>

#include "platform/platform.h"

FakePlatform fake;

namespace {
FILE *capture = nullptr;
long captured = 0;

// Logs whatever reached standard output since the last platform call. The end is found
// by seeking, since a duplicated descriptor need not share its file position (emscripten).
void log_printed()
{
    if (!capture)
        return;
    fflush(stdout);
    if (fseek(capture, 0, SEEK_END) != 0)
        return;
    long end = ftell(capture);
    if (end <= captured || fseek(capture, captured, SEEK_SET) != 0)
        return;
    std::string text(static_cast<size_t>(end - captured), '\0');
    text.resize(fread(text.data(), 1, text.size(), capture));
    fake.printed += text;
    fake.log.push_back("print " + text);
    captured += long(text.size());
}

} // namespace

bool capture_output(void (*f)())
{
    // A named file, kept until standard output is back: emscripten's dup2 reopens the
    // descriptor by its path, which an unlinked temporary file no longer has.
    char path[] = "/tmp/fake-platform-output-XXXXXX";
    int out = mkstemp(path);
    if (out < 0)
        return false;
#ifdef _WIN32
    // MinGW's mkstemp lets no one else open its file: the reader is a second descriptor.
    capture = _fdopen(dup(out), "rb");
#else
    capture = fopen(path, "rb");
#endif
    captured = 0;
    int saved = capture ? dup(STDOUT_FILENO) : -1;
    bool ok = saved >= 0 && fflush(stdout) == 0 && dup2(out, STDOUT_FILENO) >= 0;
    close(out);
    if (ok) {
        f();
        log_printed();
        ok = fflush(stdout) == 0;
        ok = dup2(saved, STDOUT_FILENO) >= 0 && ok;
    }
    if (saved >= 0)
        close(saved);
    if (capture)
        fclose(capture);
    capture = nullptr;
    unlink(path);
    return ok;
}

void clrscr() {}

int kbhit()
{
    ++fake.kbhit_calls;
    if (fake.steps >= fake.step_limit)
        return 1;
    return fake.key_after >= 0 && fake.kbhit_calls > fake.key_after;
}

// As the real keyboard does, a few calls at a time, but none past the key or the step limit.
int kbhit_skippable()
{
    // With key_after 10, 8 calls made and skippable 5, only 2 are skipped: the next kbhit is call
    // 11 and reports the key.
    long n = fake.skippable;
    if (fake.key_after >= 0)
        n = std::min(n, fake.key_after - fake.kbhit_calls);
    n = std::max(0L, std::min(n, fake.step_limit - fake.steps - 1));
    fake.kbhit_calls += n;
    return int(n);
}

int getch()
{
    log_printed();
    fake.log.push_back("getch");
    return 'q';
}

static int result = 0;

void initgraph(int *driver, int *mode, const char *path)
{
    log_printed();
    fake.log.push_back("initgraph " + std::to_string(*driver) + " \"" + path + "\"");
    result = fake.graphics_fails ? -2 : 0;
    *mode = 2;
}

int graphresult() { return result; }
int getmaxx() { return fake.maxx; }
int getmaxy() { return fake.maxy; }

void putpixel(int x, int y, int color)
{
    fake.log.push_back("putpixel " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(color));
}

void closegraph()
{
    log_printed();
    fake.log.push_back("closegraph");
}
