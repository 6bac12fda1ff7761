// The graphics screen as one image in the kitty graphics protocol (kitty, WezTerm,
// Ghostty, Konsole). The whole image is sent once; later frames edit the changed
// rectangles of it in place. Pixels go as zlib-compressed RGB in base64, in chunks no
// longer than the terminal takes.
#include <algorithm>
#include <new>
#include <zlib.h>

#include "platform/native/screen.h"
#include "platform/linux/terminal/image.h"

namespace {

constexpr std::size_t chunk_bytes = 4096;    // longer payloads are cut, the rest printed as text
constexpr int band_rows = 16;                // a frame edits one rectangle per band of rows
constexpr char image_id[] = "1750";          // the one image this program shows
constexpr char remove_all[] = "\x1b_Ga=d,d=A,q=2\x1b\\";
// A transfer cut in a chunk that promised more (m=1) takes the next command as its
// continuation: the sequence ended, then a last, empty chunk. Where none was open, that
// chunk is a command without an image, ignored without an answer.
constexpr char end_transfer[] = "\x1b\\\x1b_Gq=2,m=0;\x1b\\";

void append_base64(std::string &out, const unsigned char *data, std::size_t n)
{
    static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < n; i += 3) {
        unsigned v = unsigned(data[i]) << 16;
        if (i + 1 < n)
            v |= unsigned(data[i + 1]) << 8;
        if (i + 2 < n)
            v |= data[i + 2];
        out += digits[v >> 18 & 63];
        out += digits[v >> 12 & 63];
        out += i + 1 < n ? digits[v >> 6 & 63] : '=';
        out += i + 2 < n ? digits[v & 63] : '=';
    }
}

class KittyEncoder final : public ImageEncoder {
public:
    KittyEncoder(int width, int height, int scale) : width_(width), height_(height), scale_(scale), shown_(width, height) {}

    void frame(const Framebuffer &fb, std::string &out) override
    {
        if (!placed_) {
            // The image is placed at the cursor; the cursor stays where it is.
            out += "\x1b[H";
            send(fb, 0, 0, width_, height_, "a=T,C=1", out);
            placed_ = true;
        } else {
            for (int top = 0; top < height_; top += band_rows)
                edit_band(fb, top, std::min(top + band_rows, height_), out);
        }
        shown_.take(fb);
    }

    void forget() override
    {
        shown_.forget();
        placed_ = false;
    }
    const char *enter() const override { return paint_black; }
    const char *leave() const override { return remove_all; }
    const char *close() const override { return end_transfer; }

private:
    // Edits the smallest rectangle of the band that holds all of its changed pixels.
    void edit_band(const Framebuffer &fb, int top, int bottom, std::string &out)
    {
        int left = width_, right = -1, y0 = -1, y1 = -1;
        for (int y = top; y < bottom; ++y) {
            if (!shown_.row_changed(fb, y))
                continue;
            if (y0 < 0)
                y0 = y;
            y1 = y;
            int x = 0;
            while (!shown_.changed(fb, x, y))
                ++x;
            left = std::min(left, x);
            x = width_ - 1;
            while (!shown_.changed(fb, x, y))
                --x;
            right = std::max(right, x);
        }
        if (y0 >= 0)
            send(fb, left, y0, right + 1 - left, y1 + 1 - y0, "a=f,r=1", out);
    }

    // One command with the rectangle's pixels, at the screen's scale. They go through the
    // compressor a device row at a time, so a frame never holds them all uncompressed.
    void send(const Framebuffer &fb, int x, int y, int w, int h, const char *action, std::string &out)
    {
        z_stream z{};
        // Running out of memory is the one way the compressor fails to start here.
        if (deflateInit(&z, Z_BEST_SPEED) != Z_OK)
            throw std::bad_alloc();
        packed_.clear();
        for (int row = y; row < y + h; ++row) {
            line_.clear();
            for (int col = x; col < x + w; ++col) {
                std::uint32_t c = classic_palette[fb.at(col, row) & 15];
                for (int i = 0; i < scale_; ++i) {
                    line_.push_back(std::uint8_t(c >> 16));
                    line_.push_back(std::uint8_t(c >> 8));
                    line_.push_back(std::uint8_t(c));
                }
            }
            for (int i = 0; i < scale_; ++i)
                compress_line(z, row + 1 == y + h && i + 1 == scale_ ? Z_FINISH : Z_NO_FLUSH);
        }
        deflateEnd(&z);

        out += "\x1b_G";
        out += action;
        out += ",i=";
        out += image_id;
        out += ",f=24,o=z,q=2,x=";
        out += std::to_string(x * scale_);
        out += ",y=";
        out += std::to_string(y * scale_);
        out += ",s=";
        out += std::to_string(w * scale_);
        out += ",v=";
        out += std::to_string(h * scale_);
        // Each chunk the base64 of whole groups of three bytes: the chunks join as one.
        constexpr std::size_t chunk_packed = chunk_bytes / 4 * 3;
        for (std::size_t at = 0; at < packed_.size(); at += chunk_packed) {
            if (at > 0)
                out += "\x1b_Gq=2";
            out += at + chunk_packed < packed_.size() ? ",m=1;" : ",m=0;";
            append_base64(out, &packed_[at], std::min(chunk_packed, packed_.size() - at));
            out += "\x1b\\";
        }
    }

    // Appends line_ to the compressed stream in packed_; Z_FINISH ends the stream.
    void compress_line(z_stream &z, int flush)
    {
        z.next_in = line_.data();
        z.avail_in = uInt(line_.size());
        Bytef step[1 << 14];
        do {
            z.next_out = step;
            z.avail_out = sizeof step;
            deflate(&z, flush);
            packed_.insert(packed_.end(), step, step + (sizeof step - z.avail_out));
        } while (z.avail_out == 0);
    }

    int width_, height_, scale_;
    ShownPixels shown_;
    bool placed_ = false;
    std::vector<std::uint8_t> line_, packed_;
};

} // namespace

std::unique_ptr<ImageEncoder> kitty_encoder(int width, int height, int scale)
{
    return std::make_unique<KittyEncoder>(width, height, scale);
}
