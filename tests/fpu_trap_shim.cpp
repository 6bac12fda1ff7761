// Preloaded into the program by the window test. Each SDL function wrapped here first
// overflows, divides by zero and makes an invalid operation, in SSE and x87, and
// leaves those flags raised when it calls SDL: the program survives only when every
// call runs with the traps masked and the flags are cleared before its own arithmetic.
#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Names each wrapped function once, in the file named by POPULATIONSDYNAMIK_SHIM_LOG.
void note(const char *name)
{
    const char *path = std::getenv("POPULATIONSDYNAMIK_SHIM_LOG");
    if (!path)
        return;
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    ssize_t n = write(fd, name, std::strlen(name));
    n = write(fd, "\n", 1);
    (void)n;
    close(fd);
}

void raise_exceptions()
{
    volatile double big = 1e308, zero = 0, r;
    r = big * 10;
    r = 1 / zero;
    r = zero / zero;
    volatile long double wide = 1e308L;
    r = static_cast<double>(wide * 10); // x87 result too large for a double
    (void)r;
}

template <typename F> F next(const char *name) { return reinterpret_cast<F>(dlsym(RTLD_NEXT, name)); }

} // namespace

#define WRAP(ret, name, params, args)                                                                        \
    extern "C" ret name params                                                                               \
    {                                                                                                        \
        static bool noted = false;                                                                           \
        if (!noted) {                                                                                        \
            noted = true;                                                                                    \
            note(#name);                                                                                     \
        }                                                                                                    \
        static auto real = next<ret(*) params>(#name);                                                       \
        raise_exceptions();                                                                                  \
        return real args;                                                                                    \
    }

WRAP(SDL_bool, SDL_SetHint, (const char *n, const char *v), (n, v))
WRAP(SDL_bool, SDL_SetHintWithPriority, (const char *n, const char *v, SDL_HintPriority p), (n, v, p))
WRAP(int, SDL_InitSubSystem, (Uint32 flags), (flags))
WRAP(const char *, SDL_GetCurrentVideoDriver, (void), ())
WRAP(int, SDL_GetDisplayUsableBounds, (int i, SDL_Rect *r), (i, r))
WRAP(SDL_Window *, SDL_CreateWindow, (const char *t, int x, int y, int w, int h, Uint32 f), (t, x, y, w, h, f))
WRAP(void, SDL_StopTextInput, (void), ())
WRAP(SDL_Surface *, SDL_GetWindowSurface, (SDL_Window * w), (w))
WRAP(Uint32, SDL_MapRGB, (const SDL_PixelFormat *f, Uint8 r, Uint8 g, Uint8 b), (f, r, g, b))
WRAP(int, SDL_FillRect, (SDL_Surface * s, const SDL_Rect *r, Uint32 c), (s, r, c))
WRAP(int, SDL_UpdateWindowSurface, (SDL_Window * w), (w))
WRAP(int, SDL_UpdateWindowSurfaceRects, (SDL_Window * w, const SDL_Rect *r, int n), (w, r, n))
WRAP(int, SDL_PollEvent, (SDL_Event * e), (e))
WRAP(void, SDL_DestroyWindow, (SDL_Window * w), (w))
WRAP(void, SDL_QuitSubSystem, (Uint32 flags), (flags))
WRAP(Uint32, SDL_WasInit, (Uint32 flags), (flags))
WRAP(void, SDL_Quit, (void), ())
