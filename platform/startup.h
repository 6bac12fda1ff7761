#pragma once

// The start-up: its steps, run by start_up before main, in this order. Each platform
// calls start_up its own way, once, with the program's arguments (platform/startup.cpp).
void start_up(int argc, char **argv);

// --help and --version answered, and the program ended, before anything else runs
// (command_line.cpp); every other argument is ignored.
void answer_command_line(int argc, char **argv);
// The platform supplies the other three (on Linux: linux/console.cpp,
// linux/terminal/charset.cpp, linux/fpu/settings.cpp).
// Standard output unbuffered.
void unbuffer_output();
// Standard output converted to the terminal's character set.
void convert_standard_output();
// The floating-point settings of the run and its fault handler.
void set_floating_point();
