#pragma once

#include <string>
#include <utility>
#include <vector>

// A recording stand-in for the platform and the map, for testing the drawing loop. The
// map, which returns images, is fake_map.cpp: a test of the model's own map leaves it out.
struct FakePlatform {
    int maxx = 639, maxy = 479;
    bool graphics_fails = false;
    long key_after = -1;        // kbhit calls that find no key before one waits; -1: never
    long step_limit = 100000;   // a key arrives after this many map steps, so no test can hang
    long skippable = 2;         // kbhit calls that kbhit_skippable answers for at a time
    std::vector<std::pair<double, double>> images; // what the map returns, step by step; the last repeats
    long steps = 0, kbhit_calls = 0;
    std::vector<std::string> log; // "initgraph", "putpixel l m c", "closegraph", "getch", "print <text>"
    std::string printed;          // everything written to standard output so far
};
extern FakePlatform fake;

// Runs f with standard output captured into fake.printed, each write logged in order;
// false when the capture could not be set up or undone.
[[nodiscard]] bool capture_output(void (*f)());
