#pragma once

// The console and graphics services the program is written against. The window,
// the terminal and the keyboard behind them live in this folder's other files.

// Text screen
void clrscr();

// Keyboard: the terminal, and the window while one is open
int kbhit();
int getch();

// Graphics screen
void initgraph(int *driver, int *mode, const char *path);
int graphresult();
int getmaxx();
int getmaxy();
void putpixel(int x, int y, int color);
void closegraph();
