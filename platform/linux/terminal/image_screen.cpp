// The graphics screen as real pixels in the terminal: the classic 640 x 480 screen at
// the top left, in sixel or the kitty graphics protocol, wherever the terminal answers
// that it shows one of them; reduced where its text area is too small for the whole.
#include <algorithm>

#include "platform/native/screen.h"
#include "platform/linux/terminal/detect.h"
#include "platform/linux/terminal/image.h"
#include "platform/linux/terminal/terminal.h"

namespace {

constexpr auto frame_time = std::chrono::milliseconds(33);
// An SSH round trip can take well over 100 ms.
constexpr long answer_timeout_ms = 1000;

class ImageScreen final : public Screen {
public:
    ImageScreen(std::unique_ptr<ImageEncoder> encoder, std::unique_ptr<ReducedScreen> reduced)
        : encoder_(std::move(encoder)), reduced_(std::move(reduced))
    {
        terminal_text_area(size_);
    }

    void present(const Framebuffer &fb) override
    {
        TextArea now;
        terminal_text_area(now);
        frame_.clear();
        // After a resize or a resume the terminal's picture is lost, so all of it goes again.
        if (terminal_prepare_frame() || now.cols != size_.cols || now.rows != size_.rows) {
            frame_ = paint_black;
            encoder_->forget();
            size_ = now;
        }
        encoder_->frame(reduced_ ? reduced_->reduce(fb) : fb, frame_);
        if (!frame_.empty())
            terminal_write(frame_.data(), frame_.size(), encoder_->close());
    }

    void pump(std::deque<int> &) override {}
    std::chrono::nanoseconds frame_interval() const override { return frame_time; }

private:
    std::unique_ptr<ImageEncoder> encoder_;
    std::unique_ptr<ReducedScreen> reduced_; // where the screen is drawn smaller than it is
    TextArea size_;
    std::string frame_;
};

// The pixels of the text area an image may take: whole cells, with a row to spare below
// it (an image reaching the last row scrolls or loses its last band); none where the
// terminal doesn't say its size in pixels.
struct Room {
    int width = 0, height = 0;
};

Room text_area_room()
{
    TextArea t;
    if (!terminal_text_area(t) || t.cols <= 0 || t.rows <= 0)
        return {};
    int cell_w = t.width / t.cols, cell_h = t.height / t.rows;
    if (cell_w <= 0 || cell_h <= 0)
        return {};
    return {t.cols * cell_w, t.rows * cell_h - cell_h};
}

} // namespace

std::unique_ptr<Screen> open_image_terminal(Framebuffer &fb)
{
    Room room = text_area_room();
    // The queries go out on the alternate screen, where a terminal that shows a query as
    // text shows it out of the way.
    if (image_size(room.width, room.height).scale == 0 || !terminal_can_draw() || !terminal_enter_graphics())
        return nullptr;
    TerminalAnswers answers;
    if (!terminal_ask(graphics_queries, sizeof graphics_queries - 1, answer_timeout_ms, answers))
        return nullptr;
    // The kitty protocol shows the palette exactly; sixel registers take whole percents.
    bool kitty = answers.kitty, sixel = !kitty && answers.sixel;
    // Larger sixel images are dropped or clipped.
    if (sixel && answers.sixel_width > 0)
        room.width = std::min(room.width, answers.sixel_width);
    if (sixel && answers.sixel_height > 0)
        room.height = std::min(room.height, answers.sixel_height);
    ImageSize size = image_size(room.width, room.height);
    if ((!kitty && !sixel) || size.scale == 0)
        return nullptr;
    auto encoder = kitty ? kitty_encoder(size.width, size.height, size.scale)
                         : sixel_encoder(size.width, size.height, size.scale);
    std::unique_ptr<ReducedScreen> reduced;
    if (size.width < classic_width)
        reduced = std::make_unique<ReducedScreen>(size.width, size.height, classic_width, classic_height);
    terminal_graphics_sequences(encoder->enter(), encoder->leave());
    if (!terminal_enter_graphics())
        return nullptr;
    fb.reset(classic_width, classic_height);
    return std::make_unique<ImageScreen>(std::move(encoder), std::move(reduced));
}
