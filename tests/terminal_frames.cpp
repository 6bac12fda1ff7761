// Draws an orbit's picture with one of the image encoders straight onto the terminal,
// in a few frames that each add part of it, then waits to be killed: the encoders
// alone, as a real terminal shows them. With "cut", the first frame stops halfway, is
// ended as the program ends a frame cut short, and everything is drawn anew.
//   terminal_frames sixel|kitty SCALE a b c d e f xs ys xmin xmax ymin ymax [cut]
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "platform/linux/terminal/image.h"
#include "tests/native_pixels.h"

namespace {

constexpr int frames = 4;

void write_all(const std::string &s)
{
    for (std::size_t at = 0; at < s.size();) {
        ssize_t n = write(STDOUT_FILENO, s.data() + at, s.size() - at);
        if (n <= 0)
            return;
        at += std::size_t(n);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 15 && !(argc == 16 && std::strcmp(argv[15], "cut") == 0))
        return 2;
    bool cut = argc == 16;
    bool sixel = std::strcmp(argv[1], "sixel") == 0;
    int scale = std::atoi(argv[2]);
    double v[12];
    for (int i = 0; i < 12; ++i)
        v[i] = std::strtod(argv[3 + i], nullptr);
    std::vector<std::uint8_t> picture =
        native_pixels({v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11]});
    if (picture.empty())
        return 3;

    auto encoder = sixel ? sixel_encoder(native_width, native_height, scale)
                         : kitty_encoder(native_width, native_height, scale);
    // Alternate screen, cursor hidden, painted black; sixel images from the top left.
    std::string out = "\x1b[?1049h\x1b[?25l\x1b[40m\x1b[2J";
    if (sixel)
        out += "\x1b[?80h";
    Framebuffer fb;
    fb.reset(native_width, native_height);
    for (int k = 1; k <= frames; ++k) {
        // Every frame adds pixels all over the screen, in bands that were sent before.
        for (std::size_t i = 0; i < picture.size(); ++i)
            if (int(i % frames) < k)
                fb.pixels[i] = Pixel(picture[i]);
        encoder->frame(fb, out);
        if (cut && k == 1) {
            out.resize(out.size() / 2);
            out += encoder->close();
            out += "\x1b[40m\x1b[2J";
            encoder->forget();
            encoder->frame(fb, out);
        }
        write_all(out);
        out.clear();
        usleep(30000);
    }
    for (;;)
        pause();
}
