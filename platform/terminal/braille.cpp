// The graphics screen drawn in the terminal: each character cell shows 2 x 4 pixels
// as one of the Unicode braille patterns.
#include <algorithm>
#include <string>

#include "platform/screen.h"
#include "platform/terminal/terminal.h"

namespace {

constexpr int cell_width = 2, cell_height = 4;
constexpr int max_coordinate = 32767; // screen values are 16-bit
constexpr int fallback_cols = 80, fallback_rows = 24;
constexpr auto frame_time = std::chrono::milliseconds(30);

// Braille dot numbering: left column bits 0, 1, 2, 6 from the top, right column 3, 4, 5, 7.
constexpr std::uint8_t dot_bit[cell_width][cell_height] = {{0x01, 0x02, 0x04, 0x40},
                                                           {0x08, 0x10, 0x20, 0x80}};
// The classic 16-colour palette in the terminal's ANSI colours (foreground SGR codes).
constexpr int ansi_foreground[16] = {30, 34, 32, 36, 31, 35, 33, 37,
                                     90, 94, 92, 96, 91, 95, 93, 97};

struct Cell {
    std::uint8_t dots = 0;
    std::uint8_t color = 0;
    bool operator==(const Cell &o) const { return dots == o.dots && (dots == 0 || color == o.color); }
    bool operator!=(const Cell &o) const { return !(*this == o); }
};

void append_number(std::string &out, int n) { out += std::to_string(n); }

class TerminalScreen final : public Screen {
public:
    TerminalScreen(int cols, int rows) : cols_(cols), rows_(rows), shown_(size_t(cols) * rows) {}

    void present(const Framebuffer &fb) override
    {
        // Only what fits in the terminal now: a cell beyond its edge would scroll or garble it.
        int cols = cols_, rows = rows_, now_cols = 0, now_rows = 0;
        if (terminal_size(now_cols, now_rows) && now_cols > 0 && now_rows > 0) {
            cols = std::min(now_cols, cols_);
            rows = std::min(now_rows, rows_);
        }
        frame_.clear();
        // After a resize or a resume the terminal's contents are unknown: start over.
        if (terminal_take_redraw() || cols != visible_cols_ || rows != visible_rows_) {
            frame_ += "\x1b[0m\x1b[2J";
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
                    frame_ += "\x1b[";
                    append_number(frame_, r + 1);
                    frame_ += ';';
                    append_number(frame_, c + 1);
                    frame_ += 'H';
                }
                if (now.dots == 0) {
                    frame_ += ' ';
                } else {
                    if (now.color != sgr) {
                        frame_ += "\x1b[";
                        append_number(frame_, ansi_foreground[now.color]);
                        frame_ += 'm';
                        sgr = now.color;
                    }
                    // U+2800 + dots, in UTF-8
                    frame_ += char(0xE2);
                    frame_ += char(0xA0 | (now.dots >> 6));
                    frame_ += char(0x80 | (now.dots & 0x3F));
                }
                was = now;
                at_row = r;
                at_col = c + 1;
            }
        }
        if (!frame_.empty())
            terminal_write(frame_.data(), frame_.size());
    }

    void pump(std::deque<int> &) override {}
    std::chrono::nanoseconds frame_interval() const override { return frame_time; }

private:
    // A cell shows the highest colour number among its lit dots; colour 0 clears a dot.
    static Cell cell(const Framebuffer &fb, int c, int r)
    {
        Cell out;
        for (int i = 0; i < cell_width; ++i)
            for (int j = 0; j < cell_height; ++j) {
                std::uint8_t color = fb.at(c * cell_width + i, r * cell_height + j);
                if (color != 0) {
                    out.dots |= dot_bit[i][j];
                    out.color = std::max(out.color, color);
                }
            }
        return out;
    }

    int cols_, rows_;
    int visible_cols_ = 0, visible_rows_ = 0;
    std::vector<Cell> shown_;
    std::string frame_;
};

} // namespace

std::unique_ptr<Screen> open_terminal(Framebuffer &fb)
{
    int cols = 0, rows = 0;
    if (!terminal_size(cols, rows))
        return nullptr;
    if (cols <= 0 || rows <= 0) { // a terminal that reports no size
        cols = fallback_cols;
        rows = fallback_rows;
    }
    cols = std::min(cols, (max_coordinate + 1) / cell_width);
    rows = std::min(rows, (max_coordinate + 1) / cell_height);
    terminal_enter_graphics();
    fb.reset(cols * cell_width, rows * cell_height);
    return std::make_unique<TerminalScreen>(cols, rows);
}
