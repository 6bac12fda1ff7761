// The graphics screen in a desktop window of Windows' own: the classic 640 x 480 screen in
// 16 colours, kept as a 32-bit DIB and stretched into the window at a whole scale by GDI.
// All of it runs on the window's own thread, whose message queue it is.
#include <algorithm>
#include <cstdint>
#include <vector>
#include <windows.h>

#include "platform/native/screen.h"
#include "platform/native/screen_thread.h"
#include "platform/native/window_fit.h"
#include "platform/windows/keyboard.h"

namespace {

constexpr wchar_t window_class[] = L"Populationsdynamik";
constexpr wchar_t window_title[] = L"Populationsdynamik";
constexpr DWORD window_style = WS_OVERLAPPEDWINDOW;
constexpr auto frame_time = std::chrono::milliseconds(16);
// A desktop that takes longer than this to open or close the window has stopped
// answering: the drawing goes on without it.
constexpr auto desktop_patience = std::chrono::seconds(3);
// The program's icon, in its resources.
constexpr WORD icon_resource = 1;

// The window's size for a drawing area of a size, frame and title bar included.
SIZE outer_size(int width, int height)
{
    RECT r{0, 0, width, height};
    AdjustWindowRectEx(&r, window_style, FALSE, 0);
    return {r.right - r.left, r.bottom - r.top};
}

class GdiWindow final : public Screen {
public:
    GdiWindow() : shown_(classic_width, classic_height, Pixel{0}), bits_(std::size_t(classic_width) * classic_height)
    {
        info_.bmiHeader.biSize = sizeof info_.bmiHeader;
        info_.bmiHeader.biWidth = classic_width;
        info_.bmiHeader.biHeight = -classic_height; // the first row at the top
        info_.bmiHeader.biPlanes = 1;
        info_.bmiHeader.biBitCount = 32; // each pixel 0x00RRGGBB, as the palette has it
        info_.bmiHeader.biCompression = BI_RGB;
        std::fill(bits_.begin(), bits_.end(), classic_palette[0]);
    }

    ~GdiWindow() override
    {
        if (window_)
            DestroyWindow(window_);
        UnregisterClassW(window_class, GetModuleHandleW(nullptr));
    }

    GdiWindow(const GdiWindow &) = delete;
    GdiWindow &operator=(const GdiWindow &) = delete;

    // Registers the class and opens the window, centred in the work area at the scale
    // the Linux window takes; false where the desktop can't have it.
    bool open()
    {
        HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSEXW c{};
        c.cbSize = sizeof c;
        c.lpfnWndProc = on_message;
        c.hInstance = instance;
        c.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(icon_resource));
        c.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
        c.lpszClassName = window_class;
        if (!RegisterClassExW(&c))
            return false;
        RECT work{0, 0, classic_width, classic_height};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        int s = window_scale(work.right - work.left, work.bottom - work.top);
        SIZE outer = outer_size(classic_width * s, classic_height * s);
        int x = work.left + std::max(0L, (work.right - work.left - outer.cx) / 2);
        int y = work.top + std::max(0L, (work.bottom - work.top - outer.cy) / 2);
        window_ = CreateWindowExW(0, window_class, window_title, window_style, x, y, outer.cx, outer.cy, nullptr,
                                  nullptr, instance, this);
        if (!window_)
            return false;
        ShowWindow(window_, SW_SHOWNORMAL);
        SetForegroundWindow(window_);
        return UpdateWindow(window_) != 0;
    }

    // The changed pixels into the DIB, and the window asked to show them now.
    void present(const Framebuffer &fb) override
    {
        if (fb.width != classic_width || fb.height != classic_height)
            return;
        int top = -1, bottom = 0, left = classic_width, right = 0;
        for (int y = 0; y < classic_height; ++y) {
            int first, last;
            if (!shown_.changed_span(fb, y, first, last))
                continue;
            shown_.take_span(fb, y, first, last);
            for (int x = first; x <= last; ++x)
                bits_[pixel_index(x, y, classic_width)] = classic_palette[fb.at(x, y) & 15];
            if (top < 0)
                top = y;
            bottom = y + 1;
            left = std::min(left, first);
            right = std::max(right, last + 1);
        }
        if (top < 0)
            return;
        WindowFit fit = fit_in_window();
        RECT changed{fit.left + left * fit.scale, fit.top + top * fit.scale, fit.left + right * fit.scale,
                     fit.top + bottom * fit.scale};
        InvalidateRect(window_, &changed, FALSE);
        UpdateWindow(window_);
    }

    // The window's messages, which its procedure answers; keys pressed in it are appended.
    void pump(std::deque<int> &keys) override
    {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        keys.insert(keys.end(), keys_.begin(), keys_.end());
        keys_.clear();
    }

    std::chrono::nanoseconds frame_interval() const override { return frame_time; }

private:
    static LRESULT CALLBACK on_message(HWND window, UINT message, WPARAM w, LPARAM l)
    {
        if (message == WM_NCCREATE)
            SetWindowLongPtrW(window, GWLP_USERDATA,
                              LONG_PTR(reinterpret_cast<const CREATESTRUCTW *>(l)->lpCreateParams));
        auto *self = reinterpret_cast<GdiWindow *>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (!self)
            return DefWindowProcW(window, message, w, l);
        switch (message) {
        // The Alt and F10 keys would enter the system menu's loop, and the drawing's
        // frames would wait for it: every key is the program's.
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            if (!modifier_key(unsigned(w))) {
                UINT ch = MapVirtualKeyW(UINT(w), MAPVK_VK_TO_CHAR) & 0x7fffffff;
                self->keys_.push_back(ch < 256 ? int(ch) : 0);
            }
            return 0;
        case WM_SYSKEYUP:
            return 0;
        // The close button is a key, once; closegraph closes the window.
        case WM_CLOSE:
            if (!self->close_sent_)
                self->keys_.push_back(0);
            self->close_sent_ = true;
            return 0;
        case WM_GETMINMAXINFO: {
            SIZE least = outer_size(classic_width, classic_height);
            reinterpret_cast<MINMAXINFO *>(l)->ptMinTrackSize = {least.cx, least.cy};
            return 0;
        }
        case WM_SIZE:
            InvalidateRect(window, nullptr, FALSE);
            return 0;
        case WM_ERASEBKGND:
            return 1; // painted whole below
        case WM_PAINT:
            self->paint();
            return 0;
        default:
            return DefWindowProcW(window, message, w, l);
        }
    }

    WindowFit fit_in_window() const
    {
        RECT client{};
        GetClientRect(window_, &client);
        return window_fit(client.right, client.bottom, classic_width, classic_height);
    }

    // The picture at its scale, black around it; GDI draws only what needs it.
    void paint()
    {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window_, &ps);
        if (!dc)
            return;
        RECT client{};
        GetClientRect(window_, &client);
        WindowFit fit = fit_in_window();
        int w = classic_width * fit.scale, h = classic_height * fit.scale;
        auto black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        RECT around[] = {{0, 0, client.right, fit.top},
                         {0, fit.top + h, client.right, client.bottom},
                         {0, fit.top, fit.left, fit.top + h},
                         {fit.left + w, fit.top, client.right, fit.top + h}};
        for (const RECT &r : around)
            if (r.right > r.left && r.bottom > r.top)
                FillRect(dc, &r, black);
        StretchDIBits(dc, fit.left, fit.top, w, h, 0, 0, classic_width, classic_height, bits_.data(), &info_,
                      DIB_RGB_COLORS, SRCCOPY);
        EndPaint(window_, &ps);
    }

    HWND window_ = nullptr;
    ShownPixels shown_;
    std::vector<std::uint32_t> bits_;
    BITMAPINFO info_{};
    std::deque<int> keys_;
    bool close_sent_ = false;
};

std::unique_ptr<Screen> open_gdi_window(Framebuffer &fb)
{
    auto window = std::make_unique<GdiWindow>();
    if (!window->open())
        return nullptr;
    fb.reset(classic_width, classic_height);
    return window;
}

} // namespace

std::unique_ptr<Screen> open_window(Framebuffer &fb) { return open_on_own_thread(open_gdi_window, fb, desktop_patience); }
