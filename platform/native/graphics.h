#pragma once

#include <chrono>
#include <deque>
#include <memory>

#include "platform/native/screen.h"

// The graphics screen of the native platforms: the framebuffer that putpixel writes and
// the screen that shows it, with graphresult, getmaxx, getmaxy and putpixel (graphics.cpp).
// A platform's initgraph opens a screen on the framebuffer, its closegraph closes it.

Framebuffer &graphics_framebuffer();
// initgraph's outcome: the screen that opened, or nullptr where none could.
void graphics_opened(std::unique_ptr<Screen> screen);
// The screen closed, the framebuffer emptied.
void graphics_closed();

// The graphics screen's upkeep, driven by the keyboard's polls from inside the drawing
// loop: the open screen's own events handled (keys pressed in a window appended to
// keys) and, when one is due, a frame drawn.
void present_frames(std::chrono::steady_clock::time_point now, std::deque<int> &keys);
