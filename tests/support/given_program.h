#pragma once

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace support {

// The command in POPULATIONSDYNAMIK_PROGRAM (words: an emulator and a program built for
// another system, for one), else the program given.
inline std::vector<std::string> given_program(const std::string &otherwise)
{
    const char *given = std::getenv("POPULATIONSDYNAMIK_PROGRAM");
    if (!given || !*given)
        return {otherwise};
    std::vector<std::string> argv;
    std::istringstream words(given);
    for (std::string word; words >> word;)
        argv.push_back(word);
    return argv;
}

} // namespace support
