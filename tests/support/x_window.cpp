/*
 * Finds, checks, reads and types into windows over an Xlib connection the caller opened. Nothing
 * is kept here between calls, but window_mapped_since_last_look() empties the connection's event
 * queue. A window may vanish between two requests, so a failed attribute query counts as not
 * viewable or not asking for keys.
 */
#include "tests/support/x_window.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>

namespace support {

Window find_window(Display *dpy, const std::string &name)
{
    Window root_return, parent, *children = nullptr, found = 0;
    unsigned n = 0;
    if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root_return, &parent, &children, &n))
        return 0;
    for (unsigned i = 0; i < n && !found; ++i) {
        char *wm_name = nullptr;
        if (XFetchName(dpy, children[i], &wm_name) && wm_name) {
            if (name == wm_name)
                found = children[i];
            XFree(wm_name);
        }
    }
    if (children)
        XFree(children);
    return found;
}

bool viewable(Display *dpy, Window w)
{
    XWindowAttributes at;
    return XGetWindowAttributes(dpy, w, &at) && at.map_state == IsViewable;
}

bool takes_keys(Display *dpy, Window w)
{
    if (!viewable(dpy, w))
        return false;
    // w, and the windows under the pointer inside it, each inside the one before.
    std::vector<Window> windows{w};
    // Asks for the child of the last window that holds the pointer, until child is 0 because there
    // is none.
    for (;;) {
        Window root, child = 0;
        int rx, ry, x, y;
        unsigned mask;
        if (!XQueryPointer(dpy, windows.back(), &root, &child, &rx, &ry, &x, &y, &mask) || !child)
            break;
        windows.push_back(child);
    }
    return std::any_of(windows.begin(), windows.end(), [&](Window on) {
        XWindowAttributes at;
        // all_event_masks joins what all clients selected, not just this connection.
        return XGetWindowAttributes(dpy, on, &at) && (at.all_event_masks & KeyPressMask);
    });
}

bool window_mapped_since_last_look(Display *dpy)
{
    bool mapped = false;
    // Brings in the events the server has already produced; False keeps them in the queue.
    XSync(dpy, False);
    while (XPending(dpy) > 0) {
        XEvent ev;
        XNextEvent(dpy, &ev);
        // Goes on after the first hit so that the queue ends empty; events of other types are
        // dropped.
        mapped = mapped || ev.type == MapNotify;
    }
    return mapped;
}

std::vector<std::uint32_t> grab_window(Display *dpy, Window w, int &width, int &height)
{
    XWindowAttributes at;
    std::vector<std::uint32_t> out;
    // On an early return width and height keep the caller's values.
    if (!XGetWindowAttributes(dpy, w, &at) || at.map_state != IsViewable)
        return out;
    XImage *img = XGetImage(dpy, w, 0, 0, at.width, at.height, AllPlanes, ZPixmap);
    XSync(dpy, False);
    if (!img)
        return out;
    width = at.width;
    height = at.height;
    // Scales a colour's bits to 0..255: mask 0xff00 on pixel 0x123456 gives shift 8 and 0x34, and
    // a full five-bit 31 gives 255. A zero mask gives 0, without dividing by zero.
    auto channel = [](unsigned long pixel, unsigned long mask) {
        int shift = 0;
        while (mask && !(mask & 1)) {
            mask >>= 1;
            ++shift;
        }
        return static_cast<std::uint32_t>(((pixel >> shift) & mask) * 255 / (mask ? mask : 1));
    };
    out.resize(std::size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned long p = XGetPixel(img, x, y);
            out[std::size_t(y) * width + x] =
                channel(p, img->red_mask) << 16 | channel(p, img->green_mask) << 8 | channel(p, img->blue_mask);
        }
    XDestroyImage(img);
    return out;
}

void press_key(Display *dpy, Window w, KeySym sym)
{
    // Faked keys go to the window with the focus, so that is set first.
    XSetInputFocus(dpy, w, RevertToPointerRoot, CurrentTime);
    KeyCode code = XKeysymToKeycode(dpy, sym);
    XTestFakeKeyEvent(dpy, code, True, 0);
    XTestFakeKeyEvent(dpy, code, False, 0);
    XSync(dpy, False);
}

} // namespace support
