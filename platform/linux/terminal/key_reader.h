#pragma once

// What one key press is in the terminal's bytes: the one rule, for the keys the program
// takes (input.cpp) and for those typed among the terminal's replies (detect.cpp).
#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

// Where the key that s begins ends: whole, it is the first length bytes of s; else all
// of s belongs to it and more may follow.
struct KeyExtent {
    std::size_t length;
    bool whole;
};

// A UTF-8 character: a lead byte C2 … F4 and as many continuation bytes as it announces,
// up to the first byte that is none; any other byte alone.
KeyExtent utf8_key(std::string_view s);

// One key: ESC [ with its parameters and intermediates through the final byte (at most
// key_sequence_most bytes after the ESC [), ESC O and one more byte, ESC and a character
// (Alt and that key); else a character, in UTF-8 where the character set is.
constexpr std::size_t key_sequence_most = 32;
KeyExtent key_extent(std::string_view s, bool utf8);

// Reads one key with next_byte(wait_ms), which gives a byte or EOF when none came in
// time: the first byte without waiting, each later one within terminal_key_window_ms.
// A key whose next byte does not come ends with what came. A byte that came but begins
// the next key is given back as over (else over is EOF).
struct ReadKey {
    std::string bytes;
    int over = EOF;
};
ReadKey read_key(const std::function<int(int)> &next_byte, bool utf8);
