#pragma once

#include <cstdint>

// What the page's JavaScript (library.js) offers the module. The calls marked as
// waiting suspend the program through Asyncify until the page resumes it.
extern "C" {
// Keys and typed-ahead input waiting for getch.
int page_keys_waiting();
// Waiting: hands the browser its turn (frames, key events) and resumes soon after.
void page_yield();
// Waiting when none is there: takes one key.
int page_take_key();
// Shows the canvas in place of the text screen; pixels are width * height RGBA words,
// and the page shows a frame when *changed is set, clearing it.
void page_graphics_open(const std::uint32_t *pixels, std::uint8_t *changed, int width, int height);
// Brings back a blank text screen, cursor top left.
void page_graphics_close();
void page_clear_text();
}
