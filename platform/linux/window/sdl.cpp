// The graphics screen in a desktop window: the classic 640 x 480 screen in 16 colours,
// drawn into SDL's window surface so that no GL driver is ever loaded. All of it runs on
// the window's own thread, with the traps masked.
#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/native/screen.h"
#include "platform/linux/run_end.h"
#include "platform/native/screen_thread.h"
#include "platform/native/window_fit.h"

namespace {

constexpr char window_title[] = "Populationsdynamik";
constexpr auto frame_time = std::chrono::milliseconds(16);
// A display that takes longer than this to open the window or to close it has stopped
// answering, and the terminal draws instead. Opening takes about a hundred round trips to
// the X server, 15 to 130 ms on a busy machine: a display up to 25 ms away still opens in
// time, and a dead one costs only this wait.
constexpr auto display_patience = std::chrono::seconds(3);
// More separate bands than this in one frame are sent as their bounding rectangle.
constexpr int max_rects = 32;

bool env_set(const char *name)
{
    const char *v = std::getenv(name);
    return v && *v;
}

template <int Bytes> void store(std::uint8_t *p, std::uint32_t v)
{
    if constexpr (Bytes == 1) {
        *p = static_cast<std::uint8_t>(v);
    } else if constexpr (Bytes == 2) {
        std::uint16_t w = static_cast<std::uint16_t>(v);
        std::memcpy(p, &w, 2);
    } else if constexpr (Bytes == 3) {
        // SDL keeps 24-bit pixels in the host's byte order.
        std::uint8_t b[4];
        std::memcpy(b, &v, 4);
        if (SDL_BYTEORDER == SDL_BIG_ENDIAN)
            std::memcpy(p, b + 1, 3);
        else
            std::memcpy(p, b, 3);
    } else {
        std::memcpy(p, &v, 4);
    }
}

// The video subsystem, SDL itself once nothing else uses it, and what SDL keeps for the
// window's thread (its error text), which ends after this.
void quit_video()
{
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0)
        SDL_Quit();
    SDL_TLSCleanup();
}

class WindowScreen final : public Screen {
public:
    WindowScreen(SDL_Window *window, int width, int height)
        : window_(window), width_(width), height_(height), shown_(width, height, Pixel{0})
    {
    }

    ~WindowScreen() override
    {
        SDL_DestroyWindow(window_);
        quit_video();
    }

    WindowScreen(const WindowScreen &) = delete;
    WindowScreen &operator=(const WindowScreen &) = delete;

    // Blackens the whole window; false when SDL gives no surface for it.
    bool clear()
    {
        if (!acquire_surface())
            return false;
        if (SDL_FillRect(surface_, nullptr, SDL_MapRGB(surface_->format, 0, 0, 0)) != 0)
            return false;
        return SDL_UpdateWindowSurface(window_) == 0;
    }

    void present(const Framebuffer &fb) override
    {
        if (fb.width != width_ || fb.height != height_)
            return;
        if (!acquire_surface())
            return;
        if (SDL_MUSTLOCK(surface_) && SDL_LockSurface(surface_) != 0) {
            full_redraw_ = true;
            return;
        }
        bool ok;
        if (full_redraw_) {
            ok = SDL_FillRect(surface_, nullptr, color_[0]) == 0;
            if (ok) {
                paint(fb, 0, 0, width_, height_);
                shown_.take(fb);
            }
            if (SDL_MUSTLOCK(surface_))
                SDL_UnlockSurface(surface_);
            ok = ok && SDL_UpdateWindowSurface(window_) == 0;
        } else {
            collect_changes(fb);
            if (SDL_MUSTLOCK(surface_))
                SDL_UnlockSurface(surface_);
            ok = rects_.empty() ||
                 SDL_UpdateWindowSurfaceRects(window_, rects_.data(), int(rects_.size())) == 0;
        }
        // Whatever didn't reach the window is sent again, all of it, next frame.
        full_redraw_ = !ok;
    }

    void pump(std::deque<int> &keys) override
    {
        SDL_Event ev;
        while (SDL_PollEvent(&ev)) {
            switch (ev.type) {
            case SDL_KEYDOWN:
                if (!modifier_only(ev.key.keysym.sym)) {
                    SDL_Keycode sym = ev.key.keysym.sym;
                    keys.push_back(sym >= 0 && sym < 256 ? int(sym) : 0);
                }
                break;
            case SDL_QUIT:
                closed(keys);
                break;
            case SDL_WINDOWEVENT:
                switch (ev.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    closed(keys);
                    break;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_RESIZED:
                    surface_ = nullptr; // SDL makes a new one for the new size
                    full_redraw_ = true;
                    break;
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_RESTORED:
                    full_redraw_ = true;
                    break;
                default:
                    break;
                }
                break;
            default:
                break;
            }
        }
    }

    std::chrono::nanoseconds frame_interval() const override { return frame_time; }

private:
    static bool modifier_only(SDL_Keycode sym)
    {
        switch (sym) {
        case SDLK_LSHIFT:
        case SDLK_RSHIFT:
        case SDLK_LCTRL:
        case SDLK_RCTRL:
        case SDLK_LALT:
        case SDLK_RALT:
        case SDLK_LGUI:
        case SDLK_RGUI:
        case SDLK_MODE:
        case SDLK_CAPSLOCK:
        case SDLK_NUMLOCKCLEAR:
        case SDLK_SCROLLLOCK:
            return true;
        default:
            return false;
        }
    }

    // The window's close button and SDL's quit that follows it are one key.
    void closed(std::deque<int> &keys)
    {
        if (close_sent_)
            return;
        close_sent_ = true;
        keys.push_back(0);
    }

    // The window surface, its colours and where the picture sits in it; a new surface
    // (after a size change) is drawn afresh.
    bool acquire_surface()
    {
        SDL_Surface *s = SDL_GetWindowSurface(window_);
        if (!s) {
            surface_ = nullptr;
            full_redraw_ = true;
            return false;
        }
        if (s != surface_ || s->w != surface_w_ || s->h != surface_h_) {
            surface_ = s;
            surface_w_ = s->w;
            surface_h_ = s->h;
            for (int i = 0; i < 16; ++i)
                color_[i] = SDL_MapRGB(s->format, std::uint8_t(classic_palette[i] >> 16),
                                       std::uint8_t(classic_palette[i] >> 8), std::uint8_t(classic_palette[i]));
            // A window manager may size the window differently: fit the picture, centred.
            WindowFit fit = window_fit(s->w, s->h, width_, height_);
            scale_ = fit.scale;
            left_ = fit.left;
            top_ = fit.top;
            full_redraw_ = true;
        }
        return true;
    }

    // Compares fb with what is shown, draws the changed spans and lists them, row
    // bands merged, as window rectangles.
    void collect_changes(const Framebuffer &fb)
    {
        rects_.clear();
        int band_top = -1, band_left = 0, band_right = 0;
        auto close_band = [&](int bottom) {
            if (band_top >= 0)
                rects_.push_back(window_rect(band_left, band_top, band_right, bottom));
            band_top = -1;
        };
        for (int y = 0; y < height_; ++y) {
            int first, last;
            if (!shown_.changed_span(fb, y, first, last)) {
                close_band(y);
                continue;
            }
            shown_.take_span(fb, y, first, last);
            paint(fb, first, y, last + 1, y + 1);
            if (band_top < 0) {
                band_top = y;
                band_left = first;
                band_right = last + 1;
            } else {
                band_left = std::min(band_left, first);
                band_right = std::max(band_right, last + 1);
            }
        }
        close_band(height_);
        if (int(rects_.size()) > max_rects) {
            SDL_Rect all = rects_.front();
            for (const SDL_Rect &r : rects_)
                SDL_UnionRect(&all, &r, &all);
            rects_.assign(1, all);
        }
        // Rectangles wholly outside a too-small surface are dropped.
        rects_.erase(std::remove_if(rects_.begin(), rects_.end(),
                                    [](const SDL_Rect &r) { return r.w <= 0 || r.h <= 0; }),
                     rects_.end());
    }

    // Picture pixels [x0, x1) x [y0, y1) as a window rectangle, clipped to the surface.
    SDL_Rect window_rect(int x0, int y0, int x1, int y1) const
    {
        int l = std::min(left_ + x0 * scale_, surface_w_), t = std::min(top_ + y0 * scale_, surface_h_);
        int r = std::min(left_ + x1 * scale_, surface_w_), b = std::min(top_ + y1 * scale_, surface_h_);
        return SDL_Rect{l, t, r - l, b - t};
    }

    void paint(const Framebuffer &fb, int x0, int y0, int x1, int y1)
    {
        switch (surface_->format->BytesPerPixel) {
        case 1:
            paint_as<1>(fb, x0, y0, x1, y1);
            break;
        case 2:
            paint_as<2>(fb, x0, y0, x1, y1);
            break;
        case 3:
            paint_as<3>(fb, x0, y0, x1, y1);
            break;
        default:
            paint_as<4>(fb, x0, y0, x1, y1);
            break;
        }
    }

    // Each picture pixel becomes a scale x scale block; what falls off the surface is left out.
    template <int Bytes> void paint_as(const Framebuffer &fb, int x0, int y0, int x1, int y1)
    {
        auto *base = static_cast<std::uint8_t *>(surface_->pixels);
        const int pitch = surface_->pitch;
        for (int y = y0; y < y1; ++y) {
            for (int dy = 0; dy < scale_; ++dy) {
                int row = top_ + y * scale_ + dy;
                if (row >= surface_h_)
                    return;
                std::uint8_t *line = base + size_t(row) * pitch;
                for (int x = x0; x < x1; ++x) {
                    std::uint32_t v = color_[fb.at(x, y) & 15];
                    int col = left_ + x * scale_;
                    int end = std::min(col + scale_, surface_w_);
                    for (; col < end; ++col)
                        store<Bytes>(line + size_t(col) * Bytes, v);
                }
            }
        }
    }

    SDL_Window *window_;
    int width_, height_;
    ShownPixels shown_;
    SDL_Surface *surface_ = nullptr;
    int surface_w_ = 0, surface_h_ = 0;
    int scale_ = 1, left_ = 0, top_ = 0;
    std::uint32_t color_[16] = {};
    bool full_redraw_ = true;
    bool close_sent_ = false;
    std::vector<SDL_Rect> rects_;
};

// Xlib ends the process from inside its own calls when the X server goes away: its
// handler calls exit(), and the destructors that runs talk to the dead display again
// (a second message, or a process that never ends). This one has the program's thread
// end the run at once, with the terminal put back and one line. The line is never
// destroyed: the display can be lost while the program's statics are.
std::string &lost_message = *new std::string;

void report_lost_display() noexcept
{
    terminal_restore_for_exit();
    // Whole, however slowly the terminal takes it: a signal that stops or continues the
    // run meanwhile cuts nothing off.
    for (const char *left = lost_message.data(), *end = left + lost_message.size(); left < end;) {
        ssize_t n = write(STDERR_FILENO, left, size_t(end - left));
        if (n > 0)
            left += n;
        else if (n < 0 && errno != EINTR)
            break;
    }
    _exit(1);
}

// Called inside Xlib, on the window's thread; never returns.
int on_display_lost(void *) { end_run_on_program_thread(report_lost_display); }

// A request the X server refused: the window gone under it (another client destroyed it),
// which SDL's next request meets, if only the one it makes when the window is unmapped.
// Xlib's own handler would end the process as above, with its message. Called inside
// Xlib, on the window's thread; never returns.
int on_request_refused(void *, void *) { end_run_on_program_thread(report_lost_display); }

bool same_terminal(int a, int b)
{
    struct stat sa {}, sb {};
    return isatty(a) && isatty(b) && fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_rdev == sb.st_rdev;
}

// The window opens right after the last prompt, which ends without a line break. Where
// that prompt is on the error output's terminal and its answer didn't come from there
// (no echo of the Enter key), the cursor still stands after it.
bool after_prompt()
{
    return same_terminal(STDOUT_FILENO, STDERR_FILENO) && !same_terminal(STDIN_FILENO, STDERR_FILENO);
}

// A display name with an escape sequence in it still connects: every byte that a
// terminal could take as a control is shown as \xHH, the form the sequences are
// usually written in, and so is the backslash, so that the name reads back as it is.
void append_shown(std::string &out, const char *name)
{
    for (const char *c = name; *c; ++c) {
        auto byte = static_cast<unsigned char>(*c);
        if (byte >= 0x20 && byte < 0x7f && byte != '\\') {
            out += *c;
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            out += escaped;
        }
    }
}

void end_run_when_display_is_lost()
{
    const char *driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0)
        return;
    const char *display = std::getenv("DISPLAY");
    lost_message = after_prompt() ? "\n" : "";
    lost_message += "Connection to display ";
    append_shown(lost_message, display ? display : "");
    lost_message += " lost\n";
    // SDL has loaded Xlib: the handler is set in that very library.
    void *xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!xlib)
        return;
    using Handler = int (*)(void *);
    if (auto set = reinterpret_cast<Handler (*)(Handler)>(dlsym(xlib, "XSetIOErrorHandler")))
        set(on_display_lost);
    using ErrorHandler = int (*)(void *, void *);
    if (auto set = reinterpret_cast<ErrorHandler (*)(ErrorHandler)>(dlsym(xlib, "XSetErrorHandler")))
        set(on_request_refused);
    dlclose(xlib);
}

// Overriding, so that no environment variable can bring in GL or SDL's signal handlers.
bool set_hints()
{
    bool ok = SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_OVERRIDE) &&
              SDL_SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_OVERRIDE) &&
              SDL_SetHintWithPriority(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1", SDL_HINT_OVERRIDE);
    if (ok && !env_set("SDL_VIDEODRIVER")) {
        // Only the desktops named in the environment: left to itself SDL would also
        // try KMSDRM and take over a Linux console.
        std::string drivers;
        if (env_set("DISPLAY"))
            drivers = "x11";
        if (env_set("WAYLAND_DISPLAY"))
            drivers += drivers.empty() ? "wayland" : ",wayland";
        // Overrides an empty SDL_VIDEODRIVER too, which would mean every driver.
        ok = SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, drivers.c_str(), SDL_HINT_OVERRIDE);
    }
    return ok;
}

std::unique_ptr<Screen> open_sdl_window(Framebuffer &fb)
{
    if (!set_hints() || SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        quit_video();
        return nullptr;
    }
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
        quit_video();
        return nullptr;
    }
    int s = window_scale(usable.w, usable.h);
    // The user may size it: the picture then takes the largest whole scale that fits,
    // redrawn on this thread when the size changes, never below the screen's own size.
    SDL_Window *window = SDL_CreateWindow(window_title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          classic_width * s, classic_height * s, SDL_WINDOW_RESIZABLE);
    if (!window) {
        quit_video();
        return nullptr;
    }
    SDL_SetWindowMinimumSize(window, classic_width, classic_height);
    SDL_StopTextInput(); // key presses are all it needs: no input method
    end_run_when_display_is_lost();
    // From here the screen's destructor cleans up.
    auto screen = std::make_unique<WindowScreen>(window, classic_width, classic_height);
    if (!screen->clear())
        return nullptr;
    fb.reset(classic_width, classic_height);
    return screen;
}

} // namespace

std::unique_ptr<Screen> open_window(Framebuffer &fb)
{
    if (!env_set("SDL_VIDEODRIVER") && !env_set("DISPLAY") && !env_set("WAYLAND_DISPLAY"))
        return nullptr;
    return open_on_own_thread(open_sdl_window, fb, display_patience);
}
