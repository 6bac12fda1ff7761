#pragma once

// What one key press is in the terminal's bytes.
#include <cstddef>
#include <string_view>

// The bytes of the key at the start of s: a UTF-8 character whole, else one byte.
std::size_t key_length(std::string_view s);
