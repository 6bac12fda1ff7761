#include "platform/window/screen_thread.h"

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <pthread.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "platform/fpu/mask.h"
#include "platform/run_end.h"

namespace {

// How often the thread takes the screen's events between frames: a key pressed in the
// window then waits at most this long, and the keyboard's next poll, for the drawing.
constexpr auto event_interval = std::chrono::milliseconds(1);

class ScreenThread final : public Screen {
public:
    // Starts the thread and waits until the screen is open, or failed to open.
    explicit ScreenThread(ScreenOpener open)
    {
        // Signals from outside go to the program's own thread, where their handlers put the
        // terminal back; a fault of the thread's own still comes to the handler here.
        sigset_t outside = terminal_outside_signals(), old;
        pthread_sigmask(SIG_BLOCK, &outside, &old);
        try {
            thread_ = std::thread([this, open] { run(open); });
        } catch (const std::system_error &) {
            state_ = State::failed;
        }
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        // The thread writes its state once, before this wait ends.
        wait_until([this] { return state_ != State::opening; });
    }

    ~ScreenThread() override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) {
            wait_until([this] { return closed_; });
            thread_.join();
        }
    }

    ScreenThread(const ScreenThread &) = delete;
    ScreenThread &operator=(const ScreenThread &) = delete;

    bool opened() const { return state_ == State::open; }
    int width() const { return shown_.width; }
    int height() const { return shown_.height; }

    // The latest frame replaces one the thread hasn't taken yet.
    void present(const Framebuffer &fb) override
    {
        if (fb.width != shown_.width || fb.height != shown_.height)
            return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            pending_ = fb.pixels;
            frame_waiting_ = true;
        }
        changed_.notify_all();
    }

    void pump(std::deque<int> &keys) override
    {
        // Called every millisecond of drawing: no lock until there is something. The flag
        // is only a hint; the mutex orders the keys and the request to end.
        if (!attention_.load(std::memory_order_relaxed))
            return;
        std::unique_lock<std::mutex> lock(mutex_);
        end_if_asked(lock);
        keys.insert(keys.end(), keys_.begin(), keys_.end());
        keys_.clear();
        attention_.store(false, std::memory_order_relaxed);
    }

    std::chrono::nanoseconds frame_interval() const override { return frame_interval_; }

    // On the screen's thread: asks the program's thread to end the run, and waits for that.
    [[noreturn]] void end_run(RunEnd end)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            run_end_ = end;
            attention_.store(true, std::memory_order_relaxed);
        }
        changed_.notify_all();
        for (;;)
            pause(); // no signal from outside comes to this thread: this never returns
    }

    // The screen's thread, where it runs one.
    static thread_local ScreenThread *current;

private:
    enum class State { opening, open, failed };

    // On the program's thread: a wait that a request to end the run cuts short.
    template <typename Done> void wait_until(Done done)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return done() || run_end_; });
        end_if_asked(lock);
    }

    void end_if_asked(std::unique_lock<std::mutex> &lock)
    {
        if (RunEnd end = run_end_) {
            lock.unlock();
            end();
        }
    }

    void run(ScreenOpener open)
    {
        current = this;
        // Only library code runs here, and SDL and the drivers compute with infinities and
        // NaNs freely: with the program's traps they would end the run as its faults.
        FpuMask mask;
        std::unique_ptr<Screen> screen = open(shown_);
        std::unique_lock<std::mutex> lock(mutex_);
        if (screen) {
            frame_interval_ = screen->frame_interval();
            pending_ = shown_.pixels;
        }
        state_ = screen ? State::open : State::failed;
        changed_.notify_all();
        std::deque<int> seen;
        while (screen && !stopping_) {
            changed_.wait_for(lock, event_interval, [this] { return stopping_ || frame_waiting_; });
            if (stopping_)
                break;
            bool frame = frame_waiting_;
            if (frame)
                shown_.pixels.swap(pending_);
            frame_waiting_ = false;
            lock.unlock();
            screen->pump(seen);
            if (frame)
                screen->present(shown_);
            lock.lock();
            if (!seen.empty()) {
                keys_.insert(keys_.end(), seen.begin(), seen.end());
                seen.clear();
                attention_.store(true, std::memory_order_relaxed);
            }
        }
        lock.unlock();
        screen.reset(); // closed where it was opened
        lock.lock();
        closed_ = true;
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    // Under the mutex: the thread's state, the frame handed over, the keys seen, the end.
    State state_ = State::opening;
    bool closed_ = false;
    std::vector<Pixel> pending_;
    bool frame_waiting_ = false;
    std::deque<int> keys_;
    RunEnd run_end_ = nullptr;
    bool stopping_ = false;
    // Keys or a request to end the run wait.
    std::atomic<bool> attention_{false};
    // The thread's own: the frame it shows.
    Framebuffer shown_;
    std::chrono::nanoseconds frame_interval_{};
    std::thread thread_;
};

thread_local ScreenThread *ScreenThread::current = nullptr;

} // namespace

std::unique_ptr<Screen> open_on_own_thread(ScreenOpener open, Framebuffer &fb)
{
    auto screen = std::make_unique<ScreenThread>(open);
    if (!screen->opened())
        return nullptr;
    fb.reset(screen->width(), screen->height());
    return screen;
}

void end_run_on_program_thread(RunEnd end)
{
    if (ScreenThread *screen = ScreenThread::current)
        screen->end_run(end);
    end(); // where no screen thread runs: at once
    std::abort(); // not reached: end() doesn't return
}
