#pragma once

// The console and graphics services the program is written against. Behind them:
//   startup.cpp            what runs before main, in one fixed order (startup.h)
//   command_line.cpp       --help and --version; every other argument ignored
//   console.cpp            clrscr; standard output unbuffered
//   keyboard.cpp           kbhit, kbhit_skippable, getch: when to look for a key, what one key is
//   graphics.cpp           initgraph … closegraph: the backend chosen, the framebuffer, frames paced
//   graphics.h             present_frames: a frame drawn and the screen's events, from the keyboard's polls
//   screen.h               the framebuffer, and what each backend implements
//   checked_scanf.cpp      the program's scanf, checked: a number beyond a double is an overflow
//   fpu/settings.cpp       the run's floating-point settings; a trapped fault ends the run
//   fpu/mask.h             traps masked while library code runs
// The program's own arithmetic, which the platform only sets up, is in extended/.
//   terminal/terminal.cpp  the terminal's modes and screen, with signals and job control: put back always
//   terminal/input.cpp     its keys, type-ahead and the terminal's replies told apart (replies.cpp)
//   terminal/device.cpp    which descriptors are the terminal, whose it is now, bounded writes
//   terminal/charset.cpp   the terminal's character set, from LC_CTYPE
//   terminal/cell_screen.cpp  the graphics screen in the terminal's character cells
//   terminal/cells.cpp     the cell frames, cells.h: 2 x 4 pixels a braille cell, or 1 x 2 in ASCII
//   terminal/image_screen.cpp  the 640 x 480 screen in a terminal that shows images: asked, sized, framed
//   terminal/sixel.cpp, kitty.cpp, image.h  that screen's frames in sixel and the kitty protocol
//   terminal/detect.cpp    what the terminal can show, from its answers to the queries
//   terminal/replies.cpp   the terminal's replies told from keys by their timing
//   window/sdl.cpp         the graphics screen in a desktop window (window/none.cpp without SDL2)
//   window/screen_thread.cpp  the window run on a thread of its own: the drawing never waits for it
//   web/                   the program as a web page: its console, canvas and keys (emscripten)

// Text screen
void clrscr();

// Keyboard: the terminal, and the window while one is open
int kbhit();
int getch();
// How many of the next kbhit calls would answer 0 without looking at anything. They
// count as made: the caller takes that many steps without a call among them.
int kbhit_skippable();

// Graphics screen
void initgraph(int *driver, int *mode, const char *path);
int graphresult();
int getmaxx();
int getmaxy();
void putpixel(int x, int y, int color);
void closegraph();
