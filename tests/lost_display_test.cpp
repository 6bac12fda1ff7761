// The X server goes away while the program draws in its window: the run ends at once,
// with one line naming the display, status 1, the terminal as before, nothing left.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tests/terminal_session.h"

namespace {

using namespace pty;

// An Xvfb on a display number it picks itself.
class XServer {
public:
    XServer()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            int null = open("/dev/null", O_RDWR);
            dup2(null, STDIN_FILENO);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                   static_cast<char *>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        for (auto deadline = Clock::now() + patience; pid_ > 0 && Clock::now() < deadline;) {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 100) <= 0)
                continue;
            char ch;
            if (read(fds[0], &ch, 1) != 1 || ch == '\n')
                break;
            number += ch;
        }
        close(fds[0]);
        if (!number.empty())
            name_ = ":" + number;
    }
    ~XServer() { kill_it(); }
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;

    const std::string &name() const { return name_; }
    void kill_it()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    std::string name_;
};

TEST(Window, LostDisplayEndsTheRunWithOneLineAndStatus1)
{
    XServer x;
    ASSERT_FALSE(x.name().empty()) << "Xvfb didn't start (is the xvfb package installed?)";
    PtyOptions o;
    o.env.push_back("DISPLAY=" + x.name());
    Session s(o);
    ASSERT_TRUE(s.answer(drawing_run));
    // Nothing reaches the terminal while the window draws: look at its modes instead.
    auto deadline = Clock::now() + patience;
    while (!s.keyboard_polled() && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(s.keyboard_polled()) << "the drawing never began:\n" << printable(s.output());
    x.kill_it();
    ASSERT_TRUE(s.wait_for_end());
    EXPECT_TRUE(exited_with(s, 1));
    // After the last answer's echo, that line alone: no message of Xlib's, nothing twice.
    size_t last_prompt = s.output().rfind(prompts.back());
    ASSERT_NE(last_prompt, std::string::npos) << printable(s.output());
    EXPECT_EQ(s.output().substr(last_prompt + prompts.back().size()),
              on_terminal(drawing_run.back() + "\nConnection to display " + x.name() + " lost\n"))
        << printable(s.output());
    EXPECT_TRUE(s.modes_as_before());
    EXPECT_TRUE(s.nothing_left());
}

} // namespace
