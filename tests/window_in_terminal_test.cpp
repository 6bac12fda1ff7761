// A run started in a terminal that draws in a window: the key that ends the drawing may
// come from either, and one pressed in the window ends the run without a wait for
// another from the terminal, which is left as it was.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "tests/support/virtual_x_server.h"
#include "tests/support/wait.h"
#include "tests/support/x_window.h"
#include "tests/terminal_session.h"

namespace {

using namespace pty;

TEST(WindowInATerminal, AKeyInTheWindowEndsTheRun)
{
    support::VirtualXServer x(1024, 768, patience);
    ASSERT_TRUE(x.started()) << "Xvfb didn't start (is the xvfb package installed?)";
    Display *dpy = XOpenDisplay(x.display().c_str());
    ASSERT_NE(dpy, nullptr);
    PtyOptions o;
    o.env.push_back("DISPLAY=" + x.display());
    Session s(o);
    ASSERT_TRUE(s.answer(chaotic_run));
    Window w = 0;
    // The drawing writes nothing to the terminal: the window is looked for on its own.
    ASSERT_TRUE(support::wait_for(patience, [&] {
        w = support::find_window(dpy, "Populationsdynamik");
        return w && support::takes_keys(dpy, w);
    })) << "no window that takes keys:\n" << printable(s.output());
    support::press_key(dpy, w, XK_q);
    XCloseDisplay(dpy);
    ASSERT_TRUE(s.wait_for_end()) << "the run waited for a key of the terminal's";
    EXPECT_TRUE(exited_with(s, 0));
    EXPECT_TRUE(s.modes_as_before());
    EXPECT_TRUE(s.nothing_left());
}

} // namespace
