#pragma once

// The steps of the start-up that platform/startup.cpp runs before main, in this order.

// --help and --version answered, and the program ended, before anything else runs
// (command_line.cpp); every other argument is ignored.
void answer_command_line(int argc, char **argv);
// Standard output unbuffered (console.cpp).
void unbuffer_output();
// Standard output converted to the terminal's character set (terminal/charset.cpp).
void convert_standard_output();
// The floating-point settings of the run and its fault handler (fpu/settings.cpp).
void set_floating_point();
