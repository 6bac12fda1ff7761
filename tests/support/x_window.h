#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace support {

// The top-level window with this exact name, or 0.
Window find_window(Display *dpy, const std::string &name);

// Mapped, with every window above it: only then can it take the keyboard's focus, and
// keys sent before that go elsewhere.
bool viewable(Display *dpy, Window w);

// Viewable, and a key typed now with the focus on it reaches a client: the server drops
// a key unless a client asks for keys on w or, with the pointer inside w, on a window
// under the pointer inside w. A toolkit may map its window before it asks for keys.
bool takes_keys(Display *dpy, Window w);

// Whether a top-level window was mapped since the last look, on a connection that
// watches the root window's SubstructureNotify: also a window that was gone again
// before anyone could find it.
bool window_mapped_since_last_look(Display *dpy);

// The window's pixels as 0xRRGGBB, row by row; empty while it can't be read.
std::vector<std::uint32_t> grab_window(Display *dpy, Window w, int &width, int &height);

// A key pressed and released in the window, as a user would, through XTest.
void press_key(Display *dpy, Window w, KeySym sym);

} // namespace support
