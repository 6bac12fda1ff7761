#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <sys/types.h>

namespace support {

class ChildProcess;

// An Xvfb of the given screen size on a display number it picks itself, stopped with
// the object. Nothing connects to it here.
class VirtualXServer {
public:
    VirtualXServer(int width, int height, std::chrono::milliseconds timeout);
    ~VirtualXServer();
    VirtualXServer(const VirtualXServer &) = delete;
    VirtualXServer &operator=(const VirtualXServer &) = delete;

    bool started() const { return !display_.empty(); }
    const std::string &display() const { return display_; } // ":N", for DISPLAY
    // The server's process, to stop it (SIGSTOP) as a display that hangs; it is continued
    // before it is asked to end.
    pid_t pid() const;

private:
    std::unique_ptr<ChildProcess> server_;
    std::string display_;
};

} // namespace support
