/*
 * Reads a file into a string block by block, the path form opening a stream for the other.
 */
#include "tests/support/file_text.h"

namespace support {

std::string file_text(std::FILE *f)
{
    std::string s;
    if (!f)
        return s;
    std::fflush(f);
    std::rewind(f);
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
        s.append(buf, n);
    return s;
}

std::string file_text(const std::string &path)
{
    std::FILE *f = std::fopen(path.c_str(), "rb");
    // A failed open passes null on, which gives the empty string.
    std::string s = file_text(f);
    if (f)
        std::fclose(f);
    return s;
}

} // namespace support
