#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <string>

#include "tests/support/virtual_x_server.h"

namespace support {

// A virtual X server and a connection to it that watches the root window for new
// windows, from before any program connects. The process's X errors go to on_error:
// a window gone between two requests is no reason to exit, as Xlib's default has it.
class WatchedDisplay {
public:
    WatchedDisplay(int width, int height, std::chrono::milliseconds timeout, XErrorHandler on_error);
    ~WatchedDisplay();
    WatchedDisplay(const WatchedDisplay &) = delete;
    WatchedDisplay &operator=(const WatchedDisplay &) = delete;

    // nullptr where the server or the connection didn't start.
    Display *dpy() const { return dpy_; }
    const std::string &name() const { return server_.display(); } // ":N", for DISPLAY
    // Whether any top-level window was mapped since the last call.
    bool window_was_mapped();

private:
    VirtualXServer server_;
    Display *dpy_ = nullptr;
};

} // namespace support
