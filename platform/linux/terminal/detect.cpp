#include "platform/linux/terminal/detect.h"

#include <algorithm>
#include <vector>

#include "platform/linux/terminal/key_reader.h"

namespace {

constexpr char esc = '\x1b';
constexpr char csi_8bit = '\x9b', st_8bit = '\x9c';
constexpr std::string_view kitty_ok = "i=1751;OK";
constexpr int number_limit = 1 << 20;

enum class Scan { reply, other, incomplete };

// The numbers between the semicolons; an empty one counts as 0.
std::vector<int> parameters(std::string_view s)
{
    std::vector<int> out(1, 0);
    for (char ch : s) {
        if (ch == ';')
            out.push_back(0);
        else if (ch >= '0' && ch <= '9')
            out.back() = std::min(out.back() * 10 + (ch - '0'), number_limit);
    }
    return out;
}

void bound(int &have, int reported)
{
    if (reported > 0)
        have = have > 0 ? std::min(have, reported) : reported;
}

// A control sequence, ESC [ or CSI and then from `from` on: its end at *length; whether
// it is a reply, recorded.
Scan control_sequence(std::string_view s, std::size_t from, std::size_t &length, TerminalAnswers &answers)
{
    std::size_t i = from;
    while (i < s.size() && ((s[i] >= 0x20 && s[i] <= 0x3F) || s[i] == '\0'))
        ++i;
    if (i == s.size())
        return Scan::incomplete;
    std::string_view body = s.substr(from, i - from);
    bool is_private = !body.empty() && body[0] == '?';
    if (s[i] == esc || s[i] == csi_8bit) { // cut short: the next sequence begins there
        length = i;
        return is_private ? Scan::reply : Scan::other;
    }
    length = i + 1;
    char final = s[i];
    if (final < 0x40 || final > 0x7E)
        return Scan::other;
    std::vector<int> p = parameters(is_private ? body.substr(1) : body);
    if (is_private && final == 'c') {
        answers.attributes = true;
        answers.sixel = std::find(p.begin() + 1, p.end(), 4) != p.end();
        return Scan::reply;
    }
    if (is_private && final == 'S') {
        if (p.size() >= 4 && p[0] == 2 && p[1] == 0) {
            bound(answers.sixel_width, p[2]);
            bound(answers.sixel_height, p[3]);
        }
        return Scan::reply;
    }
    if (!is_private && final == 't') // a window report
        return Scan::reply;
    return Scan::other;
}

// An application program command ESC _ G ... ST: the kitty graphics protocol's answers.
// An ESC other than the one of ST ends it unanswered and begins the next sequence.
Scan graphics_answer(std::string_view s, std::size_t &length, TerminalAnswers &answers)
{
    if (s.size() < 3)
        return Scan::incomplete;
    if (s[2] != 'G')
        return Scan::other;
    std::size_t end = s.find_first_of(std::string_view("\x1b\x9c", 2), 3);
    if (end == std::string_view::npos || (s[end] == esc && end + 1 == s.size()))
        return Scan::incomplete;
    bool terminated = s[end] == st_8bit || s[end + 1] == '\\';
    length = !terminated ? end : s[end] == st_8bit ? end + 1 : end + 2;
    if (terminated && s.substr(3, end - 3) == kitty_ok)
        answers.kitty = true;
    return Scan::reply;
}

} // namespace

Taken take_replies(std::string_view in, TerminalAnswers &answers, std::string &keys, bool first_cut)
{
    TerminalAnswers unrecorded;
    std::size_t i = 0;
    bool after_reply = false;
    while (i < in.size()) {
        std::string_view rest = in.substr(i);
        if (rest[0] != esc && rest[0] != csi_8bit) {
            // A continuation byte of a character is never the 8-bit CSI.
            std::size_t n = utf8_key(rest).length;
            keys.append(rest.substr(0, n));
            i += n;
            after_reply = false;
            continue;
        }
        if (rest[0] == esc && rest.size() < 2)
            return {rest.size(), after_reply};
        std::size_t length = 1;
        TerminalAnswers &told = first_cut && i == 0 ? unrecorded : answers;
        Scan scan = rest[0] == csi_8bit ? control_sequence(rest, 1, length, told)
                    : rest[1] == '['    ? control_sequence(rest, 2, length, told)
                    : rest[1] == '_'    ? graphics_answer(rest, length, told)
                                        : Scan::other;
        if (scan == Scan::incomplete)
            return {rest.size(), after_reply};
        if (scan == Scan::other)
            keys.append(rest.substr(0, length));
        after_reply = scan == Scan::reply;
        i += length;
    }
    return {0, after_reply};
}
