#pragma once

#include <initializer_list>
#include <termios.h>

namespace support {

// A terminal's size in cells, and its text area in pixels where the terminal says (0 where not).
struct TerminalSize {
    unsigned short cols = 80, rows = 24;
    unsigned short xpixel = 0, ypixel = 0;
};

// A pseudo-terminal of a given size, in the modes given or the system's. The test keeps
// the master side; a child takes the other as its controlling terminal. Both descriptors
// close on exec.
class PseudoTerminal {
public:
    explicit PseudoTerminal(const TerminalSize &size, const termios *modes = nullptr);
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    bool opened() const { return master_ >= 0; }
    int master() const { return master_; }
    // The child's side, until released.
    int terminal() const { return terminal_; }

    // In the child: a session of its own with this terminal controlling it, and the
    // terminal as each of the descriptors named. False on failure.
    bool take(std::initializer_list<int> fds) const;
    // In the parent once the child has started: then the child holds the last copy of
    // its side, and reading the master side ends (EIO) when the child is gone.
    void release_terminal();
    // As a terminal window does when it changes size; false when refused.
    bool resize(const TerminalSize &size);
    // The master side closed, as when the terminal's window is closed.
    void hang_up();

private:
    int master_ = -1, terminal_ = -1;
};

} // namespace support
