// The graphics screen as sixel images (xterm as a VT340, mlterm, foot, WezTerm, ...).
// With sixel display mode on, every image starts at the top left and nothing scrolls;
// zero bits are transparent, so a frame sends only the pixels that changed, and a
// band of six rows with no change is a bare graphics new line.
#include <algorithm>

#include "platform/native/screen.h"
#include "platform/linux/terminal/image.h"

namespace {

constexpr int band_rows = 6;
constexpr int colors = 16;
constexpr char image_start[] = "\x1bP0;1;0q\"1;1"; // transparent zero bits, square pixels
constexpr char image_end[] = "\x1b\\";
// Painted black, then sixel display mode: every image at the top left, and nothing scrolls.
constexpr Joined set_up(paint_black, "\x1b[?80h");
constexpr char undo[] = "\x1b[?80l";

// A colour register takes whole percents of each channel.
int percent(std::uint32_t rgb, int shift) { return (int((rgb >> shift) & 0xFF) * 100 + 127) / 255; }

void append_run(std::string &out, char sixel, int n)
{
    if (n > 3) {
        out += '!';
        out += std::to_string(n);
        out += sixel;
    } else {
        out.append(std::size_t(n), sixel);
    }
}

class SixelEncoder final : public ImageEncoder {
public:
    SixelEncoder(int width, int height, int scale)
        : width_(width), height_(height), scale_(scale), shown_(width, height),
          bits_(std::size_t(colors) * width, 0), row_changed_(std::size_t(height), false)
    {
    }

    void frame(const Framebuffer &fb, std::string &out) override
    {
        bool any = false;
        for (int y = 0; y < height_; ++y)
            any |= row_changed_[std::size_t(y)] = shown_.row_changed(fb, y);
        if (!any)
            return;
        body_.clear();
        unsigned used = 0;
        int bands = (height_ * scale_ + band_rows - 1) / band_rows, pending_lines = 0;
        for (int band = 0; band < bands; ++band) {
            unsigned colors_here = band_colors(fb, band);
            if (colors_here) {
                body_.append(std::size_t(pending_lines), '-');
                pending_lines = 0;
                append_band(colors_here);
                used |= colors_here;
            }
            ++pending_lines; // sent only if a changed band follows
        }
        out += image_start;
        out += ';';
        out += std::to_string(width_ * scale_);
        out += ';';
        out += std::to_string(height_ * scale_);
        for (int c = 0; c < colors; ++c)
            if (used >> c & 1) {
                out += '#';
                out += std::to_string(c);
                out += ";2;";
                out += std::to_string(percent(classic_palette[c], 16));
                out += ';';
                out += std::to_string(percent(classic_palette[c], 8));
                out += ';';
                out += std::to_string(percent(classic_palette[c], 0));
            }
        out += body_;
        out += image_end;
        shown_.take(fb);
    }

    void forget() override { shown_.forget(); }
    const char *enter() const override { return set_up.text; }
    const char *leave() const override { return undo; }
    const char *close() const override { return image_end; }

private:
    // Fills bits_ with the band's changed pixels, by colour and column; the colours found.
    unsigned band_colors(const Framebuffer &fb, int band)
    {
        unsigned found = 0;
        int top = band * band_rows, bottom = std::min(top + band_rows, height_ * scale_);
        for (int y = top / scale_; y <= (bottom - 1) / scale_; ++y) {
            if (!row_changed_[std::size_t(y)])
                continue;
            // The band's sixel bits that this picture row covers.
            int first = std::max(y * scale_, top) - top, last = std::min((y + 1) * scale_, bottom) - top;
            std::uint8_t mask = std::uint8_t(((1 << last) - 1) & ~((1 << first) - 1));
            for (int x = 0; x < width_; ++x)
                if (shown_.changed(fb, x, y)) {
                    int c = fb.at(x, y) & (colors - 1);
                    if (!(found >> c & 1)) {
                        std::fill_n(bits_.begin() + std::ptrdiff_t(c) * width_, width_, 0);
                        found |= 1u << c;
                    }
                    bits_[std::size_t(c) * width_ + x] |= mask;
                }
        }
        return found;
    }

    // Each colour of the band in turn from the left edge, trailing empty columns left out.
    void append_band(unsigned colors_here)
    {
        bool first = true;
        for (int c = 0; c < colors; ++c) {
            if (!(colors_here >> c & 1))
                continue;
            if (!first)
                body_ += '$';
            first = false;
            body_ += '#';
            body_ += std::to_string(c);
            const std::uint8_t *row = &bits_[std::size_t(c) * width_];
            int end = width_;
            while (end > 0 && row[end - 1] == 0)
                --end;
            for (int x = 0; x < end;) {
                int run = x + 1;
                while (run < end && row[run] == row[x])
                    ++run;
                append_run(body_, char('?' + row[x]), (run - x) * scale_);
                x = run;
            }
        }
    }

    int width_, height_, scale_;
    ShownPixels shown_;
    std::vector<std::uint8_t> bits_; // colours x columns: the current band's sixels
    std::vector<bool> row_changed_;
    std::string body_;
};

} // namespace

std::unique_ptr<ImageEncoder> sixel_encoder(int width, int height, int scale)
{
    return std::make_unique<SixelEncoder>(width, height, scale);
}
