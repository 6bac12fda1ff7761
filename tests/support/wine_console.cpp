/*
 * Tells whether the program runs under wine's console, sets the terminal for its keys and turns
 * what it drew back into plain text.
 */
#include "tests/support/wine_console.h"

#include <algorithm>
#include <cstdlib>
#include <termios.h>

namespace support {

bool wine_console()
{
    const char *console = std::getenv("POPULATIONSDYNAMIK_CONSOLE");
    return console && std::string(console) == "wine";
}

bool keys_for_wine_console(int master)
{
    termios modes;
    if (tcgetattr(master, &modes) != 0)
        return false;
    modes.c_iflag &= ~ICRNL;
    return tcsetattr(master, TCSANOW, &modes) == 0;
}

std::string console_text(const std::string &drawn)
{
    std::string text;
    for (size_t i = 0; i < drawn.size(); ++i) {
        if (drawn.compare(i, 2, "\x1b[") == 0) {
            // The first byte from @ to ~ ends the sequence: "\x1b[5C" becomes five spaces,
            // "\x1b[31m" nothing. A sequence cut off at the end of drawn ends the text.
            size_t end = drawn.find_first_of("@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~", i + 2);
            if (end == std::string::npos)
                break;
            // Without a count atoi gives 0, which max makes one space.
            if (drawn[end] == 'C')
                text.append(size_t(std::max(1, std::atoi(drawn.c_str() + i + 2))), ' ');
            i = end;
        } else if (drawn.compare(i, 3, "\r\r\n") == 0) {
            text += "\r\n";
            i += 2;
        } else {
            text += drawn[i];
        }
    }
    return text;
}

} // namespace support
