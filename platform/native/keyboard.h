#pragma once

// kbhit, kbhit_skippable and getch of the native platforms (keyboard.cpp): the keys
// pressed in the window and those of the platform's own input, the terminal's or the
// console's, which each platform's keyboard gives through these two.

// Whether a key of the platform's own input waits; never waits itself.
bool own_key_waiting();
// For getch, once the drawing has left graphics mode: with no window key taken, the next
// key of the platform's own input, waited for (EOF where none can come); after a window
// key, nothing more is taken. Either way the keyboard is done with the drawing's keys.
int take_own_key(bool window_key_taken);
