// The terminal's answers to the graphics queries, told apart from the keys typed meanwhile.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/linux/terminal/detect.h"
#include "platform/linux/terminal/replies.h"
#include "platform/linux/terminal/terminal.h"

namespace {

// One row of the table: in goes to take_replies in a single call, and keys, left and answers are
// what must come out.
struct ReplyCase {
    const char *what;
    std::string in;
    std::string keys;  // what is left for kbhit and getch, in order
    std::size_t left;  // bytes kept back: the start of a reply still coming
    TerminalAnswers answers;
};

// A size of 0 by 0 means that no sixel geometry was accepted, as when the terminal refuses the
// query.
TerminalAnswers with(bool attributes, bool sixel, bool kitty, int sw = 0, int sh = 0)
{
    TerminalAnswers a;
    a.attributes = attributes;
    a.sixel = sixel;
    a.kitty = kitty;
    a.sixel_width = sw;
    a.sixel_height = sh;
    return a;
}

void expect_answers(const TerminalAnswers &got, const TerminalAnswers &want)
{
    EXPECT_EQ(got.attributes, want.attributes);
    EXPECT_EQ(got.sixel, want.sixel);
    EXPECT_EQ(got.kitty, want.kitty);
    EXPECT_EQ(got.sixel_width, want.sixel_width);
    EXPECT_EQ(got.sixel_height, want.sixel_height);
}

// Two geometry reports, then the device attributes. The smaller size stands, here the first, 640 x
// 480; the row with 1000 x 1000 before 800 x 600 shows the other order. Among the attributes 63 is
// the level, and the later 4 means sixel.
const std::string xterm_vt340 = "\x1b[?2;0;640;480S\x1b[?2;0;1000;1000S\x1b[?63;1;2;3;4;6;9;15;16;22;29c";
// OK for id 1751 is what sets kitty; the same id with an error, or OK for another id, does not.
const std::string kitty = "\x1b_Gi=1751;OK\x1b\\\x1b[?62;c";

const ReplyCase reply_cases[] = {
    {"xterm_as_vt340", xterm_vt340, "", 0, with(true, true, false, 640, 480)},
    {"kitty_with_an_empty_last_attribute", kitty, "", 0, with(true, false, true)},
    {"a_vt220_without_sixel", "\x1b[?62;1;2;6;9;15;22c", "", 0, with(true, false, false)},
    // The conformance level comes first: 4 there is no sixel.
    {"level_4_is_not_attribute_4", "\x1b[?4;6c", "", 0, with(true, false, false)},
    {"sixel_maximum_below_the_geometry", "\x1b[?2;0;1000;1000S\x1b[?2;0;800;600S", "", 0, with(false, false, false, 800, 600)},
    {"sixel_geometry_refused", "\x1b[?2;3;0S\x1b[?62;4c", "", 0, with(true, true, false)},
    {"kitty_query_refused", "\x1b_Gi=1751;ENOTSUPPORTED:no\x1b\\\x1b[?62;c", "", 0, with(true, false, false)},
    {"someone_elses_graphics_answer", "\x1b_Gi=7;OK\x1b\\", "", 0, with(false, false, false)},
    {"keys_typed_before_between_and_after", "q\x1b[?62;c" "ab\x1b[6;16;8t" "\r", "qab\r", 0,
     with(true, false, false)},
    {"cursor_and_function_keys_stay_keys", "\x1b[A\x1b[15~\x1bOP\x1b[1;5C", "\x1b[A\x1b[15~\x1bOP\x1b[1;5C", 0,
     with(false, false, false)},
    {"escape_then_a_letter", "\x1bx", "\x1bx", 0, with(false, false, false)},
    {"utf8_typed_meanwhile", "\xc3\xbc\x1b[?62;c\xc3\x9c", "\xc3\xbc\xc3\x9c", 0, with(true, false, false)},
    // A late answer: taken out by its form, whatever it says.
    {"late_attributes_among_keys", "x\x1b[?63;4cy", "xy", 0, with(true, true, false)},
    {"late_window_report", "\x1b[4;480;640t", "", 0, with(false, false, false)},
    {"an_answer_cut_in_two", "k\x1b[?62;4", "k", 7, with(false, false, false)},
    {"a_graphics_answer_not_yet_ended", "\x1b_Gi=1751;OK", "", 12, with(false, false, false)},
    {"a_lone_escape_may_begin_one", "\x1b", "", 1, with(false, false, false)},
    // Eight-bit introducers and a NUL inside a reply are the reply's; a NUL alone is a key.
    {"eight_bit_csi_reply", "\x9b?62;4c", "", 0, with(true, true, false)},
    {"eight_bit_string_terminator", "\x1b_Gi=1751;OK\x9c", "", 0, with(false, false, true)},
    {"nul_inside_a_reply", std::string("\x1b[?62;\0" "4c", 9), "", 0, with(true, true, false)},
    {"nul_typed", std::string("\0\x1b[?62c", 7), std::string(1, '\0'), 0, with(true, false, false)},
    // The continuation byte of a character typed is no CSI: e with caron, U+011B.
    {"utf8_key_ending_in_0x9b", "\xc4\x9b\x1b[?62c", "\xc4\x9b", 0, with(true, false, false)},
    // U+201B: three bytes, the last no CSI either, so "5t" after it is no window report.
    {"three_byte_utf8_key_ending_in_0x9b", "\xe2\x80\x9b" "5t", "\xe2\x80\x9b" "5t", 0, with(false, false, false)},
    // A reply cut short by an ESC ends there, unanswered; the next one is read.
    {"kitty_reply_without_its_end", "\x1b_Gi=1751;OK\x1b[?62;c", "", 0, with(true, false, false)},
    {"attributes_cut_short", "\x1b[?62;\x1b[?62;4c", "", 0, with(true, true, false)},
};

void PrintTo(const ReplyCase &k, std::ostream *os) { *os << k.what; }

class Replies : public testing::TestWithParam<ReplyCase> {};

TEST_P(Replies, AnswersAndKeys)
{
    const ReplyCase &k = GetParam();
    TerminalAnswers got;
    std::string keys;
    EXPECT_EQ(take_replies(k.in, got, keys).left, k.left);
    EXPECT_EQ(keys, k.keys);
    expect_answers(got, k.answers);
}

INSTANTIATE_TEST_SUITE_P(Terminal, Replies, testing::ValuesIn(reply_cases),
                         [](const auto &info) { return std::string(info.param.what); });

// What is kept back is taken once the rest arrives.
TEST(Replies, AnAnswerInTwoReads)
{
    TerminalAnswers got;
    std::string keys, in = "k\x1b[?62;4";
    std::size_t left = take_replies(in, got, keys).left;
    std::string rest = in.substr(in.size() - left) + ";6cz";
    EXPECT_EQ(take_replies(rest, got, keys).left, 0u);
    EXPECT_EQ(keys, "kz");
    EXPECT_TRUE(got.attributes);
    EXPECT_TRUE(got.sixel);
}

// --- by their timing -------------------------------------------------------------

using Reads = std::vector<std::pair<long, std::string>>; // each read: when (ms), what

constexpr long pause = ReplyReader::pause_ms, behind = ReplyReader::behind_reply_ms;
constexpr long key_window = terminal_key_window_ms;

// A reply as a slow link passes it on: a byte every step ms from start on.
Reads trickled(const std::string &reply, long start, long step)
{
    Reads out;
    for (std::size_t i = 0; i < reply.size(); ++i)
        out.push_back({start + long(i) * step, reply.substr(i, 1)});
    return out;
}

Reads operator+(Reads a, const Reads &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct TimedCase {
    const char *what;
    Reads reads;
    long quiet_at;     // nothing more came until then
    std::string keys;  // given as keys by then
    std::size_t held;  // still held then
    TerminalAnswers answers;
    long awaited_until = -1;
    bool read_late = false; // each read's bytes were in before what is held was due
};

void PrintTo(const TimedCase &k, std::ostream *os) { *os << k.what; }

const std::string da = "\x1b[?62;c", da_sixel = "\x1b[?63;4c";
const std::string geometry = "\x1b[?2;0;1000;1000S";
const std::string overlong_graphics = "\x1b_Gi=1751;OK" + std::string(5000, 'A');

const TimedCase timed_cases[] = {
    {"escape_key_after_the_key_window", {{0, "\x1b"}}, key_window, "\x1b", 0, with(false, false, false)},
    {"escape_within_the_key_window_held", {{0, "\x1b"}}, key_window - 1, "", 1, with(false, false, false)},
    {"escape_then_a_key_within_the_window", {{0, "\x1b"}, {key_window - 1, "x"}}, 100, "\x1bx", 0,
     with(false, false, false)},
    {"escape_then_a_key_after_the_window", {{0, "\x1b"}, {key_window, "x"}}, 100, "\x1bx", 0,
     with(false, false, false)},
    // A kitty reply without its end, then the attributes, then a key.
    {"kitty_reply_without_its_end_then_a_key", {{0, "\x1b_Gi=1751;OK" + da}, {400, "q"}}, 500, "q", 0,
     with(true, false, false)},
    {"kitty_reply_without_its_end_alone_is_dropped", {{0, "\x1b_Gi=1751;OK"}, {pause, "q"}}, 500, "q", 0,
     with(false, false, false)},
    // An unterminated reply: a digit after the pause is a key, one before it the reply's.
    {"digit_after_the_pause_is_a_key", {{0, "\x1b[?62;"}, {pause, "5"}}, 1000, "5", 0, with(false, false, false)},
    {"digit_before_the_pause_is_the_replys", {{0, "\x1b[?62;"}, {pause - 1, "5"}}, pause - 1 + pause - 1, "", 7,
     with(false, false, false)},
    {"held_reply_dropped_not_given_back", {{0, "\x1b[?62;"}, {pause - 1, "5"}}, 1000, "", 0, with(false, false, false)},
    {"reply_completed_before_the_pause", {{0, "\x1b[?62;"}, {pause - 1, "4c"}}, 1000, "", 0, with(true, true, false)},
    // A read that ends in an ESC right behind a reply, or an ESC within 50 ms after one.
    {"escape_behind_a_reply_in_the_same_read", {{0, geometry + "\x1b"}, {100, "[?63;4c"}}, 1000, "", 0,
     with(true, true, false, 1000, 1000)},
    {"escape_within_50_ms_behind_a_reply", {{0, geometry}, {behind, "\x1b"}, {behind + 100, "[?63;4c"}}, 1000, "", 0,
     with(true, true, false, 1000, 1000)},
    {"escape_held_behind_a_reply_then_dropped", {{0, geometry}, {behind, "\x1b"}}, behind + pause, "", 0,
     with(false, false, false, 1000, 1000)},
    {"escape_later_behind_a_reply_is_the_key", {{0, geometry}, {behind + 1, "\x1b"}}, behind + 1 + key_window, "\x1b",
     0, with(false, false, false, 1000, 1000)},
    {"escape_after_a_key_is_the_key", {{0, geometry + "k\x1b"}}, key_window, "k\x1b", 0,
     with(false, false, false, 1000, 1000)},
    // A VT340's replies at a byte per 30 ms, awaited for the first second only.
    {"trickled_vt340", trickled(geometry + geometry + da_sixel, 0, 30) + Reads{{2000, "q"}}, 2100, "q", 0,
     with(true, true, false, 1000, 1000), 1000},
    {"escape_while_replies_are_awaited", {{0, "\x1b"}}, 100, "", 1, with(false, false, false), 1000},
    // A reply beyond the limit is dropped, and only it: what comes behind it is read.
    {"attributes_behind_a_graphics_reply_beyond_the_limit", {{0, overlong_graphics}, {1, "\x1b\\" + da_sixel}}, 1000,
     "", 0, with(true, true, false)},
    {"attributes_in_two_reads_behind_a_reply_beyond_the_limit",
     {{0, "\x1b[?2;0;" + std::string(5000, ';')}, {1, "S\x1b[?63"}, {2, ";4c"}}, 1000, "", 0, with(true, true, false)},
    // Its end split after the ESC of ST: the ESC is kept through the cut.
    {"key_behind_a_reply_beyond_the_limit_ended_in_two", {{0, overlong_graphics + "\x1b"}, {1, "\\k"}}, 1000, "k", 0,
     with(false, false, false)},
    // Read only after the deadline, by a program busy meanwhile, what came in time is
    // still the held reply's: the rest of one begun by an ESC, and a reply's next bytes.
    {"reply_behind_an_escape_read_late", {{0, "\x1b"}, {100, "[?62;c"}}, 1000, "", 0, with(true, false, false), -1,
     true},
    {"rest_of_a_held_reply_read_late", {{0, "\x1b[?62;"}, {pause + 100, "4c"}}, 1000, "", 0, with(true, true, false),
     -1, true},
};

class TimedReplies : public testing::TestWithParam<TimedCase> {};

TEST_P(TimedReplies, AnswersAndKeys)
{
    const TimedCase &k = GetParam();
    ReplyReader replies;
    replies.await(k.awaited_until);
    TerminalAnswers got;
    std::string keys;
    for (const auto &[at, bytes] : k.reads) {
        if (!k.read_late && replies.due_ms() >= 0 && replies.due_ms() <= at)
            replies.quiet(replies.due_ms(), keys); // as the caller's poll ends when due
        replies.take(bytes, at, got, keys);
    }
    replies.quiet(k.quiet_at, keys);
    EXPECT_EQ(keys, k.keys);
    EXPECT_EQ(replies.held(), k.held);
    expect_answers(got, k.answers);
}

INSTANTIATE_TEST_SUITE_P(Terminal, TimedReplies, testing::ValuesIn(timed_cases),
                         [](const auto &info) { return std::string(info.param.what); });

// A reply that never ends, coming as fast as the terminal can send it: no more than the
// limit is ever held, and what comes after its end is read as usual.
TEST(TimedReplies, AFloodIsHeldOnlyUpToTheLimit)
{
    for (const std::string &start : {std::string("\x1b[?62"), std::string("\x1b_GAAAA")}) {
        const std::string chunk = start[1] == '[' ? std::string(128, ';') : std::string(256, 'A');
        ReplyReader replies;
        TerminalAnswers got;
        std::string keys;
        replies.take(start, 0, got, keys);
        std::size_t most = 0;
        for (long at = 1; at <= 1000; ++at) {
            replies.take(chunk, at, got, keys);
            most = std::max(most, replies.held());
        }
        EXPECT_LE(most, ReplyReader::reply_limit) << start;
        EXPECT_GT(most, ReplyReader::reply_limit - chunk.size()) << start;
        replies.take(start[1] == '[' ? "4c" : "i=1751;OK\x1b\\", 1001, got, keys);
        replies.take("k", 1002, got, keys);
        EXPECT_EQ(keys, "k") << start;
        EXPECT_FALSE(got.attributes || got.kitty || got.sixel) << start << ": a dropped reply's answer taken";
        EXPECT_EQ(replies.held(), 0u) << start;
    }
}

} // namespace
