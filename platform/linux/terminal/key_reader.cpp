/*
 * Splits the terminal's bytes into single keys. key_extent judges from the bytes so far where the
 * first key ends, or that more may follow; read_key asks it again after each byte until the key is
 * whole or no byte comes in time. Nothing is kept between calls, and both extent functions need at
 * least one byte.
 */
#include "platform/linux/terminal/key_reader.h"

#include "platform/linux/terminal/terminal.h"

namespace {

constexpr unsigned char escape = 0x1b;

unsigned char byte(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

// A character, as the character set has them.
KeyExtent character(std::string_view s, bool utf8) { return utf8 ? utf8_key(s) : KeyExtent{1, true}; }

} // namespace

KeyExtent utf8_key(std::string_view s)
{
    unsigned char lead = byte(s, 0);
    std::size_t want = lead < 0xC2 || lead > 0xF4 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    for (std::size_t n = 1; n < want; ++n) {
        if (n == s.size())
            return {n, false};
        // E2 82 41 ends at 2: the 41 is left for the next key.
        if ((byte(s, n) & 0xC0) != 0x80)
            return {n, true};
    }
    return {want, true};
}

KeyExtent key_extent(std::string_view s, bool utf8)
{
    if (byte(s, 0) != escape)
        return character(s, utf8);
    // A lone ESC stays open; only the wait running out in read_key makes it a key.
    if (s.size() < 2)
        return {1, false};
    if (s[1] == '[') {
        for (std::size_t i = 2; i < s.size(); ++i) {
            unsigned char c = byte(s, i);
            if (c >= 0x40 && c <= 0x7E)
                return {i + 1, true};
            // Not a parameter or an intermediate: the next key's.
            if (c < 0x20 || c > 0x3F)
                return {i, true};
            // Bounds a sequence without a final byte at 34 bytes, ESC [ included.
            if (i + 1 == 2 + key_sequence_most)
                return {i + 1, true};
        }
        return {s.size(), false};
    }
    if (s[1] == 'O')
        return s.size() < 3 ? KeyExtent{2, false} : KeyExtent{3, true};
    // ESC C3 gives 2, not whole; A9 after it gives 3, whole.
    KeyExtent alt = character(s.substr(1), utf8);
    return {1 + alt.length, alt.whole};
}

ReadKey read_key(const std::function<int(int)> &next_byte, bool utf8)
{
    ReadKey key;
    for (int c = next_byte(0); c != EOF; c = next_byte(terminal_key_window_ms)) {
        key.bytes += static_cast<char>(c);
        KeyExtent extent = key_extent(key.bytes, utf8);
        if (!extent.whole)
            continue;
        // Each byte is looked at as it comes: only the last can be beyond the key.
        if (extent.length < key.bytes.size()) {
            // Taken unsigned, so that a byte FF isn't mistaken for EOF.
            key.over = byte(key.bytes, key.bytes.size() - 1);
            key.bytes.pop_back();
        }
        break;
    }
    return key;
}
