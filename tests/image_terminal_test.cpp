// The image screens in a pseudo-terminal that the test plays as a terminal: its answers
// to the graphics queries (as a VT340, as kitty, late, or none), a terminal that stops
// reading, and what is left on it when the drawing ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "tests/support/pseudo_terminal.h"
#include "tests/support/wait.h"
#include "tests/terminal_session.h"

namespace {

using namespace pty;
using namespace std::chrono_literals;

const std::string queries_end = "\x1b[c";
const std::string vt340 = "\x1b[?2;0;1000;1000S\x1b[?2;0;1000;1000S\x1b[?63;1;2;4;6;9;15;22c";
const std::string kitty = "\x1b_Gi=1751;OK\x1b\\\x1b[?62;c";
const std::string sixel_mode = "\x1b[?80h", sixel_mode_off = "\x1b[?80l";
const std::string sixel_image = "\x1bP0;1;0q", colour_1 = "#1;2;0;0;67";
const std::string kitty_image = "\x1b_Ga=T", kitty_remove = "\x1b_Ga=d,d=A,q=2\x1b\\";

// 120 x 40 cells of 10 x 20 pixels: room for the screen once, with a row to spare.
PtyOptions with_pixels()
{
    PtyOptions o;
    o.size = {120, 40, 1200, 800};
    return o;
}

// Every string sequence (DCS, APC) ends with ST before any other escape sequence.
::testing::AssertionResult sequences_closed(const std::string &s)
{
    for (size_t at = s.find('\x1b'); at != std::string::npos && at + 1 < s.size(); at = s.find('\x1b', at + 1)) {
        if (s[at + 1] != 'P' && s[at + 1] != '_')
            continue;
        size_t end = s.find('\x1b', at + 2);
        if (end != std::string::npos && (end + 1 == s.size() || s[end + 1] != '\\'))
            return ::testing::AssertionFailure() << "a sequence at " << at << " left open at " << end << ": "
                                                 << printable(s.substr(end, 40));
        at = end == std::string::npos ? end : end + 1;
        if (at == std::string::npos)
            break;
    }
    return ::testing::AssertionSuccess();
}

// Reads what the program writes for a while.
void pump_for(Session &s, std::chrono::milliseconds d)
{
    s.pump_until([] { return false; }, d);
}

// The user's key ends the drawing and the program, the terminal as it was.
void ended_by_a_key(Session &s)
{
    s.type("q");
    ASSERT_TRUE(s.wait_for_end());
    EXPECT_TRUE(exited_with(s, 0));
    expect_terminal_restored(s);
}

struct AnswerCase {
    const char *what;
    std::string answers;
    std::string image, enter, leave; // how the images start, what sets the terminal up and undoes it
    std::string drawn;               // in a frame that shows the orbit
    std::vector<std::string> env = {};
};

void PrintTo(const AnswerCase &k, std::ostream *os) { *os << k.what; }

class ImageScreen : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(ImageScreen, DrawnWhereTheTerminalAnswersAndRemovedAtTheEnd)
{
    const AnswerCase &k = GetParam();
    PtyOptions o = with_pixels();
    o.env.insert(o.env.end(), k.env.begin(), k.env.end());
    Session s(o);
    ASSERT_TRUE(s.answer(drawing_run));
    ASSERT_TRUE(s.pump_until([&] { return s.output().find(queries_end) != std::string::npos; }));
    // Asked on the alternate screen, where a terminal that shows a query as text shows it.
    EXPECT_LT(s.output().find(enter_alternate), s.output().find(queries_end));
    s.type(k.answers);
    ASSERT_TRUE(s.pump_until([&] { return s.output().find(k.drawn) != std::string::npos; }))
        << printable(s.output().substr(s.output().size() > 400 ? s.output().size() - 400 : 0));
    size_t image = s.output().find(k.image);
    EXPECT_LT(s.output().find(k.enter, s.output().find(queries_end)), image);
    ended_by_a_key(s);
    const std::string &out = s.output();
    EXPECT_EQ(find_braille(out), std::string::npos) << "braille as well";
    size_t leave = out.rfind(leave_alternate);
    EXPECT_GT(out.rfind(k.leave, leave), out.rfind(k.image)) << "the images not removed before the main screen";
    EXPECT_TRUE(sequences_closed(out));
}

const AnswerCase answer_cases[] = {
    {"vt340", vt340, sixel_image, sixel_mode, sixel_mode_off, colour_1},
    {"kitty", kitty, kitty_image, "\x1b[40m\x1b[2J", kitty_remove, "\x1b_Ga=f,r=1"},
};

INSTANTIATE_TEST_SUITE_P(Terminal, ImageScreen, ::testing::ValuesIn(answer_cases),
                         [](const auto &info) { return std::string(info.param.what); });

// NO_COLOR is for the character cells: images show the palette as the window does.
const AnswerCase colour_cases[] = {
    {"vt340_NO_COLOR", vt340, sixel_image, sixel_mode, sixel_mode_off, colour_1, {"NO_COLOR=1"}},
};

INSTANTIATE_TEST_SUITE_P(Colours, ImageScreen, ::testing::ValuesIn(colour_cases),
                         [](const auto &info) { return std::string(info.param.what); });

// A reply beyond what the program holds of one, unasked and in the same burst as the
// VT340's answers: it alone is dropped.
const AnswerCase long_reply_cases[] = {
    {"vt340_behind_a_graphics_reply_of_5000_bytes", "\x1b_G" + std::string(5000, 'A') + "\x1b\\" + vt340,
     sixel_image, sixel_mode, sixel_mode_off, colour_1},
};

INSTANTIATE_TEST_SUITE_P(LongReplies, ImageScreen, ::testing::ValuesIn(long_reply_cases),
                         [](const auto &info) { return std::string(info.param.what); });

// A text area and the size the screen is drawn at there; 0: braille, nothing asked.
struct TextArea {
    const char *what;
    unsigned short cols, rows, xpixel, ypixel;
    int width, height;
};

void PrintTo(const TextArea &k, std::ostream *os) { *os << k.what; }

class ImageScale : public ::testing::TestWithParam<TextArea> {};

// Each case is at an edge of the largest whole scale that fits the text area in whole
// cells with a row to spare, of the program's bound on it, or of the reduced screen
// below scale 1; kitty, as it reports no largest image of its own.
TEST_P(ImageScale, LargestThatFitsWithARowToSpare)
{
    const TextArea &k = GetParam();
    PtyOptions o;
    o.size = {k.cols, k.rows, k.xpixel, k.ypixel};
#ifndef POPULATIONSDYNAMIK_SANITIZE
    // No frame's pixels held whole, whatever the scale. (The address sanitizer reserves
    // terabytes of address space: release build only.)
    o.memory_limit = 256L << 20;
#endif
    Session s(o);
    ASSERT_TRUE(s.answer(drawing_run));
    if (k.width == 0) {
        ASSERT_TRUE(s.wait_for_drawing());
        ended_by_a_key(s);
        EXPECT_EQ(s.output().find(queries_end), std::string::npos) << "asked where no image fits";
        return;
    }
    ASSERT_TRUE(s.pump_until([&] { return s.output().find(queries_end) != std::string::npos; }));
    s.type(kitty);
    std::string keys; // of the command that places the image, once all of them are in
    ASSERT_TRUE(s.pump_until([&] {
        size_t at = s.output().find(kitty_image), end = s.output().find(",m=", at);
        if (end != std::string::npos)
            keys = s.output().substr(at, end - at);
        return end != std::string::npos;
    })) << "no image placed";
    EXPECT_EQ(keys.substr(std::min(keys.find(",x="), keys.size())),
              ",x=0,y=0,s=" + std::to_string(k.width) + ",v=" + std::to_string(k.height));
    ended_by_a_key(s);
}

const TextArea text_areas[] = {
    {"HeightWithARowToSpare", 120, 25, 1200, 500, 640, 480},
    {"HeightWithNoRowToSpareReduced", 120, 24, 1200, 480, 613, 460},
    {"HeightAPixelShortReduced", 120, 2, 1200, 958, 638, 479},
    {"PixelsBeyondTheLastRowAreNoRow", 120, 24, 1200, 503, 613, 460},
    {"WidthExact", 64, 40, 640, 800, 640, 480},
    {"WidthAPixelShortReduced", 71, 40, 639, 800, 639, 479},
    {"PixelsBeyondTheLastColumnAreNoColumn", 71, 40, 700, 800, 639, 479},
    {"BelowAQuarterInWidthBraille", 30, 10, 150, 200, 0, 0},
    {"TwiceExactly", 128, 49, 1280, 980, 1280, 960},
    {"TwiceInHeightOnly", 120, 49, 1200, 980, 640, 480},
    {"TwiceInWidthOnly", 128, 48, 1280, 960, 640, 480},
    {"SixTimesBelowTheBound", 112, 40, 4479, 4000, 3840, 2880},
    {"SevenTimesWhereTheBoundStarts", 112, 40, 4480, 4000, 3840, 2880},
    {"AbsurdPixelSizeBounded", 80, 24, 65535, 65535, 3840, 2880},
};

INSTANTIATE_TEST_SUITE_P(Terminal, ImageScale, ::testing::ValuesIn(text_areas),
                         [](const auto &info) { return std::string(info.param.what); });

// An answer after the second the program waits for it: braille, and the late answer
// is dropped, not taken as the key that ends the drawing.
TEST(ImageScreen, LateAnswerIsNoKey)
{
    Session s(with_pixels());
    ASSERT_TRUE(s.answer(drawing_run));
    ASSERT_TRUE(s.pump_until([&] { return s.output().find(queries_end) != std::string::npos; }));
    size_t asked = s.output().find(queries_end);
    pump_for(s, 1500ms);
    ASSERT_NE(find_braille(s.output(), asked), std::string::npos) << "no braille after the queries went unanswered";
    s.type(vt340);
    pump_for(s, 1000ms);
    EXPECT_FALSE(s.ended()) << "the late answer ended the drawing";
    ended_by_a_key(s);
}

// A terminal that takes nothing more (a stalled link, Ctrl-S) as the queries go out:
// braille, and what it answers once it reads again is no key either.
TEST(ImageScreen, QueriesCutByAStalledTerminal)
{
    Session s(with_pixels());
    const std::vector<std::string> but_the_last(drawing_run.begin(), drawing_run.end() - 1);
    ASSERT_TRUE(s.answer(but_the_last));
    ASSERT_TRUE(s.pump_until([&] { return s.output().find(prompts.back()) != std::string::npos; }));
    s.stop_reading();
    s.fill_output('.');
    s.type(drawing_run.back() + "\n");
    // Raw mode comes right before the queries; then they wait for the terminal a while.
    ASSERT_TRUE(support::wait_for(patience, [&] { return s.keyboard_polled(); }));
    pump_for(s, 1000ms);
    size_t resumed = s.output().size();
    s.resume_reading();
    ASSERT_TRUE(s.pump_until([&] { return find_braille(s.output(), resumed) != std::string::npos; }))
        << "no braille after the stall";
    ASSERT_EQ(s.output().find(queries_end), std::string::npos) << "the queries went out whole";
    s.type(vt340);
    pump_for(s, 500ms);
    ASSERT_FALSE(s.ended()) << "the answers ended the drawing";
    ended_by_a_key(s);
    EXPECT_EQ(printable(s.left_for_the_shell()), "");
}

// Replies as a broken terminal or a slow link sends them, starting once the queries are
// out: the drawing goes on until the user's key ends it, and no byte of them is left in
// the terminal for the shell.
struct BrokenReplyCase {
    const char *what;
    void (*reply)(Session &s);
    std::string key;
};

void PrintTo(const BrokenReplyCase &k, std::ostream *os) { *os << k.what; }

class BrokenReplies : public ::testing::TestWithParam<BrokenReplyCase> {};

TEST_P(BrokenReplies, AKeyStillEndsTheDrawing)
{
    const BrokenReplyCase &k = GetParam();
    Session s(with_pixels());
    ASSERT_TRUE(s.answer(drawing_run));
    ASSERT_TRUE(s.pump_until([&] { return s.output().find(queries_end) != std::string::npos; }));
    size_t asked = s.output().find(queries_end);
    k.reply(s);
    ASSERT_TRUE(s.pump_until([&] { return find_braille(s.output(), asked) != std::string::npos; }))
        << "no braille after the replies";
    pump_for(s, 500ms); // a pause that ends whatever reply is left open
    ASSERT_FALSE(s.ended()) << "the replies ended the drawing";
    s.type(k.key);
    ASSERT_TRUE(s.wait_for_end()) << "the key was swallowed";
    EXPECT_TRUE(exited_with(s, 0));
    expect_terminal_restored(s);
    EXPECT_EQ(printable(s.left_for_the_shell()), "");
}

const std::string vt340_geometry = "\x1b[?2;0;1000;1000S";

const BrokenReplyCase broken_reply_cases[] = {
    {"kitty_reply_without_its_end", [](Session &s) { s.type("\x1b_Gi=1751;OK\x1b[?62;c"); }, "q"},
    // A digit would go on an unterminated reply: after the pause it is a key.
    {"attributes_without_their_end", [](Session &s) { s.type("\x1b[?62;"); }, "5"},
    // After the second the program waits, a read that ends right behind an ESC.
    {"late_read_ending_in_an_escape",
     [](Session &s) {
         pump_for(s, 1500ms);
         s.type(vt340_geometry + "\x1b");
         pump_for(s, 100ms);
         s.type(vt340.substr(vt340_geometry.size() + 1));
     },
     "q"},
    // Through the end of the second the program waits. Each ESC comes with the byte behind
    // it: alone it would be the Escape key once the wait is over and a reply more than 50 ms
    // behind (TimedReplies holds that edge), and when this one comes would be up to the
    // scheduler.
    {"vt340_trickled_at_a_byte_per_30_ms",
     [](Session &s) {
         for (size_t at = 0; at < vt340.size();) {
             size_t n = vt340[at] == '\x1b' ? 2 : 1;
             s.type(vt340.substr(at, n));
             at += n;
             pump_for(s, 30ms);
         }
     },
     "q"},
    {"eight_bit_and_nul_in_late_replies",
     [](Session &s) {
         pump_for(s, 1500ms);
         s.type(std::string("\x9b?2;0;1000;1000S\x1b_Gi=1751;OK\x9c\x1b[?63;\0" "4c", 38));
     },
     "q"},
};

INSTANTIATE_TEST_SUITE_P(Terminal, BrokenReplies, ::testing::ValuesIn(broken_reply_cases),
                         [](const auto &info) { return std::string(info.param.what); });

// A reply's first bytes, and the rest of it coming while the program is busy: it looks
// at its keyboard again only past the deadline of what it holds (the preloaded shim keeps
// it from it that long). What waited there goes on the reply and ends no drawing.
struct LateReadCase {
    const char *what;
    std::string first, rest;
};

void PrintTo(const LateReadCase &k, std::ostream *os) { *os << k.what; }

class LateRead : public ::testing::TestWithParam<LateReadCase> {};

TEST_P(LateRead, TheRestOfAReplyIsNoKey)
{
    const LateReadCase &k = GetParam();
    char log[] = "/tmp/late_read_shim.XXXXXX";
    int fd = mkstemp(log);
    ASSERT_GE(fd, 0);
    close(fd);
    PtyOptions o = with_pixels();
    const char *asan = std::getenv("ASAN_OPTIONS");
    o.env.push_back(std::string("LD_PRELOAD=") + LATE_READ_SHIM);
    o.env.push_back(std::string("LATE_READ_SHIM_LOG=") + log);
    // The sanitizers' runtime would refuse to start with another library loaded first.
    o.env.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":verify_asan_link_order=0");
    Session s(o);
    ASSERT_TRUE(s.answer(drawing_run));
    ASSERT_TRUE(s.pump_until([&] { return s.output().find(queries_end) != std::string::npos; }));
    size_t asked = s.output().find(queries_end);
    // Past the second the program waits: an ESC alone is the Escape key unless more follows.
    ASSERT_TRUE(s.pump_until([&] { return find_braille(s.output(), asked) != std::string::npos; }));
    s.type(k.first);
    struct stat read_done {};
    // The shim's note says nothing the terminal could see: wait for it, not for output.
    bool read = support::wait_for(patience, [&] { return stat(log, &read_done) == 0 && read_done.st_size > 0; });
    unlink(log);
    ASSERT_TRUE(read) << "the program never read the first bytes alone";
    s.type(k.rest);
    pump_for(s, 1000ms);
    ASSERT_FALSE(s.ended()) << "the rest of the reply was given as keys";
    ended_by_a_key(s);
    EXPECT_EQ(printable(s.left_for_the_shell()), "");
}

const LateReadCase late_read_cases[] = {
    {"escape_then_the_rest", "\x1b", "[?62;4;22c"},
    {"reply_then_its_end", "\x1b[?62;", "4;22c"},
};

INSTANTIATE_TEST_SUITE_P(Terminal, LateRead, ::testing::ValuesIn(late_read_cases),
                         [](const auto &info) { return std::string(info.param.what); });

// The key that ends the drawing, and what comes behind it. An answer still owed then is
// waited for, a while, so that it is neither echoed nor left for the shell; where none
// is owed, nothing is waited for, and the keys behind that one are the shell's.
struct EndCase {
    const char *what;
    std::string answers;  // the terminal's, if any
    bool in_time;         // right after the queries, or once braille shows they were too late
    std::string with_key; // in the same write as the key
    std::string later;    // a moment after it
    std::string left;     // for the shell
};

void PrintTo(const EndCase &k, std::ostream *os) { *os << k.what; }

class AnswerAtTheEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(AnswerAtTheEnd, NothingOfItLeftForTheShell)
{
    const EndCase &k = GetParam();
    Session s(with_pixels());
    ASSERT_TRUE(s.answer(drawing_run));
    ASSERT_TRUE(s.pump_until([&] { return s.output().find(queries_end) != std::string::npos; }));
    size_t asked = s.output().find(queries_end);
    if (k.in_time) {
        s.type(k.answers);
        ASSERT_TRUE(s.pump_until([&] { return s.output().find(colour_1, asked) != std::string::npos; }));
    } else {
        ASSERT_TRUE(s.pump_until([&] { return find_braille(s.output(), asked) != std::string::npos; }));
        s.type(k.answers);
        pump_for(s, 200ms); // read in the drawing, before the key
    }
    s.type("q" + k.with_key);
    if (!k.later.empty()) {
        pump_for(s, 100ms);
        s.type(k.later);
    }
    ASSERT_TRUE(s.wait_for_end());
    EXPECT_TRUE(exited_with(s, 0));
    expect_terminal_restored(s);
    EXPECT_EQ(printable(s.left_for_the_shell()), k.left);
}

const EndCase end_cases[] = {
    {"answered_in_time", vt340, true, "x", "", "x"},
    {"answered_late_before_the_key", vt340, false, "x", "", "x"},
    {"late_answer_behind_the_key", "", false, "", "\x1b[?62;4;22c", ""},
    {"late_answer_begun_with_the_key", "", false, "\x1b[?62;", "4;22c", ""},
};

INSTANTIATE_TEST_SUITE_P(Terminal, AnswerAtTheEnd, ::testing::ValuesIn(end_cases),
                         [](const auto &info) { return std::string(info.param.what); });

// A key typed after the last number, before the program asks what the terminal shows:
// it waits behind the answers' way in, and still ends the drawing before its first step.
TEST(ImageScreen, KeyTypedAheadThroughTheQueries)
{
    Session s(with_pixels());
    ASSERT_TRUE(s.answer(drawing_run, "x"));
    ASSERT_TRUE(s.pump_until([&] { return s.output().find(queries_end) != std::string::npos; }));
    s.type(vt340);
    ASSERT_TRUE(s.wait_for_end());
    EXPECT_TRUE(exited_with(s, 0));
    expect_terminal_restored(s);
    EXPECT_EQ(s.output().find(colour_1), std::string::npos) << "a pixel was drawn";
}

// A terminal that says nothing of its pixels: braille, and nothing asked.
TEST(ImageScreen, NoQueriesWithoutAPixelSize)
{
    Session s;
    ASSERT_TRUE(s.answer(drawing_run));
    ASSERT_TRUE(s.wait_for_drawing());
    ended_by_a_key(s);
    EXPECT_EQ(s.output().find(queries_end), std::string::npos);
}

// Drawn on another terminal than the keys come from: its answers would land in that
// other terminal's input, so nothing is asked.
TEST(ImageScreen, NoQueriesWhenTheKeysAreAnotherTerminals)
{
    support::PseudoTerminal screen({120, 40, 1200, 800});
    ASSERT_TRUE(screen.opened());
    char name[128];
    ASSERT_EQ(ptsname_r(screen.master(), name, sizeof name), 0);
    PtyOptions o = with_pixels();
    o.stdout_file = name;
    Session s(o);
    s.type(lines(drawing_run)); // the prompts are on the other terminal
    std::string drawn;
    support::wait_for(std::chrono::seconds(30), [&] {
        char buf[4096];
        pollfd p{screen.master(), POLLIN, 0};
        while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
            ssize_t n = read(screen.master(), buf, sizeof buf);
            if (n <= 0)
                break;
            drawn.append(buf, size_t(n));
        }
        return find_braille(drawn) != std::string::npos;
    });
    EXPECT_NE(find_braille(drawn), std::string::npos) << "no braille on the screen's terminal";
    EXPECT_EQ(drawn.find(queries_end), std::string::npos) << "asked the screen's terminal";
    EXPECT_EQ(s.output().find(queries_end), std::string::npos) << "asked the keyboard's terminal";
    s.type("q");
    ASSERT_TRUE(s.wait_for_end());
    EXPECT_TRUE(exited_with(s, 0));
}

// Every kitty transfer that promised more (m=1) goes on with its next chunk, and nothing
// comes between its chunks until one that doesn't promise more: else the terminal takes
// the next command as a chunk. A chunk cut anywhere and closed counts as one; cut in its
// keys before m=1, it is the last (m is 0 where it is missing).
::testing::AssertionResult transfers_ended(const std::string &s)
{
    const std::string chunk = "\x1b_G", st = "\x1b\\";
    bool open = false;
    size_t opened = 0;
    for (size_t at = s.find(chunk); at != std::string::npos;) {
        if (s.compare(at, chunk.size(), chunk) != 0) {
            if (open)
                return ::testing::AssertionFailure() << "the transfer at " << opened << " left open: "
                                                     << printable(s.substr(at, 40));
            at = s.find(chunk, at);
            continue;
        }
        size_t end = s.find(st, at);
        if (end == std::string::npos)
            break; // left open, which sequences_closed tells
        size_t keys = at + chunk.size();
        std::string key_list = "," + s.substr(keys, std::min(s.find(';', keys), end) - keys) + ",";
        bool more = key_list.find(",m=1,") != std::string::npos;
        if (more && !open)
            opened = at;
        open = more;
        at = end + st.size();
    }
    return ::testing::AssertionSuccess();
}

// The program with the shim preloaded that cuts one write to the terminal (see
// cut_write_shim.cpp; settings, NAME=value, go in after).
void preload_cut_write(PtyOptions &o)
{
    const char *asan = std::getenv("ASAN_OPTIONS");
    o.env.push_back(std::string("LD_PRELOAD=") + CUT_WRITE_SHIM);
    // The sanitizers' runtime would refuse to start with another library loaded first.
    o.env.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":verify_asan_link_order=0");
}

class CutFrame : public ::testing::TestWithParam<AnswerCase> {};

// A terminal that stops reading in the middle of the frames, now and then right as the
// whole picture is sent anew (the kitty image in many chunks, at three times the size):
// a frame cut short is ended before anything else is written, and the next one draws
// everything anew.
TEST_P(CutFrame, ClosedBeforeAnythingElse)
{
    const AnswerCase &k = GetParam();
    PtyOptions o = with_pixels();
    o.size.xpixel = 2400;
    o.size.ypixel = 1600;
    Session s(o);
    ASSERT_TRUE(s.answer(chaotic_run));
    ASSERT_TRUE(s.pump_until([&] { return s.output().find(queries_end) != std::string::npos; }));
    s.type(k.answers);
    ASSERT_TRUE(s.pump_until([&] { return s.output().find(k.drawn) != std::string::npos; }));
    const std::string black = "\x1b[40m\x1b[2J";
    for (int stall = 0; stall < 6; ++stall) {
        s.stop_reading();
        pump_for(s, 600ms);
        size_t resumed = s.output().size();
        s.resume_reading();
        if (stall % 2 == 0)
            pump_for(s, 300ms);
        else // until the picture is being sent again, where the stall cut a frame
            s.pump_until([&] { return s.output().find(black, resumed) != std::string::npos; }, 1s);
    }
    ended_by_a_key(s);
    size_t redraws = 0;
    for (size_t at = s.output().find(black); at != std::string::npos; at = s.output().find(black, at + 1))
        ++redraws;
    // Set up and first painted, then after each cut.
    EXPECT_GE(redraws, 3u) << "no frame was cut: the terminal never stalled the program";
    EXPECT_TRUE(sequences_closed(s.output()));
    EXPECT_TRUE(transfers_ended(s.output()));
}

// A frame cut right between the ESC and the backslash of an ST (the preloaded shim cuts
// the first image there): what ends it goes on from that ESC, not with an ESC of its own.
// The run of the two tests of a frame the shim cuts (keep: how much of the ST goes out):
// the cut image, and after the stall another one, then the key. Empty where it ran out.
std::string drawn_around_a_cut(const AnswerCase &k, const char *keep)
{
    PtyOptions o = with_pixels();
    preload_cut_write(o);
    o.env.push_back(std::string("CUT_WRITE_KEEP=") + keep);
    Session s(o);
    if (!s.answer(chaotic_run) ||
        !s.pump_until([&] { return s.output().find(queries_end) != std::string::npos; }))
        return "";
    s.type(k.answers);
    if (!s.pump_until([&] {
            size_t first = s.output().find(k.image);
            return first != std::string::npos && s.output().find(k.image, first + 1) != std::string::npos;
        }))
        return "";
    ended_by_a_key(s);
    return s.output();
}

TEST_P(CutFrame, RightAfterAnEscape)
{
    std::string out = drawn_around_a_cut(GetParam(), "1");
    ASSERT_NE(out, "") << "no second image after the cut";
    EXPECT_TRUE(sequences_closed(out));
    EXPECT_TRUE(transfers_ended(out));
}

INSTANTIATE_TEST_SUITE_P(Terminal, CutFrame, ::testing::ValuesIn(answer_cases),
                         [](const auto &info) { return std::string(info.param.what); });

// What a terminal makes of all it received, as far as these tests look: the modes it is
// left in, what was drawn on which screen, the first escape sequence that another one
// cut short or that was still open at the end, and string terminators that end nothing.
struct Received {
    bool alternate = false, cursor_shown = true, wraps = true;
    int drawn_on_main = 0, drawn_on_alternate = 0; // braille characters, graphics commands
    std::string broken;
    int stray_ends = 0;
};

void set_private_modes(Received &r, const std::string &params, bool on)
{
    if (params.empty() || params[0] != '?')
        return;
    for (size_t at = 1; at <= params.size();) {
        size_t end = std::min(params.find(';', at), params.size());
        int mode = std::atoi(params.substr(at, end - at).c_str());
        if (mode == 1049)
            r.alternate = on;
        else if (mode == 25)
            r.cursor_shown = on;
        else if (mode == 7)
            r.wraps = on;
        at = end + 1;
    }
}

// As a VT500-style parser reads it: an ESC inside a control or string sequence ends it
// unfinished (but for the ST that ends a string), and what was left of it is lost.
Received replay(const std::string &s)
{
    Received r;
    enum class In { text, escape, control, string } in = In::text;
    size_t begun = 0;
    std::string params;
    auto drawn = [&] { ++(r.alternate ? r.drawn_on_alternate : r.drawn_on_main); };
    auto cut_short = [&](size_t at) {
        if (r.broken.empty())
            r.broken = printable(s.substr(begun, at - begun)) + " at " + std::to_string(begun);
        begun = at;
    };
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (in == In::text) {
            if (c == '\x1b') {
                in = In::escape;
                begun = i;
            } else if (find_braille(s.substr(i, 3)) == 0) {
                drawn();
                i += 2;
            }
        } else if (in == In::escape) {
            if (c == '[') {
                in = In::control;
                params.clear();
            } else if (c == 'P' || c == '_' || c == ']' || c == '^' || c == 'X') {
                in = In::string;
                if (c == 'P' || c == '_')
                    drawn();
            } else if (c == '\x1b') {
                cut_short(i);
            } else if (c == '\\') {
                ++r.stray_ends;
                in = In::text;
            } else if (c < 0x20 || c >= 0x30) {
                in = In::text; // else an intermediate byte, the sequence goes on
            }
        } else if (in == In::control) {
            if (c == '\x1b') {
                cut_short(i);
                in = In::escape;
            } else if (c >= 0x40 && c <= 0x7e) {
                if (c == 'h' || c == 'l')
                    set_private_modes(r, params, c == 'h');
                in = In::text;
            } else {
                params += c;
            }
        } else if (c == '\x1b') {
            if (i + 1 < s.size() && s[i + 1] == '\\') {
                ++i;
                in = In::text;
            } else {
                cut_short(i);
                in = In::escape;
            }
        }
    }
    if (in != In::text)
        cut_short(s.size());
    return r;
}

// A write cut inside one of its sequences, then the terminal stalls (see
// cut_write_shim.cpp), and what the test does meanwhile.
enum class Then {
    drawn,          // waits for the drawing after the stall
    stopped_before, // Ctrl-Z and fg once drawn, then as drawn: the cut comes after that
    stopped,        // Ctrl-Z and fg while the terminal stalls, then as drawn
    ended,          // the run ended by a key while the terminal stalls
};

struct CutCase {
    const char *what;
    bool pixels;          // a pixel size: the queries are asked, after the set-up
    std::string answers;  // to them, if any: the image screen sets up its own part
    std::string at, keep; // the sequence cut and how many of its bytes go out
    std::string nth;      // which time it is written
    std::string stall;    // the shim's CUT_WRITE_STALL
    Then then;
};

void PrintTo(const CutCase &k, std::ostream *os) { *os << k.what; }

::testing::AssertionResult stop_and_continue(Session &s)
{
    s.type("\x1a");
    if (!s.pump_until([&] { return s.stopped() || s.ended(); }) || !s.stopped())
        return ::testing::AssertionFailure() << "not stopped: status " << s.status();
    s.foreground();
    return ::testing::AssertionSuccess();
}

class CutAndStalled : public ::testing::TestWithParam<CutCase> {};

// What did not go out of a cut write goes out, from where it stopped, before anything
// else: the set-up of the graphics screen, the end of a frame. The picture is drawn on
// the alternate screen, no sequence is cut short by the next, and the end puts the main
// screen back.
TEST_P(CutAndStalled, NothingLandsInAnOpenSequence)
{
    const CutCase &k = GetParam();
    PtyOptions o = k.pixels ? with_pixels() : PtyOptions();
    preload_cut_write(o);
    o.env.insert(o.env.end(), {"CUT_WRITE_AT=" + k.at, "CUT_WRITE_KEEP=" + k.keep, "CUT_WRITE_NTH=" + k.nth,
                               "CUT_WRITE_STALL=" + k.stall});
    Session s(o);
    ASSERT_TRUE(s.answer(chaotic_run));
    if (!k.answers.empty()) {
        ASSERT_TRUE(s.pump_until([&] { return s.output().find(queries_end) != std::string::npos; }));
        s.type(k.answers);
    }
    if (k.then == Then::stopped_before) {
        ASSERT_TRUE(s.wait_for_drawing());
        ASSERT_TRUE(stop_and_continue(s));
    } else if (k.then != Then::drawn) { // the terminal takes nothing after the cut a while
        std::string kept = k.at.substr(0, std::stoul(k.keep));
        ASSERT_TRUE(s.pump_until([&] {
            const std::string &out = s.output();
            return out.size() >= kept.size() && out.compare(out.size() - kept.size(), kept.size(), kept) == 0;
        })) << printable(s.output());
        if (k.then == Then::stopped) {
            ASSERT_TRUE(stop_and_continue(s));
        }
    }
    size_t from = s.output().size();
    if (k.then != Then::ended) {
        ASSERT_TRUE(s.pump_until([&] {
            const std::string &out = s.output();
            return find_braille(out, from) != std::string::npos || out.find(sixel_image, from) != std::string::npos ||
                   out.find(kitty_image, from) != std::string::npos;
        })) << printable(s.output().substr(from));
    }
    ended_by_a_key(s);
    Received r = replay(s.output());
    EXPECT_EQ(r.broken, "") << "a sequence cut short by the next";
    EXPECT_EQ(r.stray_ends, 0) << "a frame's close where nothing of it went out";
    EXPECT_EQ(r.drawn_on_main, 0) << "drawn over the main screen";
    if (k.then != Then::ended) {
        EXPECT_GT(r.drawn_on_alternate, 0) << "nothing drawn on the alternate screen";
    }
    EXPECT_FALSE(r.alternate) << "left on the alternate screen";
    EXPECT_TRUE(r.cursor_shown);
    EXPECT_TRUE(r.wraps);
}

// A frame cut right after the ST that ends one of its sequences (the preloaded shim cuts
// the first image there): nothing is half open, so what ends it has no ST of its own.
TEST_P(CutFrame, RightAfterAWholeTerminator)
{
    std::string out = drawn_around_a_cut(GetParam(), "2");
    ASSERT_NE(out, "") << "no second image after the cut";
    Received r = replay(out);
    EXPECT_EQ(r.broken, "") << "a sequence cut short by the next";
    EXPECT_EQ(r.stray_ends, 0) << "a terminator that ends nothing";
    EXPECT_TRUE(transfers_ended(out));
}

const CutCase cut_cases[] = {
    {"set_up_then_braille", false, "", enter_alternate, "5", "1", "write", Then::drawn},
    // Behind the cut the queries would land inside it; they wait, and then braille.
    {"set_up_before_the_queries", true, "", enter_alternate, "5", "1", "write", Then::drawn},
    {"set_up_again_after_a_stop", false, "", enter_alternate, "5", "2", "write", Then::stopped_before},
    {"set_up_then_the_end", false, "", enter_alternate, "5", "1", "modes", Then::ended},
    {"sixel_set_up", true, vt340, sixel_mode, "4", "1", "write", Then::drawn},
    {"kitty_set_up", true, kitty, "\x1b[40m", "3", "1", "write", Then::drawn},
    // Stalled through the stop, until the modes are set again on the way back: the
    // frame's close goes before the new set-up.
    {"image_then_a_stop", true, vt340, sixel_image, "4", "1", "modes 2", Then::stopped},
};

INSTANTIATE_TEST_SUITE_P(Terminal, CutAndStalled, ::testing::ValuesIn(cut_cases),
                         [](const auto &info) { return std::string(info.param.what); });

} // namespace
