#pragma once

// The console and graphics services the program is written against: the hall's seam,
// which each platform answers (docs/porting.md). Beside it in the hall:
//   classic_screen.h       the classic screen: 640 x 480, the palette, the driver codes
//   kbhit_countdown.h      how often kbhit looks, the same on every platform
//   checked_scanf.cpp      the program's scanf, checked: a number beyond a double is an overflow
//   command_line.cpp       --help and --version; every other argument ignored
//   startup.cpp            what runs before main, in one fixed order (startup.h)
// The program's own arithmetic, which a platform only sets up, is in extended/; what the
// native platforms share is in native/, each platform in a folder of its own.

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
