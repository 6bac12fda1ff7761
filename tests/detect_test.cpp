// The terminal's answers to the graphics queries, told apart from the keys typed meanwhile.
#include <gtest/gtest.h>

#include <string>

#include "platform/terminal/detect.h"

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

// Two geometry reports, then the device attributes. The smaller size stands, here the first, 640 x
// 480; the row with 1000 x 1000 before 800 x 600 shows the other order. Among the attributes 63 is
// the level, and the later 4 means sixel.
const std::string xterm_vt340 = "\x1b[?2;0;640;480S\x1b[?2;0;1000;1000S\x1b[?63;1;2;3;4;6;9;15;16;22;29c";
// OK for id 1751 is what sets kitty; the same id with an error, or OK for another id, does not.
const std::string kitty = "\x1b_Gi=1751;OK\x1b\\\x1b[?62;c";

// The counts kept back include the escape: \x1b[?62;4 is 7 bytes and \x1b_Gi=1751;OK is 12. Such a
// tail yields no answer yet, even where the 4 for sixel is already there.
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
};

void PrintTo(const ReplyCase &k, std::ostream *os) { *os << k.what; }

class Replies : public testing::TestWithParam<ReplyCase> {};

TEST_P(Replies, AnswersAndKeys)
{
    const ReplyCase &k = GetParam();
    TerminalAnswers got;
    std::string keys;
    EXPECT_EQ(take_replies(k.in, got, keys), k.left);
    EXPECT_EQ(keys, k.keys);
    EXPECT_EQ(got.attributes, k.answers.attributes);
    EXPECT_EQ(got.sixel, k.answers.sixel);
    EXPECT_EQ(got.kitty, k.answers.kitty);
    EXPECT_EQ(got.sixel_width, k.answers.sixel_width);
    EXPECT_EQ(got.sixel_height, k.answers.sixel_height);
}

INSTANTIATE_TEST_SUITE_P(Terminal, Replies, testing::ValuesIn(reply_cases),
                         [](const auto &info) { return std::string(info.param.what); });

// What is kept back is taken once the rest arrives.
TEST(Replies, AnAnswerInTwoReads)
{
    TerminalAnswers got;
    std::string keys, in = "k\x1b[?62;4";
    std::size_t left = take_replies(in, got, keys);
    // The kept bytes must go before the next read: 7 of the 8 are kept, so rest is \x1b[?62;4;6cz.
    // The k is not among them and is not taken twice.
    std::string rest = in.substr(in.size() - left) + ";6cz";
    EXPECT_EQ(take_replies(rest, got, keys), 0u);
    // The second call appends to keys, so the k of the first is still there.
    EXPECT_EQ(keys, "kz");
    EXPECT_TRUE(got.attributes);
    EXPECT_TRUE(got.sixel);
}

} // namespace
