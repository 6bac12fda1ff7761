// The graphics screen drawn in the terminal's character cells. In UTF-8 each cell shows
// 2 x 4 pixels as one of the Unicode braille patterns; an 8-bit character set has none
// (its terminal would read their bytes as control codes), so there each cell shows
// 1 x 2 pixels as one of ' ' ' . :', plain ASCII.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/screen.h"
#include "platform/terminal/terminal.h"

namespace {

// However large the terminal says it is: memory and the time a frame takes stay bounded.
constexpr int max_cols = 1024, max_rows = 512;
constexpr int fallback_cols = 80, fallback_rows = 24;
constexpr auto frame_time = std::chrono::milliseconds(30);

struct Glyphs {
    int cell_width, cell_height;
    std::uint8_t dot_bit[2][4]; // [column][row] within the cell
    void (*append)(std::string &out, std::uint8_t dots);
};

// Braille dot numbering: left column bits 0, 1, 2, 6 from the top, right column 3, 4, 5, 7.
const Glyphs braille = {2, 4, {{0x01, 0x02, 0x04, 0x40}, {0x08, 0x10, 0x20, 0x80}},
                        [](std::string &out, std::uint8_t dots) {
                            // U+2800 + dots, in UTF-8
                            out += char(0xE2);
                            out += char(0xA0 | (dots >> 6));
                            out += char(0x80 | (dots & 0x3F));
                        }};
const Glyphs ascii = {1, 2, {{0x01, 0x02}, {}}, [](std::string &out, std::uint8_t dots) {
                          out += " '.:"[dots];
                      }};

// How colours are written: the terminal's own 24-bit colours, its 16 ANSI colours, or
// none at all (NO_COLOR).
enum class Colours { rgb, ansi, none };

Colours colours_wanted()
{
    const char *no_color = std::getenv("NO_COLOR");
    if (no_color && *no_color)
        return Colours::none;
    const char *colorterm = std::getenv("COLORTERM");
    if (colorterm && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0))
        return Colours::rgb;
    return Colours::ansi;
}

// The classic palette in the terminal's ANSI colours (foreground SGR codes).
constexpr int ansi_foreground[16] = {30, 34, 32, 36, 31, 35, 33, 37,
                                     90, 94, 92, 96, 91, 95, 93, 97};

void append_rgb(std::string &out, std::uint32_t rgb)
{
    out += std::to_string(rgb >> 16) + ';' + std::to_string((rgb >> 8) & 0xFF) + ';' +
           std::to_string(rgb & 0xFF);
}

// SGR parameters painting colour 0 behind everything, so that a light theme stays dark.
std::string background(Colours colours)
{
    std::string s;
    if (colours == Colours::rgb) {
        s = ";48;2;";
        append_rgb(s, classic_palette[0]);
    } else if (colours == Colours::ansi) {
        s = ";40";
    }
    return s;
}

std::string foreground(Colours colours, int color)
{
    if (colours == Colours::ansi)
        return "\x1b[" + std::to_string(ansi_foreground[color]) + 'm';
    std::string s = "\x1b[38;2;";
    append_rgb(s, classic_palette[color]);
    return s + 'm';
}

struct Cell {
    std::uint8_t dots = 0;
    std::uint8_t color = 0;
    bool operator==(const Cell &o) const { return dots == o.dots && (dots == 0 || color == o.color); }
};

class TerminalScreen final : public Screen {
public:
    TerminalScreen(const Glyphs &glyphs, int cols, int rows)
        : glyphs_(glyphs), colours_(colours_wanted()), cols_(cols), rows_(rows),
          shown_(size_t(cols) * rows), reset_("\x1b[0" + background(colours_) + 'm')
    {
    }

    void present(const Framebuffer &fb) override
    {
        // Only what fits in the terminal now: a cell beyond its edge would scroll or garble it.
        int cols = cols_, rows = rows_, now_cols = 0, now_rows = 0;
        if (terminal_size(now_cols, now_rows) && now_cols > 0 && now_rows > 0) {
            cols = std::min(now_cols, cols_);
            rows = std::min(now_rows, rows_);
        }
        frame_ = reset_;
        // After a resize or a resume the terminal's contents are unknown: start over.
        if (terminal_prepare_frame() || cols != visible_cols_ || rows != visible_rows_) {
            frame_ += "\x1b[2J";
            std::fill(shown_.begin(), shown_.end(), Cell{});
            visible_cols_ = cols;
            visible_rows_ = rows;
        }
        int at_row = -1, at_col = -1, sgr = -1;
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < cols; ++c) {
                Cell now = cell(fb, c, r);
                Cell &was = shown_[size_t(r) * cols_ + c];
                if (now == was)
                    continue;
                if (r != at_row || c != at_col) {
                    frame_ += "\x1b[" + std::to_string(r + 1) + ';' + std::to_string(c + 1) + 'H';
                }
                if (now.dots == 0) {
                    frame_ += ' ';
                } else {
                    if (now.color != sgr && colours_ != Colours::none) {
                        frame_ += foreground(colours_, now.color);
                        sgr = now.color;
                    }
                    glyphs_.append(frame_, now.dots);
                }
                was = now;
                at_row = r;
                at_col = c + 1;
            }
        }
        // A frame that didn't all go out is drawn whole next time (the terminal asks for it).
        if (frame_.size() > reset_.size())
            terminal_write(frame_.data(), frame_.size());
    }

    void pump(std::deque<int> &) override {}
    std::chrono::nanoseconds frame_interval() const override { return frame_time; }

private:
    // A cell shows the highest colour number among its lit dots; colour 0 clears a dot.
    Cell cell(const Framebuffer &fb, int c, int r) const
    {
        Cell out;
        for (int i = 0; i < glyphs_.cell_width; ++i)
            for (int j = 0; j < glyphs_.cell_height; ++j) {
                std::uint8_t color = fb.at(c * glyphs_.cell_width + i, r * glyphs_.cell_height + j);
                if (color != 0) {
                    out.dots |= glyphs_.dot_bit[i][j];
                    out.color = std::max(out.color, color);
                }
            }
        return out;
    }

    const Glyphs &glyphs_;
    Colours colours_;
    int cols_, rows_;
    int visible_cols_ = 0, visible_rows_ = 0;
    std::vector<Cell> shown_;
    std::string reset_; // every frame starts from these attributes
    std::string frame_;
};

} // namespace

std::unique_ptr<Screen> open_terminal(Framebuffer &fb)
{
    int cols = 0, rows = 0;
    if (!terminal_can_draw() || !terminal_size(cols, rows))
        return nullptr;
    if (cols <= 0 || rows <= 0) { // a terminal that reports no size
        cols = fallback_cols;
        rows = fallback_rows;
    }
    cols = std::min(cols, max_cols);
    rows = std::min(rows, max_rows);
    if (!terminal_enter_graphics())
        return nullptr;
    const Glyphs &glyphs = terminal_utf8() ? braille : ascii;
    fb.reset(cols * glyphs.cell_width, rows * glyphs.cell_height);
    return std::make_unique<TerminalScreen>(glyphs, cols, rows);
}
