// What runs before main: one start-up function, so that the order of the steps is this
// file's and not the linker's. Each platform enters it its own way before main (glibc's
// in platform/linux/startup_entry.cpp), from a library that is linked whole, so that no
// step can be dropped from the program for want of a caller.
#include "platform/startup.h"

void start_up(int argc, char **argv)
{
    answer_command_line(argc, argv);
    unbuffer_output();
    convert_standard_output();
    set_floating_point();
}
