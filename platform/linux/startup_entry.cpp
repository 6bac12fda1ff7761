// glibc's way into the start-up: what .init_array holds runs before main.
#include "platform/startup.h"

namespace {

void enter_start_up(int argc, char **argv, char **) { start_up(argc, argv); }

// glibc calls what .init_array holds with the program's arguments; main keeps ignoring
// them. A constructor attribute would not do: link-time optimisation merges constructors
// into one function that calls them without arguments. Not const: the section is
// writable, and a constant in it conflicts with the compiler's own entries.
[[gnu::section(".init_array"), gnu::used]] void (*start_up_entry)(int, char **, char **) = enter_start_up;

} // namespace
