// What the graphics screen in the terminal looks like, with the real binary in a
// pseudo-terminal: the classic colours as the terminal can show them, and the user's
// character set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/terminal_session.h"

namespace {

using namespace pty;

// What was written while the graphics screen was up.
std::string graphics_part(const std::string &out)
{
    size_t enter = out.find(enter_alternate);
    size_t leave = out.rfind(leave_alternate);
    if (enter == std::string::npos || leave == std::string::npos || leave < enter)
        return "";
    return out.substr(enter, leave - enter);
}

struct ColourCase {
    const char *name;
    std::vector<std::string> env;
    std::vector<std::string> written, never;
    bool plain; // no colour at all: every attribute sequence resets them
};

// Every ESC [ … m in s.
std::vector<std::string> attribute_sequences(const std::string &s)
{
    std::vector<std::string> found;
    for (size_t at = s.find("\x1b["); at != std::string::npos; at = s.find("\x1b[", at + 1)) {
        size_t end = s.find_first_not_of("0123456789;", at + 2);
        if (end != std::string::npos && s[end] == 'm')
            found.push_back(s.substr(at, end + 1 - at));
    }
    return found;
}

void PrintTo(const ColourCase &k, std::ostream *os) { *os << k.name; }

class Colours : public ::testing::TestWithParam<ColourCase> {};

// Colour 0 painted black behind everything (a light theme stays dark), colour 1 blue.
TEST_P(Colours, ShowTheClassicPaletteAsTheTerminalCan)
{
    const ColourCase &k = GetParam();
    PtyOptions o;
    o.env.insert(o.env.end(), k.env.begin(), k.env.end());
    Session s(o);
    ASSERT_TRUE(s.answer(drawing_run));
    ASSERT_TRUE(s.wait_for_drawing());
    s.type("q");
    ASSERT_TRUE(s.wait_for_end());
    ASSERT_TRUE(exited_with(s, 0));
    std::string drawn = graphics_part(s.output());
    ASSERT_NE(find_braille(drawn), std::string::npos) << printable(s.output());
    for (const std::string &seq : k.written)
        EXPECT_NE(drawn.find(seq), std::string::npos) << printable(seq) << " not in\n" << printable(drawn);
    for (const std::string &seq : k.never)
        EXPECT_EQ(drawn.find(seq), std::string::npos) << printable(seq) << " in\n" << printable(drawn);
    if (k.plain) {
        for (const std::string &seq : attribute_sequences(drawn))
            EXPECT_EQ(seq, "\x1b[0m") << printable(drawn);
    }
    expect_terminal_restored(s);
}

const std::vector<std::string> rgb_black_and_blue = {"\x1b[0;48;2;0;0;0m", "\x1b[38;2;0;0;170m"};
const std::vector<std::string> ansi_black_and_blue = {"\x1b[0;40m", "\x1b[34m"};

INSTANTIATE_TEST_SUITE_P(
    Program, Colours,
    ::testing::Values(
        ColourCase{"SixteenAnsiColours", {}, ansi_black_and_blue, {"38;2", "48;2"}, false},
        ColourCase{"Truecolor", {"COLORTERM=truecolor"}, rgb_black_and_blue, ansi_black_and_blue, false},
        ColourCase{"TwentyFourBit", {"COLORTERM=24bit"}, rgb_black_and_blue, ansi_black_and_blue, false},
        ColourCase{"NoColor", {"NO_COLOR=1", "COLORTERM=truecolor"}, {"\x1b[0m"}, {}, true}),
    [](const ::testing::TestParamInfo<ColourCase> &info) { return std::string(info.param.name); });

// A locale whose character set is ISO-8859-1, made for the test: LOCPATH points at it.
class Latin1Locale {
public:
    Latin1Locale() : dir_(::testing::TempDir() + "latin1_locale_XXXXXX")
    {
        if (!mkdtemp(dir_.data()))
            return;
        std::string command = "localedef -i de_DE -f ISO-8859-1 " + dir_ + "/de_DE.ISO-8859-1 >/dev/null 2>&1";
        int r = std::system(command.c_str());
        made_ = r != -1 && WIFEXITED(r) && WEXITSTATUS(r) <= 1; // 1: made, with warnings
    }
    ~Latin1Locale()
    {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    Latin1Locale(const Latin1Locale &) = delete;
    Latin1Locale &operator=(const Latin1Locale &) = delete;

    bool made() const { return made_; }
    // The whole locale, numbers included: the program still reads "0.5" with a point.
    std::vector<std::string> env() const
    {
        return {"TERM=xterm", "LOCPATH=" + dir_, "LC_ALL=de_DE.ISO-8859-1"};
    }

private:
    std::string dir_;
    bool made_ = false;
};

// The prompts as an ISO-8859-1 terminal receives them.
std::vector<std::string> latin1_prompts()
{
    std::vector<std::string> shown = prompts;
    for (std::string &p : shown)
        for (size_t at = p.find("\u00fc"); at != std::string::npos; at = p.find("\u00fc"))
            p.replace(at, 2, "\xfc");
    return shown;
}

TEST(CharacterSet, EightBitLocaleGetsItsUmlautsAndNoBraille)
{
    Latin1Locale latin1;
    ASSERT_TRUE(latin1.made()) << "localedef failed (is the locales package installed?)";
    PtyOptions o;
    o.env = latin1.env();
    Session s(o);
    ASSERT_TRUE(s.answer(drawing_run, "", latin1_prompts()));
    // Drawn at all only if every number was read with its decimal point. Each cell is
    // 1 x 2 pixels in plain ASCII: the 4-point cycle's dots as ' . or :.
    auto ascii_dot = [&] {
        std::string drawn = graphics_part(s.output() + leave_alternate);
        return drawn.find("H'") != std::string::npos || drawn.find("H.") != std::string::npos ||
               drawn.find("H:") != std::string::npos;
    };
    EXPECT_TRUE(s.pump_until(ascii_dot)) << printable(s.output());
    s.type("q");
    ASSERT_TRUE(s.wait_for_end());
    ASSERT_TRUE(exited_with(s, 0));
    const std::string &out = s.output();
    EXPECT_EQ(out.find('\xe2'), std::string::npos) << "UTF-8 (braille?) bytes:\n" << printable(out);
    EXPECT_EQ(out.find('\xc3'), std::string::npos) << "UTF-8 umlauts:\n" << printable(out);
    expect_terminal_restored(s);
}

TEST(CharacterSet, EightBitLocaleGetsTheOverflowMessageInItsSet)
{
    Latin1Locale latin1;
    ASSERT_TRUE(latin1.made()) << "localedef failed (is the locales package installed?)";
    PtyOptions o;
    o.env = latin1.env();
    std::vector<std::string> values = drawing_run;
    values[6] = "600";
    values[7] = "900";
    Session s(o);
    ASSERT_TRUE(s.answer(values, "", latin1_prompts()));
    ASSERT_TRUE(s.wait_for_end());
    ASSERT_TRUE(exited_with(s, 0));
    const std::string message = "\xdc"
                                "berlauf!\r\n";
    const std::string &out = s.output();
    ASSERT_GE(out.size(), message.size());
    EXPECT_EQ(out.substr(out.size() - message.size()), message) << printable(out);
}

} // namespace
