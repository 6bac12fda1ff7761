// What runs before main: one start-up function, so that the order of the steps is this
// file's and not the linker's. It lives in the platform's object library, which is
// linked whole, so no step can be dropped from the program for want of a caller.
#include "platform/startup.h"

namespace {

void start_up(int argc, char **argv, char **)
{
    answer_command_line(argc, argv);
    unbuffer_output();
    convert_standard_output();
    set_floating_point();
}

// glibc calls what .init_array holds with the program's arguments; main keeps ignoring
// them. A constructor attribute would not do: link-time optimisation merges constructors
// into one function that calls them without arguments. Not const: the section is
// writable, and a constant in it conflicts with the compiler's own entries.
[[gnu::section(".init_array"), gnu::used]] void (*start_up_entry)(int, char **, char **) = start_up;

} // namespace
