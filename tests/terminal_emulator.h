#pragma once

// A real terminal emulator on a virtual X server of its own, running one command, and
// the graphics screen read back from a screenshot of its window.
#include <X11/Xlib.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/virtual_x_server.h"

enum class Emulator {
    xterm_vt340, // Debian's xterm as a VT340: sixel
    kitty,       // kitty on Mesa's software OpenGL: its graphics protocol
};

class EmulatorWindow {
public:
    // A window of cols x rows cells with a white background, so the program must paint
    // its screen black; the command runs without a display of its own. xterm writes all
    // it receives to log, where one is named.
    EmulatorWindow(Emulator kind, int cols, int rows, const std::vector<std::string> &command,
                   const std::string &log = "");
    ~EmulatorWindow();
    EmulatorWindow(const EmulatorWindow &) = delete;
    EmulatorWindow &operator=(const EmulatorWindow &) = delete;

    // The emulator's window, once it is mapped and can take keys; 0 if it never is.
    Window window();
    bool running() { return emulator_ && emulator_->running(); }
    // Characters typed into the window (digits, letters, '.', '-', '\n' for Return).
    void type(const std::string &text);
    // The window made this many pixels wide and high, as a user drags its corner.
    void resize(int width, int height);
    // How many pixels of the window are in this palette colour.
    long count_color(int color);
    // The palette colour of the window's pixel inset pixels from its bottom right
    // corner; -1 when the window can't be read.
    int color_near_corner(int inset);

    // The width x height screen at the top left of the text area, each pixel a scale x
    // scale square matched to the nearest palette colour; false with the reason when the
    // window shows no such screen.
    bool screen(int width, int height, int scale, std::vector<std::uint8_t> &pixels, std::string &why);

    // Waits until the window shows exactly the expected 640 x 480 screen (or one of
    // another size); the mismatches of the last look (0 on success), described in why.
    long wait_for_screen(int scale, const std::vector<std::uint8_t> &expected, std::string &why);
    long wait_for_screen(int width, int height, int scale, const std::vector<std::uint8_t> &expected,
                         std::string &why);

private:
    support::VirtualXServer server_;
    Display *dpy_ = nullptr;
    std::string title_;
    std::unique_ptr<support::ChildProcess> emulator_;
    Window window_ = 0;
};
