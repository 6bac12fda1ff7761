// The program takes no arguments. --help and --version are answered on standard output
// before the terminal is touched; everything else on the command line is ignored.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/startup.h"

namespace {

// The order of the numbers and the window's edges given here must match the prompts in orbit2,
// which reads x's two bounds before y's.
constexpr char usage[] =
    "Usage: populationsdynamik [--help | --version]\n"
    "\n"
    "Draws the orbit of a discrete two-species population model,\n"
    "  x' = a*x*(1 - 2*c*x - 2*e*y),  y' = b*y*(1 - 2*d*y - 2*f*x),\n"
    "pixel by pixel until a key is pressed or the orbit leaves the circle of radius 1000.\n"
    "\n"
    "It asks (in German) for twelve numbers: the parameters a to f, the start point\n"
    "x and y, and the window: x at the left and right edges, y at the bottom and top.\n"
    "Write them with a decimal point (0.5, -2, 1e-3); several may go on one line.\n"
    "The answers may come from a file while the key that ends the drawing still comes\n"
    "from the terminal:  populationsdynamik < orbit.txt\n"
    "\n"
    "It draws in a desktop window where one can be opened, else in the terminal.\n"
    "\n"
    "Exit status: 0 when the run ended (by a key, by the orbit's escape, or with nothing\n"
    "to draw), 1 when the window's display went away, 3 after a floating-point fault.\n"
    "See populationsdynamik(1).\n";

// Ends the process through std::exit, so the caller's loop never goes on after a match.
[[noreturn]] void answer(const char *text)
{
    // fputs may only fill the buffer, so a full disk can first show in fflush; testing both turns
    // lost output into a failure status.
    bool written = std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0;
    std::exit(written ? EXIT_SUCCESS : EXIT_FAILURE);
}

} // namespace

// Returns only when neither option is present. The first match wins: "--version --help" prints the
// version alone.
void answer_command_line(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0)
            answer(usage);
        // The version macro must expand to a string literal, since the three pieces are joined at
        // compile time.
        if (std::strcmp(argv[i], "--version") == 0)
            answer("populationsdynamik " POPULATIONSDYNAMIK_VERSION "\n");
    }
}
