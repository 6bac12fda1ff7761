#include "platform/native/screen_thread.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/native/fpu_mask.h"
#include "platform/native/thread_signals.h"

namespace {

// How often the thread takes the screen's events between frames: a key pressed in the
// window then waits at most this long, and the keyboard's next poll, for the drawing.
constexpr auto event_interval = std::chrono::milliseconds(1);

using Clock = std::chrono::steady_clock;

// What the program's thread and the screen's thread share. The screen's thread holds it
// too, so that a thread given up on (stuck in a display server) still finds it whenever
// it goes on.
struct Shared {
    enum class State { opening, open, failed };

    std::mutex mutex;
    std::condition_variable changed;
    // Under the mutex: the thread's state, the frame handed over, the keys seen, the end.
    State state = State::opening;
    bool closed = false;
    std::vector<Pixel> pending;
    bool frame_waiting = false;
    std::deque<int> keys;
    RunEnd run_end = nullptr;
    bool stopping = false;
    // Keys or a request to end the run wait.
    std::atomic<bool> attention{false};
    // The thread's own: the frame it shows.
    Framebuffer shown;
    std::chrono::nanoseconds frame_interval{};

    // On the screen's thread: asks the program's thread to end the run, and waits for that.
    [[noreturn]] void end_run(RunEnd end)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            run_end = end;
            attention.store(true, std::memory_order_relaxed);
        }
        changed.notify_all();
        for (;;) // no signal from outside comes to this thread: this never returns
            std::this_thread::sleep_for(std::chrono::hours(1));
    }
};

// The screen's thread, where it runs one.
thread_local Shared *current = nullptr;

class ScreenThread final : public Screen {
public:
    // Starts the thread and waits until the screen is open, or failed to open, or has
    // taken longer than patience.
    ScreenThread(ScreenOpener open, std::chrono::milliseconds patience)
        : shared_(std::make_shared<Shared>()), patience_(patience)
    {
        // A fault of the thread's own still comes to the handler here.
        start_without_outside_signals([&] {
            try {
                thread_ = std::thread(run, shared_, open);
            } catch (const std::system_error &) {
            }
        });
        if (!thread_.joinable())
            return;
        if (!wait_until([this] { return shared_->state != Shared::State::opening; })) {
            // The thread closes what it opens from here, whenever that is.
            stop();
            thread_.detach();
            return;
        }
        opened_ = shared_->state == Shared::State::open; // written once, before the wait ended
    }

    ~ScreenThread() override
    {
        if (!thread_.joinable())
            return;
        stop();
        if (wait_until([this] { return shared_->closed; }))
            thread_.join();
        else
            thread_.detach(); // it may never come back: the process ends without it
    }

    ScreenThread(const ScreenThread &) = delete;
    ScreenThread &operator=(const ScreenThread &) = delete;

    bool opened() const { return opened_; }
    int width() const { return shared_->shown.width; }
    int height() const { return shared_->shown.height; }

    // The latest frame replaces one the thread hasn't taken yet.
    void present(const Framebuffer &fb) override
    {
        if (fb.width != width() || fb.height != height())
            return;
        {
            std::lock_guard<std::mutex> lock(shared_->mutex);
            shared_->pending = fb.pixels;
            shared_->frame_waiting = true;
        }
        shared_->changed.notify_all();
    }

    void pump(std::deque<int> &keys) override
    {
        // Called every millisecond of drawing: no lock until there is something. The flag
        // is only a hint; the mutex orders the keys and the request to end.
        if (!shared_->attention.load(std::memory_order_relaxed))
            return;
        std::unique_lock<std::mutex> lock(shared_->mutex);
        end_if_asked(lock);
        keys.insert(keys.end(), shared_->keys.begin(), shared_->keys.end());
        shared_->keys.clear();
        shared_->attention.store(false, std::memory_order_relaxed);
    }

    std::chrono::nanoseconds frame_interval() const override { return shared_->frame_interval; }

private:
    // On the program's thread: a wait, at most patience, that a request to end the run
    // cuts short; false when done() didn't come in time.
    template <typename Done> bool wait_until(Done done)
    {
        std::unique_lock<std::mutex> lock(shared_->mutex);
        bool in_time = shared_->changed.wait_until(lock, Clock::now() + patience_,
                                                   [&] { return done() || shared_->run_end; });
        end_if_asked(lock);
        return in_time;
    }

    void stop()
    {
        {
            std::lock_guard<std::mutex> lock(shared_->mutex);
            shared_->stopping = true;
        }
        shared_->changed.notify_all();
    }

    void end_if_asked(std::unique_lock<std::mutex> &lock)
    {
        if (RunEnd end = shared_->run_end) {
            lock.unlock();
            end();
        }
    }

    static void run(std::shared_ptr<Shared> shared, ScreenOpener open)
    {
        current = shared.get();
        // Only library code runs here, and SDL and the drivers compute with infinities and
        // NaNs freely: with the program's traps they would end the run as its faults.
        FpuMask mask;
        std::unique_ptr<Screen> screen = open(shared->shown);
        std::unique_lock<std::mutex> lock(shared->mutex);
        if (screen) {
            shared->frame_interval = screen->frame_interval();
            shared->pending = shared->shown.pixels;
        }
        shared->state = screen ? Shared::State::open : Shared::State::failed;
        shared->changed.notify_all();
        std::deque<int> seen;
        while (screen && !shared->stopping) {
            shared->changed.wait_for(lock, event_interval,
                                     [&] { return shared->stopping || shared->frame_waiting; });
            if (shared->stopping)
                break;
            bool frame = shared->frame_waiting;
            if (frame)
                shared->shown.pixels.swap(shared->pending);
            shared->frame_waiting = false;
            lock.unlock();
            screen->pump(seen);
            if (frame)
                screen->present(shared->shown);
            lock.lock();
            if (!seen.empty()) {
                shared->keys.insert(shared->keys.end(), seen.begin(), seen.end());
                seen.clear();
                shared->attention.store(true, std::memory_order_relaxed);
            }
        }
        lock.unlock();
        screen.reset(); // closed where it was opened
        lock.lock();
        shared->closed = true;
        shared->changed.notify_all();
    }

    std::shared_ptr<Shared> shared_;
    std::chrono::milliseconds patience_;
    bool opened_ = false;
    std::thread thread_;
};

} // namespace

std::unique_ptr<Screen> open_on_own_thread(ScreenOpener open, Framebuffer &fb, std::chrono::milliseconds patience)
{
    auto screen = std::make_unique<ScreenThread>(open, patience);
    if (!screen->opened())
        return nullptr;
    fb.reset(screen->width(), screen->height());
    return screen;
}

void end_run_on_program_thread(RunEnd end)
{
    if (Shared *screen = current)
        screen->end_run(end);
    end(); // where no screen thread runs: at once
    std::abort(); // not reached: end() doesn't return
}
