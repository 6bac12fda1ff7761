// The terminal's image screens in real terminal emulators on a virtual X server:
// Debian's xterm as a VT340 for sixel, and kitty for its graphics protocol. A
// screenshot of the window, read back into the 640 x 480 screen, must equal the
// picture the drawing loop makes of the same orbit.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/native_pixels.h"
#include "tests/support/file_text.h"
#include "tests/support/wait.h"
#include "tests/terminal_emulator.h"

namespace {

// A fixed point, a predator-prey spiral into one, and a long cycle: finite pictures.
const OrbitInput fixed_point{1.5, 1.5, 0.25, 0.25, 0.1, 0.1, 0.5, 0.4, 0, 2, 0, 2};
const OrbitInput spiral{1.29, -0.54, 0.04, 0, 0.48, 0.81, 0.3, 0.4, 0.1, 3, -0.3, 0.4};
const OrbitInput cycle_1024{2.39, 3.45, 0.41, 0.4, 0.04, -0.1, 0.3, 0.4, 0.4, 0.9, -0.1, 1.6};

struct FramesCase {
    const char *what;
    Emulator emulator;
    int cols, rows, scale;
    OrbitInput orbit;
    bool cut = false;
};

void PrintTo(const FramesCase &k, std::ostream *os) { *os << k.what; }

class EncoderFrames : public testing::TestWithParam<FramesCase> {};

// The encoders alone, frames adding to the picture as the drawing does.
TEST_P(EncoderFrames, ShowThePicturePixelForPixel)
{
    const FramesCase &k = GetParam();
    std::vector<std::uint8_t> picture = native_pixels(k.orbit);
    ASSERT_FALSE(picture.empty()) << "the orbit doesn't repeat";
    std::vector<std::string> command = {TERMINAL_FRAMES_BINARY, k.emulator == Emulator::kitty ? "kitty" : "sixel",
                                        std::to_string(k.scale)};
    for (const std::string &n : numbers(k.orbit))
        command.push_back(n);
    if (k.cut)
        command.push_back("cut");
    EmulatorWindow term(k.emulator, k.cols, k.rows, command);
    ASSERT_NE(term.window(), 0u) << "the terminal window never appeared";
    std::string why;
    EXPECT_EQ(term.wait_for_screen(k.scale, picture, why), 0) << why;
}

const FramesCase frames_cases[] = {
    {"xterm_spiral", Emulator::xterm_vt340, 110, 40, 1, spiral},
    {"xterm_cycle_of_1024", Emulator::xterm_vt340, 110, 40, 1, cycle_1024},
    {"kitty_spiral", Emulator::kitty, 100, 40, 1, spiral},
    {"kitty_cycle_of_1024_at_double_scale", Emulator::kitty, 170, 60, 2, cycle_1024},
    {"kitty_fixed_point", Emulator::kitty, 100, 40, 1, fixed_point},
    {"xterm_after_a_cut_frame", Emulator::xterm_vt340, 110, 40, 1, cycle_1024, true},
    {"kitty_after_a_cut_frame", Emulator::kitty, 100, 40, 1, cycle_1024, true},
};

INSTANTIATE_TEST_SUITE_P(Terminal, EncoderFrames, testing::ValuesIn(frames_cases),
                         [](const auto &info) { return std::string(info.param.what); });

// --- the program itself ---------------------------------------------------------

// What the shell in the terminal writes to it after the program: everything before it in
// xterm's log is what the program wrote.
constexpr char end_of_run[] = "end of the run";

// The program started by a shell in the terminal, which notes the terminal's modes
// before and after and the program's exit status, then keeps the window open.
class ProgramRun {
public:
    // With an orbit, the program reads it from a file and the terminal is only its
    // keyboard; without, the numbers are typed into the terminal, and the program
    // starts once told to (start()). Through a slow link, the terminal's keys and
    // answers reach the program that many milliseconds late.
    explicit ProgramRun(const OrbitInput *orbit, long slow_link_ms = 0)
    {
        char dir[] = "/tmp/populationsdynamik-terminal-XXXXXX";
        dir_ = mkdtemp(dir) ? dir : "";
        if (orbit)
            std::ofstream(dir_ + "/input") << typed(*orbit);
        std::string program = "\"$2\"";
        if (slow_link_ms > 0)
            program = "\"$3\" " + std::to_string(slow_link_ms) + " \"$1/delivered\" " + program;
        script_ = std::string("stty -g > \"$1/before\"; ") +
                  (orbit ? program + " < \"$1/input\"" : "while [ ! -e \"$1/go\" ]; do sleep 0.05; done; \"$2\"") +
                  "; echo $? > \"$1/status.new\"; echo " + end_of_run +
                  "; stty -g > \"$1/after\"; mv \"$1/status.new\" \"$1/status\"; exec sleep 600";
    }
    ~ProgramRun()
    {
        for (const char *f : {"input", "before", "after", "status", "status.new", "log", "go", "delivered"})
            unlink((dir_ + "/" + f).c_str());
        rmdir(dir_.c_str());
    }
    ProgramRun(const ProgramRun &) = delete;
    ProgramRun &operator=(const ProgramRun &) = delete;

    std::vector<std::string> command() const
    {
        return {"sh", "-c", script_, "sh", dir_, POPULATIONSDYNAMIK_BINARY, SLOW_LINK_BINARY};
    }
    std::string log() const { return dir_ + "/log"; }
    // xterm's log once it holds all the program wrote; the terminal reads it when it gets
    // to it, which may be well after the program has ended. False when it never does.
    bool whole_log(std::string &log) const
    {
        return support::wait_for(std::chrono::seconds(30), [&] {
            log = support::file_text(this->log());
            return log.find(end_of_run) != std::string::npos;
        });
    }
    // What the slow link has passed on to the program so far.
    std::string delivered() const { return support::file_text(dir_ + "/delivered"); }
    void start() const { std::ofstream(dir_ + "/go") << ""; }
    // The shell in the terminal runs: the terminal takes keys.
    bool shell_started() const
    {
        return support::wait_for(std::chrono::seconds(60), [&] { return !modes_before().empty(); });
    }
    // Waits for the program's end; false when it doesn't come.
    bool ended(std::chrono::milliseconds timeout = std::chrono::seconds(60)) const
    {
        struct stat st {};
        return support::wait_for(timeout, [&] { return stat((dir_ + "/status").c_str(), &st) == 0; });
    }
    std::string status() const { return support::file_text(dir_ + "/status"); }
    std::string modes_before() const { return support::file_text(dir_ + "/before"); }
    std::string modes_after() const { return support::file_text(dir_ + "/after"); }

private:
    std::string dir_, script_;
};

// The end the user sees: the program ended by the key with status 0, the terminal's
// modes as they were, and no image left in the window.
void expect_clean_end(const ProgramRun &run, EmulatorWindow &term)
{
    ASSERT_TRUE(run.ended()) << "the program is still running";
    EXPECT_EQ(run.status(), "0\n");
    EXPECT_EQ(run.modes_after(), run.modes_before());
    EXPECT_TRUE(support::wait_for(std::chrono::seconds(10), [&] { return term.count_color(1) == 0; }))
        << term.count_color(1) << " pixels of the orbit's colour left in the window";
}

struct DrawCase {
    const char *what;
    Emulator emulator;
    int cols, rows, scale;
    const OrbitInput *orbit;
};

void PrintTo(const DrawCase &k, std::ostream *os) { *os << k.what; }

class ProgramInTerminal : public testing::TestWithParam<DrawCase> {};

TEST_P(ProgramInTerminal, DrawsPixelForPixelUntilAKey)
{
    const DrawCase &k = GetParam();
    std::vector<std::uint8_t> picture = native_pixels(*k.orbit);
    ASSERT_FALSE(picture.empty()) << "the orbit doesn't repeat";
    ProgramRun run(k.orbit);
    EmulatorWindow term(k.emulator, k.cols, k.rows, run.command());
    ASSERT_NE(term.window(), 0u) << "the terminal window never appeared";
    std::string why;
    EXPECT_EQ(term.wait_for_screen(k.scale, picture, why), 0) << why;
    EXPECT_FALSE(run.ended(std::chrono::milliseconds(0))) << "the drawing ended by itself";
    term.type("q");
    expect_clean_end(run, term);
}

const DrawCase draw_cases[] = {
    {"xterm_spiral", Emulator::xterm_vt340, 110, 40, 1, &spiral},
    {"xterm_cycle_of_1024", Emulator::xterm_vt340, 110, 40, 1, &cycle_1024},
    // Room for twice the size, but xterm takes sixel images up to 1000 x 1000 only.
    {"xterm_at_its_sixel_maximum", Emulator::xterm_vt340, 220, 80, 1, &spiral},
    {"kitty_spiral", Emulator::kitty, 100, 40, 1, &spiral},
    {"kitty_cycle_of_1024_at_double_scale", Emulator::kitty, 170, 60, 2, &cycle_1024},
};

INSTANTIATE_TEST_SUITE_P(Terminal, ProgramInTerminal, testing::ValuesIn(draw_cases),
                         [](const auto &info) { return std::string(info.param.what); });

// The picture on width x height pixels, each lit pixel shown in the one that covers it
// (the last lit one's colour), black where none is lit.
std::vector<std::uint8_t> reduced_picture(const std::vector<std::uint8_t> &picture, int width, int height)
{
    std::vector<std::uint8_t> shown(std::size_t(width) * height, 0);
    for (int y = 0; y < native_height; ++y)
        for (int x = 0; x < native_width; ++x)
            if (std::uint8_t c = picture[std::size_t(y) * native_width + x]) {
                // The shown pixel whose share of the source begins last at or before x.
                int sx = int((long(x + 1) * width + native_width - 1) / native_width) - 1;
                int sy = int((long(y + 1) * height + native_height - 1) / native_height) - 1;
                shown[std::size_t(sy) * width + sx] = c;
            }
    return shown;
}

// The size of the sixel image the program sent first, from its raster attributes.
bool sixel_size(const std::string &log, int &width, int &height)
{
    std::size_t at = log.find("q\"1;1;");
    return at != std::string::npos && std::sscanf(log.c_str() + at, "q\"1;1;%d;%d", &width, &height) == 2;
}

// A default xterm, 80 x 24 cells of its default font, has too little room for the
// whole screen: it is drawn reduced, every lit pixel of a sparse cycle still seen.
TEST(ProgramInTerminal, ReducedInADefaultXterm)
{
    std::vector<std::uint8_t> picture = native_pixels(cycle_1024);
    ASSERT_FALSE(picture.empty()) << "the orbit doesn't repeat";
    ProgramRun run(&cycle_1024);
    EmulatorWindow term(Emulator::xterm_vt340, 80, 24, run.command(), run.log());
    ASSERT_NE(term.window(), 0u) << "the terminal window never appeared";
    std::string log;
    ASSERT_TRUE(support::wait_for(std::chrono::seconds(60), [&] {
        log = support::file_text(run.log());
        return log.find("\x1b\\") != std::string::npos && log.find("q\"1;1;") != std::string::npos;
    })) << "no sixel image";
    int width = 0, height = 0;
    ASSERT_TRUE(sixel_size(log, width, height));
    EXPECT_LT(width, native_width);
    // The screen's shape: one side fills the room, the other follows from it.
    EXPECT_TRUE(height == width * native_height / native_width || width == height * native_width / native_height)
        << width << " x " << height;
    std::vector<std::uint8_t> shown = reduced_picture(picture, width, height);
    std::string why;
    EXPECT_EQ(term.wait_for_screen(width, height, 1, shown, why), 0) << why;
    term.type("q");
    expect_clean_end(run, term);
}

// Every number typed into the terminal and a key after them, before the program asks the
// terminal what it shows: the key still ends the drawing before its first step.
TEST(ProgramInTerminal, TypeAheadThroughTheQueries)
{
    ProgramRun run(nullptr);
    EmulatorWindow term(Emulator::xterm_vt340, 110, 40, run.command(), run.log());
    ASSERT_NE(term.window(), 0u) << "the terminal window never appeared";
    ASSERT_TRUE(run.shell_started()) << "the shell in the terminal never started";
    term.type(typed(spiral) + "x");
    // All of it in the terminal's input (echoed) before the program starts to read.
    EXPECT_TRUE(support::wait_for(std::chrono::seconds(30), [&] {
        std::string log = support::file_text(run.log());
        return log.size() > 3 && log.compare(log.size() - 3, 3, "\r\nx") == 0;
    })) << "the typing never arrived";
    run.start();
    expect_clean_end(run, term);
    std::string log;
    ASSERT_TRUE(run.whole_log(log)) << "the terminal never read what came after the program";
    EXPECT_NE(log.find("\x1b[c"), std::string::npos) << "the terminal was never asked";
    EXPECT_NE(log.find("\x1b[?80h"), std::string::npos) << "no sixel screen";
    EXPECT_EQ(log.find("#1;2;"), std::string::npos) << "a pixel was drawn";
}

struct ResizeCase {
    const char *what;
    Emulator emulator;
    int cols, rows;
    int width, height; // the window's new size in pixels: wider and taller
};

void PrintTo(const ResizeCase &k, std::ostream *os) { *os << k.what; }

class ResizedWhileDrawing : public testing::TestWithParam<ResizeCase> {};

TEST_P(ResizedWhileDrawing, ShowsTheWholePictureAgain)
{
    const ResizeCase &k = GetParam();
    std::vector<std::uint8_t> picture = native_pixels(spiral);
    ProgramRun run(&spiral);
    EmulatorWindow term(k.emulator, k.cols, k.rows, run.command());
    ASSERT_NE(term.window(), 0u) << "the terminal window never appeared";
    std::string why;
    ASSERT_EQ(term.wait_for_screen(1, picture, why), 0) << why;
    term.resize(k.width, k.height);
    // The text area the window gained painted black as well, inside the emulator's margin.
    EXPECT_TRUE(support::wait_for(std::chrono::seconds(30), [&] { return term.color_near_corner(40) == 0; }))
        << "colour " << term.color_near_corner(40) << " near the bottom right corner";
    EXPECT_EQ(term.wait_for_screen(1, picture, why), 0) << why;
    term.type("q");
    expect_clean_end(run, term);
}

const ResizeCase resize_cases[] = {
    {"xterm", Emulator::xterm_vt340, 110, 40, 900, 700},
    {"kitty", Emulator::kitty, 100, 40, 1100, 900},
};

INSTANTIATE_TEST_SUITE_P(Terminal, ResizedWhileDrawing, testing::ValuesIn(resize_cases),
                         [](const auto &info) { return std::string(info.param.what); });

// Over a link slower than the program waits for the answers (a far SSH connection):
// braille, and the VT340's answers, when they come, are dropped, not taken as the key
// that ends the drawing.
TEST(ProgramInTerminal, LateAnswersAreNoKey)
{
    ProgramRun run(&spiral, 1500);
    EmulatorWindow term(Emulator::xterm_vt340, 110, 40, run.command(), run.log());
    ASSERT_NE(term.window(), 0u) << "the terminal window never appeared";
    // Braille on the screen (as xterm logs it), and every answer passed on.
    EXPECT_TRUE(support::wait_for(std::chrono::seconds(60), [&] {
        return support::file_text(run.log()).find("\xe2\xa0") != std::string::npos &&
               run.delivered().find("c") != std::string::npos;
    })) << "no braille, or the answers never reached the program";
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // time to read them as keys
    EXPECT_FALSE(run.ended(std::chrono::milliseconds(0))) << "an answer ended the drawing";
    std::string log = support::file_text(run.log());
    EXPECT_NE(log.find("\x1b[c"), std::string::npos) << "the terminal was never asked";
    EXPECT_EQ(log.find("\x1b[?80h"), std::string::npos) << "a sixel screen without the answers";
    term.type("q");
    ASSERT_TRUE(run.ended()) << "the key never ended the drawing";
    EXPECT_EQ(run.status(), "0\n");
}

// tmux answers for the terminal inside it, without sixel: braille there, though the
// terminal around it is a VT340.
TEST(ProgramInTerminal, BrailleInsideTmux)
{
    ProgramRun run(&spiral);
    const std::string socket = "populationsdynamik-test-" + std::to_string(getpid());
    std::vector<std::string> command = {"tmux", "-L", socket, "-f", "/dev/null", "new-session"};
    for (const std::string &arg : run.command())
        command.push_back(arg);
    std::string pane;
    {
        EmulatorWindow term(Emulator::xterm_vt340, 110, 40, command);
        ASSERT_NE(term.window(), 0u) << "the terminal window never appeared";
        auto capture = [&] {
            pane.clear();
            if (FILE *p = popen(("tmux -L " + socket + " capture-pane -p 2>/dev/null").c_str(), "r")) {
                char buf[4096];
                for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;)
                    pane.append(buf, n);
                pclose(p);
            }
            return pane.find("\xe2\xa0") != std::string::npos || pane.find("\xe2\xa1") != std::string::npos ||
                   pane.find("\xe2\xa2") != std::string::npos || pane.find("\xe2\xa3") != std::string::npos;
        };
        EXPECT_TRUE(support::wait_for(std::chrono::seconds(60), capture)) << "no braille in the pane:\n" << pane;
        term.type("q");
        ASSERT_TRUE(run.ended()) << "the program is still running";
        EXPECT_EQ(run.status(), "0\n");
        EXPECT_EQ(run.modes_after(), run.modes_before());
    }
    // The server has mostly ended with its one session already: the status tells nothing.
    [[maybe_unused]] int killed = std::system(("tmux -L " + socket + " kill-server 2>/dev/null").c_str());
}

} // namespace
