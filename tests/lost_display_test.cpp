// The X server goes away while the program draws in its window: the run ends at once,
// with one line naming the display, status 1, the terminal as before, nothing left.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "tests/support/virtual_x_server.h"
#include "tests/terminal_session.h"

namespace {

using namespace pty;

TEST(Window, LostDisplayEndsTheRunWithOneLineAndStatus1)
{
    auto x = std::make_unique<support::VirtualXServer>(1024, 768, patience);
    ASSERT_TRUE(x->started()) << "Xvfb didn't start (is the xvfb package installed?)";
    const std::string display = x->display();
    PtyOptions o;
    o.env.push_back("DISPLAY=" + display);
    Session s(o);
    ASSERT_TRUE(s.answer(drawing_run));
    // Nothing reaches the terminal while the window draws: look at its modes instead.
    auto deadline = Clock::now() + patience;
    while (!s.keyboard_polled() && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(s.keyboard_polled()) << "the drawing never began:\n" << printable(s.output());
    x.reset(); // the server ends, closing every connection
    ASSERT_TRUE(s.wait_for_end());
    EXPECT_TRUE(exited_with(s, 1));
    // After the last answer's echo, that line alone: no message of Xlib's, nothing twice.
    size_t last_prompt = s.output().rfind(prompts.back());
    ASSERT_NE(last_prompt, std::string::npos) << printable(s.output());
    EXPECT_EQ(s.output().substr(last_prompt + prompts.back().size()),
              on_terminal(drawing_run.back() + "\nConnection to display " + display + " lost\n"))
        << printable(s.output());
    EXPECT_TRUE(s.modes_as_before());
    EXPECT_TRUE(s.nothing_left());
}

} // namespace
