#include "platform/native/screen.h"

// Built without SDL2: the terminal is the only graphics screen.
std::unique_ptr<Screen> open_window(Framebuffer &) { return nullptr; }
