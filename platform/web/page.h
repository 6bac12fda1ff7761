#pragma once

#include <cstdint>

// What the page's JavaScript (library.js) offers the module. The calls marked as
// waiting suspend the program through Asyncify until the page resumes it.
extern "C" {
// Keys and typed-ahead input waiting for getch.
int page_keys_waiting();
// Waiting: hands the worker its turn (the page's keys, a frame sent) and resumes after it.
void page_yield();
// Waiting when none is there: takes one key.
int page_take_key();
// Shows the canvas in place of the text screen; pixels are width * height RGBA words.
// changed[y] is set when row y changes: the page is sent the rows set in its next frame,
// clearing them.
void page_graphics_open(const std::uint32_t *pixels, std::uint8_t *changed, int width, int height);
// Brings back a blank text screen, cursor top left.
void page_graphics_close();
void page_clear_text();
}
