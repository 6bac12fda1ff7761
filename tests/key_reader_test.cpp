// What one key press is in the terminal's bytes, read as the terminal gives them: one
// byte at a time, EOF where none came within the key window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/terminal/key_reader.h"
#include "platform/linux/terminal/terminal.h"

namespace {

struct KeyCase {
    const char *name;
    std::string typed; // the bytes as they come; a key ends where they end, as if none came after
    bool utf8;
    std::string key;   // the key's bytes
    int over;          // the byte read that begins the next key, or EOF
};

void PrintTo(const KeyCase &k, std::ostream *os) { *os << k.name; }

class ReadKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ReadKeyTest, TakesOneKeyWholeAndNothingOfTheNext)
{
    const KeyCase &k = GetParam();
    std::size_t next = 0;
    std::vector<int> waits;
    ReadKey read = read_key(
        [&](int wait_ms) {
            waits.push_back(wait_ms);
            return next < k.typed.size() ? static_cast<unsigned char>(k.typed[next++]) : EOF;
        },
        k.utf8);
    EXPECT_EQ(read.bytes, k.key);
    EXPECT_EQ(read.over, k.over);
    // Every byte read is the key's or given back: none is lost.
    EXPECT_EQ(read.bytes.size() + (read.over != EOF), next);
    // The first without waiting, each later one within the key window.
    ASSERT_FALSE(waits.empty());
    EXPECT_EQ(waits[0], 0);
    for (std::size_t i = 1; i < waits.size(); ++i)
        EXPECT_EQ(waits[i], terminal_key_window_ms) << "read " << i;
}

const std::string esc = "\x1b";

INSTANTIATE_TEST_SUITE_P(
    KeyReader, ReadKeyTest,
    ::testing::Values(
        KeyCase{"NothingTyped", "", true, "", EOF},
        KeyCase{"Letter", "qx", true, "q", EOF},
        KeyCase{"Enter", "\r", true, "\r", EOF},
        KeyCase{"TwoByteCharacter", "\xc3\xbcx", true, "\xc3\xbc", EOF},
        KeyCase{"ThreeByteCharacter", "\xe2\x82\xac", true, "\xe2\x82\xac", EOF},
        KeyCase{"FourByteCharacter", "\xf0\x9f\x98\x80x", true, "\xf0\x9f\x98\x80", EOF},
        // A character whose bytes stop short: what came is the key.
        KeyCase{"CharacterCutByThePause", "\xe2\x82", true, "\xe2\x82", EOF},
        KeyCase{"CharacterCutByALetter", "\xe2q", true, "\xe2", 'q'},
        KeyCase{"CharacterCutByAnEscape", "\xf0\x9f\x1b", true, "\xf0\x9f", 0x1b},
        KeyCase{"StrayContinuationByte", "\x80\x80", true, "\x80", EOF},
        KeyCase{"NoLeadBeyondF4", "\xf5\x80", true, "\xf5", EOF},
        KeyCase{"EightBitCharacterSet", "\xc3\xbc", false, "\xc3", EOF},
        KeyCase{"EscapeAlone", esc, true, esc, EOF},
        KeyCase{"CursorUp", esc + "[Ax", true, esc + "[A", EOF},
        KeyCase{"F5", esc + "[15~", true, esc + "[15~", EOF},
        KeyCase{"ShiftF5", esc + "[15;2~", true, esc + "[15;2~", EOF},
        KeyCase{"F1", esc + "OPx", true, esc + "OP", EOF},
        KeyCase{"SequenceCutByThePause", esc + "[15", true, esc + "[15", EOF},
        KeyCase{"SequenceCutByAControlCode", esc + "[1\r", true, esc + "[1", '\r'},
        KeyCase{"SequenceCutByAnEscape", esc + "[" + esc + "[A", true, esc + "[", 0x1b},
        KeyCase{"SequenceAtItsLongest", esc + "[" + std::string(key_sequence_most - 1, '1') + "~x", true,
                esc + "[" + std::string(key_sequence_most - 1, '1') + "~", EOF},
        KeyCase{"SequenceBeyondItsLongest", esc + "[" + std::string(key_sequence_most + 1, '1') + "~", true,
                esc + "[" + std::string(key_sequence_most, '1'), EOF},
        KeyCase{"AltLetter", esc + "xy", true, esc + "x", EOF},
        KeyCase{"AltCharacter", esc + "\xc3\xbcx", true, esc + "\xc3\xbc", EOF},
        KeyCase{"AltEscape", esc + esc + "x", true, esc + esc, EOF}),
    [](const ::testing::TestParamInfo<KeyCase> &info) { return std::string(info.param.name); });

} // namespace
