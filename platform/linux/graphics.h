#pragma once

#include <chrono>
#include <deque>

// The graphics screen's upkeep, driven by the keyboard's polls from inside the drawing
// loop: the open screen's own events handled (keys pressed in a window appended to
// keys) and, when one is due, a frame drawn.
void present_frames(std::chrono::steady_clock::time_point now, std::deque<int> &keys);
