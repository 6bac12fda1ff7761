// Draws the icon's orbit with the program's own map and drawing loop on the tests'
// recording platform, and writes the pixels the loop set as a PNG on standard output:
//   orbit_icon SIZE
// The picture is the program's screen: colour 1 on background colour 0.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "model/population.h"
#include "orbit/orbit.h"
#include "tests/fake_platform.h"

namespace {

// The orbit of the README's pictures, its window drawn in to the attractor.
constexpr double params[6] = {2.92, -1.74, 0.24, 0, 0.44, 0.87};
constexpr double xs = 0.3, ys = 0.4, xmin = 0.6, xmax = 1.42, ymin = 0.0, ymax = 0.43;
constexpr long steps = 400000;
// Colours 0 and 1 of the classic 16-colour palette.
constexpr std::uint8_t palette[6] = {0x00, 0x00, 0x00, 0x00, 0x00, 0xAA};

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
        s1 = (s1 + ch) % 65521;
        s2 = (s2 + s1) % 65521;
    }
    put32(z, s2 << 16 | s1);
    return z;
}

// One bit per pixel, indexed into the two-colour palette.
std::string png_of(const std::vector<bool> &lit, int size)
{
    make_crc_table();
    std::string header;
    put32(header, static_cast<std::uint32_t>(size));
    put32(header, static_cast<std::uint32_t>(size));
    header += std::string("\x01\x03\x00\x00\x00", 5);
    size_t row_bytes = (static_cast<size_t>(size) + 7) / 8;
    std::string raw;
    for (int m = 0; m < size; ++m) {
        std::string row(row_bytes + 1, '\0'); // filter byte 0: none
        for (int l = 0; l < size; ++l)
            if (lit[static_cast<size_t>(m) * size + l])
                row[1 + l / 8] = static_cast<char>(row[1 + l / 8] | 0x80 >> (l % 8));
        raw += row;
    }
    std::string png = "\x89PNG\r\n\x1a\n";
    chunk(png, "IHDR", header);
    chunk(png, "PLTE", std::string(reinterpret_cast<const char *>(palette), sizeof palette));
    chunk(png, "IDAT", zlib_stored(raw));
    chunk(png, "IEND", "");
    return png;
}

} // namespace

int main(int argc, char **argv)
{
    int size = argc == 2 ? std::atoi(argv[1]) : 0;
    if (size < 8 || size > 1024) {
        std::fprintf(stderr, "usage: orbit_icon SIZE (8 to 1024)\n");
        return 2;
    }
    a = params[0], b = params[1], c = params[2], d = params[3], e = params[4], f = params[5];
    fake.maxx = fake.maxy = size - 1;
    fake.key_after = steps;
    orbit(xs, ys, xmin, xmax, ymin, ymax, 1);
    if (fake.log.empty() || fake.log.back() != "getch") {
        std::fprintf(stderr, "orbit_icon: the orbit did not run its %ld steps\n", steps);
        return 1;
    }
    std::vector<bool> lit(static_cast<size_t>(size) * size);
    for (const std::string &entry : fake.log) {
        std::istringstream in(entry);
        std::string call;
        int l, m, colour;
        if (in >> call >> l >> m >> colour && call == "putpixel" && colour == 1)
            lit[static_cast<size_t>(m) * size + l] = true;
    }
    std::string png = png_of(lit, size);
    std::fwrite(png.data(), 1, png.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
