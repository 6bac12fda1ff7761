// The graphics screen in the terminal's character cells: the backend that sends the
// cell frames to the terminal at its own pace.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/native/screen.h"
#include "platform/linux/terminal/cells.h"
#include "platform/linux/terminal/terminal.h"

namespace {

// However large the terminal says it is: memory and the time a frame takes stay bounded.
constexpr int max_cols = 1024, max_rows = 512;
constexpr int fallback_cols = 80, fallback_rows = 24;
constexpr auto frame_time = std::chrono::milliseconds(30);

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

class CellScreen final : public Screen {
public:
    CellScreen(const Glyphs &glyphs, int cols, int rows)
        : frames_(glyphs, colours_wanted(), cols, rows), cols_(cols), rows_(rows)
    {
    }

    void present(const Framebuffer &fb) override
    {
        // Only what fits in the terminal now: a cell beyond its edge would scroll or garble it.
        int cols = cols_, rows = rows_;
        TextArea now;
        if (terminal_text_area(now) && now.cols > 0 && now.rows > 0) {
            cols = now.cols;
            rows = now.rows;
        }
        // After a resume or a frame cut short the terminal's contents are unknown.
        bool fresh = terminal_prepare_frame();
        const std::string &frame = frames_.next(fb, cols, rows, fresh);
        // A frame that didn't all go out is drawn whole next time (the terminal asks for it).
        if (!frame.empty())
            terminal_write(frame.data(), frame.size());
    }

    void pump(std::deque<int> &) override {}
    std::chrono::nanoseconds frame_interval() const override { return frame_time; }

private:
    CellFrames frames_;
    int cols_, rows_;
};

} // namespace

std::unique_ptr<Screen> open_terminal(Framebuffer &fb)
{
    TextArea size;
    if (!terminal_can_draw() || !terminal_text_area(size))
        return nullptr;
    int cols = size.cols, rows = size.rows;
    if (cols <= 0 || rows <= 0) { // a terminal that reports no size
        cols = fallback_cols;
        rows = fallback_rows;
    }
    cols = std::min(cols, max_cols);
    rows = std::min(rows, max_rows);
    if (!terminal_enter_graphics())
        return nullptr;
    const Glyphs &glyphs = terminal_utf8() ? braille_glyphs : ascii_glyphs;
    fb.reset(cols * glyphs.cell_width, rows * glyphs.cell_height);
    return std::make_unique<CellScreen>(glyphs, cols, rows);
}
