#pragma once

#include <string>
#include <string_view>

#include "platform/linux/terminal/detect.h"

// The terminal's replies told from keys by their timing as well as their form: a reply's
// bytes come together, a key's as it is typed. A reply still incomplete is held while its
// bytes keep coming, and dropped after a pause; an ESC right behind a reply, or while
// replies are awaited, may begin another and is held the same way; an ESC on its own is
// the Escape key once the key window has passed with nothing behind it. Nothing dropped
// is ever given back as keys, and at most reply_limit bytes of one reply are held: one
// beyond them is dropped, and only it.
class ReplyReader {
public:
    static constexpr long pause_ms = 300, behind_reply_ms = 50;
    static constexpr std::size_t reply_limit = 4096;

    // Replies are awaited until then: every ESC may begin one.
    void await(long until_ms) { awaited_until_ = until_ms; }
    // Bytes read at now_ms, however late: they go on what is held, which only quiet ends.
    // Keys typed meanwhile are appended to keys, in order.
    void take(std::string_view bytes, long now_ms, TerminalAnswers &answers, std::string &keys);
    // A look at the input found nothing at now_ms: what has waited long enough ends.
    void quiet(long now_ms, std::string &keys);
    // When quiet next has something to end; -1 while nothing is held.
    long due_ms() const;
    std::size_t held() const { return held_.size(); }

private:
    std::string held_;
    long last_ms_ = 0;
    long reply_end_ms_ = -behind_reply_ms - 1, awaited_until_ = -1;
    bool lone_escape_ = false; // held_ is an ESC that came on its own
    bool cut_ = false;         // held_ is the head and last byte of a reply beyond the limit
};
