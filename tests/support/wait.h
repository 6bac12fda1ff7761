#pragma once

#include <chrono>
#include <functional>

namespace support {

// Polls cond every few milliseconds until it holds (true) or the time is up (false).
bool wait_for(std::chrono::milliseconds timeout, const std::function<bool()> &cond);

} // namespace support
