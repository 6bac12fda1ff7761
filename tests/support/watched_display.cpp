/*
 * Opens a connection to a fresh virtual X server and selects the root window's substructure
 * events, which window_was_mapped() later takes from the queue.
 */
#include "tests/support/watched_display.h"

#include "tests/support/x_window.h"

namespace support {

WatchedDisplay::WatchedDisplay(int width, int height, std::chrono::milliseconds timeout, XErrorHandler on_error)
    : server_(width, height, timeout)
{
    if (!server_.started())
        return;
    XSetErrorHandler(on_error);
    dpy_ = XOpenDisplay(server_.display().c_str());
    if (dpy_) {
        XSelectInput(dpy_, DefaultRootWindow(dpy_), SubstructureNotifyMask);
        XSync(dpy_, False); // watching before any program connects
    }
}

WatchedDisplay::~WatchedDisplay()
{
    // The connection closes first; server_, a member, ends the server after this body.
    if (dpy_)
        XCloseDisplay(dpy_);
}

bool WatchedDisplay::window_was_mapped() { return window_mapped_since_last_look(dpy_); }

} // namespace support
