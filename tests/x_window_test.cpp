// The tests' own typing into a window on the virtual X server: it waits until a key
// typed reaches the window's client, which a toolkit may ask for only after it maps the
// window (xterm does). Here a second connection plays that client.
#include <gtest/gtest.h>

#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <chrono>

#include "tests/support/virtual_x_server.h"
#include "tests/support/x_window.h"

namespace {

struct KeysCase {
    const char *what;
    long top_mask, child_mask; // what the client asks for on its window and on the child inside it
    bool pointer_in_child;
    bool reached; // a key typed now reaches the client
};

void PrintTo(const KeysCase &k, std::ostream *os) { *os << k.what; }

class TakesKeys : public testing::TestWithParam<KeysCase> {};

// Whether the window takes keys is what the server does with a key typed right then.
TEST_P(TakesKeys, WhenATypedKeyReachesTheClient)
{
    const KeysCase &k = GetParam();
    support::VirtualXServer server(640, 480, std::chrono::seconds(60));
    ASSERT_TRUE(server.started()) << "Xvfb didn't start";
    Display *client = XOpenDisplay(server.display().c_str());
    Display *tests = XOpenDisplay(server.display().c_str());
    ASSERT_TRUE(client && tests);
    Window top = XCreateSimpleWindow(client, DefaultRootWindow(client), 0, 0, 300, 200, 0, 0, 0);
    Window child = XCreateSimpleWindow(client, top, 50, 50, 100, 100, 0, 0, 0);
    XSelectInput(client, top, k.top_mask | ExposureMask);
    XSelectInput(client, child, k.child_mask);
    XMapWindow(client, child);
    XMapWindow(client, top);
    XSync(client, False);
    XWarpPointer(tests, None, DefaultRootWindow(tests), 0, 0, 0, 0, k.pointer_in_child ? 100 : 500,
                 k.pointer_in_child ? 100 : 400);
    XSync(tests, False);
    ASSERT_TRUE(support::viewable(tests, top));

    EXPECT_EQ(support::takes_keys(tests, top), k.reached);
    support::press_key(tests, top, XK_a);
    // The server sent the key on before it answered the press's sync: one round trip of
    // the client's own brings it in, if it was sent to the client at all.
    XSync(client, False);
    XEvent ev;
    bool got = XCheckMaskEvent(client, KeyPressMask, &ev);
    EXPECT_EQ(got, k.reached) << "the key " << (got ? "reached" : "never reached") << " the client";
    if (got) {
        EXPECT_EQ(XLookupKeysym(&ev.xkey, 0), KeySym(XK_a));
    }
    XCloseDisplay(tests);
    XCloseDisplay(client);
}

const KeysCase keys_cases[] = {
    {"mapped_before_keys_are_asked_for", KeyReleaseMask, 0, false, false},
    {"keys_asked_for_on_the_window", KeyPressMask | KeyReleaseMask, 0, false, true},
    {"pointer_over_a_child_that_asks", 0, KeyPressMask, true, true},
    {"pointer_over_a_child_that_passes_keys_up", KeyPressMask, 0, true, true},
    {"child_asks_but_pointer_elsewhere", 0, KeyPressMask, false, false},
    {"pointer_over_a_child_nobody_asks_on", 0, 0, true, false},
};

INSTANTIATE_TEST_SUITE_P(XWindow, TakesKeys, testing::ValuesIn(keys_cases),
                         [](const auto &info) { return std::string(info.param.what); });

} // namespace
