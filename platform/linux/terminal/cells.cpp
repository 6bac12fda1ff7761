// The graphics screen as character cells. In UTF-8 each cell shows 2 x 4 pixels as one
// of the Unicode braille patterns; an 8-bit character set has none (its terminal would
// read their bytes as control codes), so there each cell shows 1 x 2 pixels in ASCII.
#include <algorithm>

#include "platform/linux/terminal/cells.h"

// Braille dot numbering: left column bits 0, 1, 2, 6 from the top, right column 3, 4, 5, 7.
const Glyphs braille_glyphs = {2, 4, {{0x01, 0x02, 0x04, 0x40}, {0x08, 0x10, 0x20, 0x80}},
                               [](std::string &out, std::uint8_t dots) {
                                   // U+2800 + dots, in UTF-8
                                   out += char(0xE2);
                                   out += char(0xA0 | (dots >> 6));
                                   out += char(0x80 | (dots & 0x3F));
                               }};
const Glyphs ascii_glyphs = {1, 2, {{0x01, 0x02}, {}}, [](std::string &out, std::uint8_t dots) {
                                 out += " '.:"[dots];
                             }};

namespace {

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

} // namespace

CellFrames::CellFrames(const Glyphs &glyphs, Colours colours, int cols, int rows)
    : glyphs_(glyphs), colours_(colours), cols_(cols), rows_(rows), shown_(size_t(cols) * rows),
      reset_("\x1b[0" + background(colours) + 'm')
{
}

const std::string &CellFrames::next(const Framebuffer &fb, int visible_cols, int visible_rows, bool fresh)
{
    int cols = std::min(visible_cols, cols_), rows = std::min(visible_rows, rows_);
    frame_ = reset_;
    if (fresh || cols != visible_cols_ || rows != visible_rows_) {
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
            if (r != at_row || c != at_col)
                frame_ += "\x1b[" + std::to_string(r + 1) + ';' + std::to_string(c + 1) + 'H';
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
    if (frame_.size() == reset_.size())
        frame_.clear();
    return frame_;
}

// A cell shows the highest colour number among its lit dots; colour 0 clears a dot.
CellFrames::Cell CellFrames::cell(const Framebuffer &fb, int c, int r) const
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
