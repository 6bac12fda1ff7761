#include "platform/linux/terminal/replies.h"

#include "platform/linux/terminal/terminal.h"

namespace {

// Kept of a reply beyond the limit: enough of its head to know its form, and its last
// byte, which may be the ESC of its end.
constexpr std::size_t head_kept = 3;

} // namespace

void ReplyReader::take(std::string_view bytes, long now_ms, TerminalAnswers &answers, std::string &keys)
{
    // Past the deadline too the bytes go on what is held: they were waiting in the input
    // when the program got round to looking, and only a look that finds none ends it.
    std::string in = held_;
    in.append(bytes);
    Taken taken = take_replies(in, answers, keys, cut_);
    // The cut reply is still held only while nothing of in was taken.
    cut_ = cut_ && taken.left == in.size();
    held_.assign(in, in.size() - taken.left, taken.left);
    last_ms_ = now_ms;
    if (taken.after_reply)
        reply_end_ms_ = now_ms;
    lone_escape_ = held_ == "\x1b" && !taken.after_reply && now_ms - reply_end_ms_ > behind_reply_ms &&
                   now_ms > awaited_until_;
    if (held_.size() > reply_limit) {
        held_.erase(head_kept, held_.size() - head_kept - 1);
        cut_ = true;
    }
}

void ReplyReader::quiet(long now_ms, std::string &keys)
{
    long due = due_ms();
    if (due < 0 || now_ms < due)
        return;
    if (lone_escape_)
        keys += held_;
    held_.clear();
    lone_escape_ = cut_ = false;
}

long ReplyReader::due_ms() const
{
    if (held_.empty())
        return -1;
    return last_ms_ + (lone_escape_ ? terminal_key_window_ms : pause_ms);
}
