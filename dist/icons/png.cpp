/*
 * Builds a two-colour PNG in memory. The pixels are packed into rows of bits, wrapped in a zlib
 * stream and appended as chunks in the order the format demands. Each chunk's checksum reads
 * crc_table, so make_crc_table has to run before the first chunk.
 */
#include "png.h"

#include <algorithm>

namespace {

std::uint32_t crc_table[256];

void make_crc_table()
{
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        crc_table[n] = c;
    }
}

void put32(std::string &s, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        s += static_cast<char>((v >> shift) & 0xFF);
}

void chunk(std::string &png, const char *type, const std::string &data)
{
    put32(png, static_cast<std::uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    std::uint32_t c = 0xFFFFFFFFu;
    // The CRC covers the type and the data but not the length, which is why the length went out
    // separately.
    for (unsigned char ch : body)
        c = crc_table[(c ^ ch) & 0xFF] ^ (c >> 8);
    png += body;
    put32(png, c ^ 0xFFFFFFFFu);
}

// A zlib stream of stored (uncompressed) deflate blocks: the same bytes on every machine.
std::string zlib_stored(const std::string &raw)
{
    std::string z = "\x78\x01";
    const size_t block = 65535;
    // The test for at == 0 gives empty input its one final block; 70000 bytes become blocks of
    // 65535 and 4465.
    for (size_t at = 0; at == 0 || at < raw.size(); at += block) {
        size_t n = std::min(block, raw.size() - at);
        z += static_cast<char>(at + n == raw.size() ? 1 : 0);
        z += static_cast<char>(n & 0xFF);
        z += static_cast<char>(n >> 8);
        z += static_cast<char>(~n & 0xFF);
        z += static_cast<char>((~n >> 8) & 0xFF);
        z += raw.substr(at, n);
    }
    std::uint32_t s1 = 1, s2 = 0;
    for (unsigned char ch : raw) {
        // Reducing at every byte keeps both sums below 65521, so s2 fits the upper 16 bits.
        s1 = (s1 + ch) % 65521;
        s2 = (s2 + s1) % 65521;
    }
    put32(z, s2 << 16 | s1);
    return z;
}

} // namespace

std::string two_colour_png(const std::vector<bool> &lit, int size, std::uint32_t off, std::uint32_t on)
{
    make_crc_table();
    std::string header;
    put32(header, static_cast<std::uint32_t>(size));
    put32(header, static_cast<std::uint32_t>(size));
    // The explicit length keeps the zero bytes, which would otherwise end the string early.
    header += std::string("\x01\x03\x00\x00\x00", 5);
    size_t row_bytes = (static_cast<size_t>(size) + 7) / 8;
    std::string raw;
    for (int m = 0; m < size; ++m) {
        std::string row(row_bytes + 1, '\0'); // filter byte 0: none
        // Leftmost pixel in the highest bit: l = 10 sets 0x20 in row[2], after the filter byte.
        for (int l = 0; l < size; ++l)
            if (lit[static_cast<size_t>(m) * size + l])
                row[1 + l / 8] = static_cast<char>(row[1 + l / 8] | 0x80 >> (l % 8));
        raw += row;
    }
    std::string png = "\x89PNG\r\n\x1a\n";
    chunk(png, "IHDR", header);
    std::string palette;
    // off comes first, so a clear bit selects it as palette entry 0.
    for (std::uint32_t rgb : {off, on})
        for (int shift = 16; shift >= 0; shift -= 8)
            palette += static_cast<char>((rgb >> shift) & 0xFF);
    chunk(png, "PLTE", palette);
    chunk(png, "IDAT", zlib_stored(raw));
    chunk(png, "IEND", "");
    return png;
}

