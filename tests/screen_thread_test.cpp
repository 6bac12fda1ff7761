// A screen run on a thread of its own, with a recording screen in place of the window.
#include <gtest/gtest.h>

#include <atomic>
#include <cfenv>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <unistd.h>

#include "platform/native/screen_thread.h"

namespace {

using namespace std::chrono_literals;

constexpr int traps = FE_OVERFLOW | FE_DIVBYZERO | FE_INVALID;
// Never runs out while a test runs: a wait that should end at once and doesn't fails by
// the test's time limit, not by ending late.
constexpr auto patience = std::chrono::hours(24);
// Runs out every time for a screen held up on purpose, and never for a thread that only
// has to start and take a lock, however busy the machine.
constexpr auto short_patience = 1s;

// What the recording screen saw, and what it is to do; one per test.
struct Script {
    std::mutex m;
    std::condition_variable changed;
    std::vector<std::thread::id> threads; // of every call, opening and closing included
    bool signals_blocked = true, faults_taken = true, traps_masked = true;
    std::vector<std::vector<Pixel>> frames;
    std::deque<int> keys; // given at the next pump
    bool hold_present = false;
    // A display server that stops answering while the screen opens or closes.
    bool hold_open = false, hold_close = false;
    bool closed = false;

    void note()
    {
        std::lock_guard<std::mutex> lock(m);
        threads.push_back(std::this_thread::get_id());
        sigset_t now;
        pthread_sigmask(SIG_BLOCK, nullptr, &now);
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH, SIGPIPE, SIGUSR1, SIGRTMIN})
            signals_blocked = signals_blocked && sigismember(&now, sig);
        for (int sig : {SIGSEGV, SIGBUS, SIGFPE})
            faults_taken = faults_taken && !sigismember(&now, sig);
        traps_masked = traps_masked && fegetexcept() == 0;
    }
    template <typename Done> bool wait(Done done)
    {
        std::unique_lock<std::mutex> lock(m);
        return changed.wait_for(lock, 10s, done);
    }
};

Script *script;

// Where the recording screen ends the run instead of going on.
enum class EndAt { nowhere, opening, drawing, closing };
EndAt end_at = EndAt::nowhere;
std::thread::id program_thread;

void end_here() noexcept { _exit(std::this_thread::get_id() == program_thread ? 7 : 8); }

class RecordingScreen final : public Screen {
public:
    ~RecordingScreen() override
    {
        script->note();
        if (end_at == EndAt::closing)
            end_run_on_program_thread(end_here);
        std::unique_lock<std::mutex> lock(script->m);
        script->changed.wait(lock, [] { return !script->hold_close; });
        script->closed = true;
        script->changed.notify_all();
    }
    void present(const Framebuffer &fb) override
    {
        script->note();
        std::unique_lock<std::mutex> lock(script->m);
        script->frames.push_back(fb.pixels);
        script->changed.notify_all();
        script->changed.wait(lock, [] { return !script->hold_present; });
    }
    void pump(std::deque<int> &keys) override
    {
        script->note();
        if (end_at == EndAt::drawing)
            end_run_on_program_thread(end_here);
        std::lock_guard<std::mutex> lock(script->m);
        keys.insert(keys.end(), script->keys.begin(), script->keys.end());
        script->keys.clear();
    }
    std::chrono::nanoseconds frame_interval() const override { return 5ms; }
};

std::unique_ptr<Screen> open_recording(Framebuffer &fb)
{
    script->note();
    if (end_at == EndAt::opening)
        end_run_on_program_thread(end_here);
    {
        std::unique_lock<std::mutex> lock(script->m);
        script->changed.wait(lock, [] { return !script->hold_open; });
    }
    fb.reset(3, 2);
    return std::make_unique<RecordingScreen>();
}

std::unique_ptr<Screen> open_nothing(Framebuffer &) { return nullptr; }

Framebuffer frame(std::initializer_list<int> colours)
{
    Framebuffer fb;
    fb.reset(3, 2);
    int i = 0;
    for (int c : colours)
        fb.pixels[i++] = Pixel(c);
    return fb;
}

class ScreenThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        script = &script_;
        end_at = EndAt::nowhere;
        program_thread = std::this_thread::get_id();
    }
    // A test that failed half-way leaves no screen held up, and no traps set for the next.
    void TearDown() override
    {
        {
            std::lock_guard<std::mutex> lock(script_.m);
            script_.hold_present = script_.hold_open = script_.hold_close = false;
        }
        script_.changed.notify_all();
        feclearexcept(FE_ALL_EXCEPT);
        fedisableexcept(traps);
    }
    // The keys the screen thread has handed over, once there are n of them.
    std::deque<int> keys_from(Screen &screen, size_t n)
    {
        std::deque<int> keys;
        for (auto end = std::chrono::steady_clock::now() + 10s; keys.size() < n && std::chrono::steady_clock::now() < end;) {
            screen.pump(keys);
            std::this_thread::sleep_for(1ms);
        }
        return keys;
    }
    void release(bool &hold)
    {
        {
            std::lock_guard<std::mutex> lock(script_.m);
            hold = false;
        }
        script_.changed.notify_all();
    }
    Script script_;
    // A screen that may be held up in present(): closed only after TearDown has let it go.
    std::unique_ptr<Screen> held_;
};

TEST_F(ScreenThreadTest, OpensShowsAndClosesTheScreenOnOneThreadOfItsOwnWithOutsideSignalsBlockedAndTrapsMasked)
{
    // Where traps can be set at all (not in a build without trap hardware).
    bool trapping = feenableexcept(traps) != -1 && fegetexcept() == traps;
    sigset_t before, after;
    pthread_sigmask(SIG_BLOCK, nullptr, &before);
    Framebuffer fb;
    std::unique_ptr<Screen> screen = open_on_own_thread(open_recording, fb, patience);
    ASSERT_TRUE(screen);
    EXPECT_EQ(fb.width, 3);
    EXPECT_EQ(fb.height, 2);
    EXPECT_EQ(fb.pixels.size(), 6u);
    EXPECT_EQ(screen->frame_interval(), 5ms);
    screen->present(frame({1, 2, 3, 4, 5, 6}));
    ASSERT_TRUE(script_.wait([&] { return !script_.frames.empty(); }));
    {
        std::lock_guard<std::mutex> lock(script_.m);
        script_.keys = {'q'};
    }
    EXPECT_EQ(keys_from(*screen, 1), std::deque<int>{'q'});
    screen.reset();
    EXPECT_TRUE(script_.closed) << "closed before the screen's end returns";

    // The program's thread as it was.
    pthread_sigmask(SIG_BLOCK, nullptr, &after);
    for (int sig : {SIGINT, SIGTERM, SIGTSTP, SIGWINCH})
        EXPECT_EQ(sigismember(&after, sig), sigismember(&before, sig)) << sig;
    if (trapping) {
        EXPECT_EQ(fegetexcept(), traps);
    }

    ASSERT_GE(script_.threads.size(), 4u); // open, present, pump, close
    for (std::thread::id t : script_.threads) {
        EXPECT_EQ(t, script_.threads.front());
        EXPECT_NE(t, program_thread);
    }
    EXPECT_TRUE(script_.signals_blocked);
    EXPECT_TRUE(script_.faults_taken) << "a crash in the library would leave the terminal as it was";
    if (trapping) {
        EXPECT_TRUE(script_.traps_masked);
    }
}

// A screen that takes its time (a display server that lags) holds up nothing: the
// frames meanwhile replace each other, and the last of them is shown next.
TEST_F(ScreenThreadTest, TheDrawingNeverWaitsForTheScreenAndItShowsTheLatestFrame)
{
    Framebuffer fb;
    held_ = open_on_own_thread(open_recording, fb, patience);
    Screen *screen = held_.get();
    ASSERT_TRUE(screen);
    script_.hold_present = true;
    screen->present(frame({1}));
    ASSERT_TRUE(script_.wait([&] { return script_.frames.size() == 1; }));
    screen->present(frame({2}));
    screen->present(frame({3, 3}));
    {
        std::lock_guard<std::mutex> lock(script_.m);
        script_.hold_present = false;
    }
    script_.changed.notify_all();
    ASSERT_TRUE(script_.wait([&] { return script_.frames.size() == 2; }));
    // A key handed over is a round of the thread's after that frame: nothing shown again.
    {
        std::lock_guard<std::mutex> lock(script_.m);
        script_.keys = {'k'};
    }
    EXPECT_EQ(keys_from(*screen, 1).size(), 1u);
    held_.reset();
    EXPECT_EQ(script_.frames[0], frame({1}).pixels);
    EXPECT_EQ(script_.frames[1], frame({3, 3}).pixels);
    EXPECT_EQ(script_.frames.size(), 2u);
}

// A display server that never answers while the window opens: the program goes on
// without the screen, and the thread closes what it opens should the server come back.
TEST_F(ScreenThreadTest, AScreenThatTakesTooLongToOpenGivesNoneAndIsClosedWhenItOpens)
{
    script_.hold_open = true;
    Framebuffer fb;
    EXPECT_FALSE(open_on_own_thread(open_recording, fb, short_patience));
    EXPECT_EQ(fb.width, 0);
    release(script_.hold_open);
    ASSERT_TRUE(script_.wait([&] { return script_.closed; })) << "the screen opened late was never closed";
    std::lock_guard<std::mutex> lock(script_.m);
    EXPECT_TRUE(script_.frames.empty());
    ASSERT_EQ(script_.threads.size(), 2u) << "opened and closed, nothing else";
    EXPECT_EQ(script_.threads[0], script_.threads[1]);
    EXPECT_NE(script_.threads[0], program_thread);
}

// A display server that stops answering while the drawing runs: ending it waits no
// longer than the patience, and the screen closes on its thread once the server answers.
TEST_F(ScreenThreadTest, AScreenThatTakesTooLongToCloseIsLeftToCloseOnItsThread)
{
    Framebuffer fb;
    std::unique_ptr<Screen> screen = open_on_own_thread(open_recording, fb, short_patience);
    ASSERT_TRUE(screen);
    script_.hold_close = true;
    screen.reset();
    {
        std::lock_guard<std::mutex> lock(script_.m);
        EXPECT_FALSE(script_.closed);
    }
    release(script_.hold_close);
    EXPECT_TRUE(script_.wait([&] { return script_.closed; }));
}

TEST_F(ScreenThreadTest, KeysReachTheProgramInTheOrderTheScreenSawThem)
{
    Framebuffer fb;
    std::unique_ptr<Screen> screen = open_on_own_thread(open_recording, fb, patience);
    ASSERT_TRUE(screen);
    {
        std::lock_guard<std::mutex> lock(script_.m);
        script_.keys = {'a', 0, 'b'};
    }
    std::deque<int> keys = keys_from(*screen, 3);
    {
        std::lock_guard<std::mutex> lock(script_.m);
        script_.keys = {'c'};
    }
    std::deque<int> more = keys_from(*screen, 1);
    keys.insert(keys.end(), more.begin(), more.end());
    EXPECT_EQ(keys, (std::deque<int>{'a', 0, 'b', 'c'}));
}

TEST_F(ScreenThreadTest, AScreenThatDoesNotOpenGivesNone)
{
    Framebuffer fb;
    EXPECT_FALSE(open_on_own_thread(open_nothing, fb, patience));
    EXPECT_EQ(fb.width, 0);
    EXPECT_TRUE(fb.pixels.empty());
}

// A display gone while the screen opens, draws or closes: the run ends on the program's
// thread (status 7 from there, 8 from the screen's, 9 where the drawing never saw the
// request), wherever that thread waits.
class ScreenThreadEnd : public ScreenThreadTest, public ::testing::WithParamInterface<EndAt> {};

TEST_P(ScreenThreadEnd, EndsTheRunOnTheProgramsThread)
{
    EXPECT_EXIT(
        {
            end_at = GetParam();
            Framebuffer fb;
            std::unique_ptr<Screen> screen = open_on_own_thread(open_recording, fb, patience);
            if (screen && GetParam() == EndAt::drawing) {
                keys_from(*screen, 1); // asks for keys every millisecond, as the drawing does
                _exit(9);
            }
            screen.reset();
            _exit(0);
        },
        ::testing::ExitedWithCode(7), "");
}

std::string name_of(EndAt at)
{
    switch (at) {
    case EndAt::opening:
        return "Opening";
    case EndAt::drawing:
        return "Drawing";
    case EndAt::closing:
        return "Closing";
    default:
        return "Nowhere";
    }
}

void PrintTo(EndAt at, std::ostream *os) { *os << name_of(at); }

INSTANTIATE_TEST_SUITE_P(While, ScreenThreadEnd, ::testing::Values(EndAt::opening, EndAt::drawing, EndAt::closing),
                         [](const ::testing::TestParamInfo<EndAt> &info) { return name_of(info.param); });

} // namespace
