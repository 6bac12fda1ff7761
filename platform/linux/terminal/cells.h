#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/native/screen.h"

// The graphics screen as character cells: what a terminal must be sent so that it
// shows the framebuffer, given what it shows already.

// How a cell's pixels become one character.
struct Glyphs {
    int cell_width, cell_height;
    std::uint8_t dot_bit[2][4]; // [column][row] within the cell
    void (*append)(std::string &out, std::uint8_t dots);
};
// UTF-8: 2 x 4 pixels as a Unicode braille pattern.
extern const Glyphs braille_glyphs;
// Any character set: 1 x 2 pixels as one of ' ' ' . :', plain ASCII.
extern const Glyphs ascii_glyphs;

// How colours are written: the terminal's own 24-bit colours, its 16 ANSI colours, or
// none at all.
enum class Colours { rgb, ansi, none };

class CellFrames {
public:
    // For a grid of at most cols x rows cells.
    CellFrames(const Glyphs &glyphs, Colours colours, int cols, int rows);

    // The bytes that bring the terminal from the last frame to fb, in the top left
    // visible_cols x visible_rows cells (those the terminal has now); everything anew
    // after a size change or when `fresh` (its contents unknown). Empty when nothing
    // changed.
    const std::string &next(const Framebuffer &fb, int visible_cols, int visible_rows, bool fresh);

private:
    struct Cell {
        std::uint8_t dots = 0;
        std::uint8_t color = 0;
        bool operator==(const Cell &o) const { return dots == o.dots && (dots == 0 || color == o.color); }
    };
    Cell cell(const Framebuffer &fb, int c, int r) const;

    const Glyphs &glyphs_;
    Colours colours_;
    int cols_, rows_;
    int visible_cols_ = 0, visible_rows_ = 0;
    std::vector<Cell> shown_;
    std::string reset_; // every frame starts from these attributes
    std::string frame_;
};
