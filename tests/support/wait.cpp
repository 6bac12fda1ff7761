/*
 * Tests the condition before the clock, so even a zero timeout checks it once, and a slow
 * condition can overrun the deadline.
 */
#include "tests/support/wait.h"

#include <thread>

namespace support {

bool wait_for(std::chrono::milliseconds timeout, const std::function<bool()> &cond)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (cond())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace support
