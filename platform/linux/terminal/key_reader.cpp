#include "platform/linux/terminal/key_reader.h"

std::size_t key_length(std::string_view s)
{
    unsigned char lead = static_cast<unsigned char>(s[0]);
    std::size_t want = lead < 0xC2 || lead > 0xF4 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    std::size_t n = 1;
    while (n < want && n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        ++n;
    return n;
}
