// The MinGW C runtime's way into the start-up: it runs the constructors before main,
// without arguments, and has the program's arguments in __argc and __argv by then. (It
// runs no .init_array.)
#include <cstdlib>

#include "platform/startup.h"

namespace {

[[gnu::constructor]] void enter_start_up() { start_up(__argc, __argv); }

} // namespace
