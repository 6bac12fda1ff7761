/*
 * Separates the terminal's replies to the graphics queries from the keys typed meanwhile. Bytes
 * before an ESC go straight to the keys; the byte after it picks the scanner, which records what a
 * reply tells and says how far the sequence reaches. No state is kept between calls, so an
 * unfinished sequence must be passed in again from its ESC, with the later bytes behind it.
 */
#include "platform/terminal/detect.h"

#include <algorithm>
#include <vector>

namespace {

constexpr char esc = '\x1b';
constexpr std::string_view kitty_ok = "i=1751;OK";
// Applied after each digit, so the next step is at most 1048576 * 10 + 9 and can't overflow an
// int.
constexpr int number_limit = 1 << 20;

enum class Scan { reply, other, incomplete };

// The numbers between the semicolons; an empty one counts as 0.
std::vector<int> parameters(std::string_view s)
{
    // Never empty, so callers may use p[0] and p.begin() + 1 even when the body is empty.
    std::vector<int> out(1, 0);
    for (char ch : s) {
        if (ch == ';')
            out.push_back(0);
        else if (ch >= '0' && ch <= '9')
            out.back() = std::min(out.back() * 10 + (ch - '0'), number_limit);
    }
    return out;
}

// 0 in have means nothing reported yet: 1000, then 800, then 0 leaves 800.
void bound(int &have, int reported)
{
    if (reported > 0)
        have = have > 0 ? std::min(have, reported) : reported;
}

// A control sequence ESC [ ...: its end at *length; whether it is a reply, recorded.
Scan control_sequence(std::string_view s, std::size_t &length, TerminalAnswers &answers)
{
    std::size_t i = 2;
    while (i < s.size() && s[i] >= 0x20 && s[i] <= 0x3F)
        ++i;
    if (i == s.size())
        return Scan::incomplete;
    length = i + 1;
    char final = s[i];
    if (final < 0x40 || final > 0x7E)
        return Scan::other;
    std::string_view body = s.substr(2, i - 2);
    bool is_private = !body.empty() && body[0] == '?';
    std::vector<int> p = parameters(is_private ? body.substr(1) : body);
    if (is_private && final == 'c') {
        answers.attributes = true;
        // The first parameter is not an attribute: ?62;4c sets sixel, ?4c doesn't.
        answers.sixel = std::find(p.begin() + 1, p.end(), 4) != p.end();
        return Scan::reply;
    }
    if (is_private && final == 'S') {
        if (p.size() >= 4 && p[0] == 2 && p[1] == 0) {
            bound(answers.sixel_width, p[2]);
            bound(answers.sixel_height, p[3]);
        }
        // A refusal is taken out too, or its bytes would pass for keys.
        return Scan::reply;
    }
    if (!is_private && final == 't') // a window report
        return Scan::reply;
    return Scan::other;
}

// An application program command ESC _ G ... ESC \: the kitty graphics protocol's answers.
Scan graphics_answer(std::string_view s, std::size_t &length, TerminalAnswers &answers)
{
    if (s.size() < 3)
        return Scan::incomplete;
    if (s[2] != 'G')
        return Scan::other;
    std::size_t end = s.find("\x1b\\", 3);
    if (end == std::string_view::npos)
        return Scan::incomplete;
    length = end + 2;
    if (s.substr(3, end - 3) == kitty_ok)
        answers.kitty = true;
    return Scan::reply;
}

} // namespace

std::size_t take_replies(std::string_view in, TerminalAnswers &answers, std::string &keys)
{
    std::size_t i = 0;
    while (i < in.size()) {
        std::size_t next = in.find(esc, i);
        if (next == std::string_view::npos)
            next = in.size();
        keys.append(in.substr(i, next - i));
        i = next;
        if (i == in.size())
            break;
        std::string_view rest = in.substr(i);
        if (rest.size() < 2)
            return rest.size();
        // Stands where no scanner sets it: the ESC alone becomes a key and the bytes after it are
        // scanned as usual.
        std::size_t length = 1;
        Scan scan = rest[1] == '[' ? control_sequence(rest, length, answers)
                    : rest[1] == '_' ? graphics_answer(rest, length, answers)
                                     : Scan::other;
        // Everything before this ESC is already in keys and answers; the caller must keep only the
        // returned tail, or keys would come twice.
        if (scan == Scan::incomplete)
            return rest.size();
        if (scan == Scan::other)
            keys.append(rest.substr(0, length));
        i += length;
    }
    return 0;
}
