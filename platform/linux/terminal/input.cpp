// The terminal's keys: what was typed, read one byte at a time, and the terminal's
// replies to the program's queries told apart from it and dropped.
#include "platform/linux/terminal/terminal.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <poll.h>
#include <string>
#include <unistd.h>

#include "platform/linux/terminal/detect.h"
#include "platform/linux/terminal/device.h"
#include "platform/linux/terminal/internal.h"
#include "platform/linux/terminal/key_reader.h"
#include "platform/linux/terminal/replies.h"

namespace {

// While the keys belong to another job, how often to look whether they came back.
constexpr long background_poll_ms = 100;
// The longest the end waits for an answer still owed, however the terminal keeps sending.
constexpr long drain_most_ms = 1000;

// Keys read together with the terminal's answers and not taken yet. While an answer is
// overdue or the start of one is held, every read is looked through for them.
std::string typed_ahead;
ReplyReader replies;
bool answers_overdue = false;

bool reading_replies() { return answers_overdue || replies.held() > 0; }

long remaining(long deadline)
{
    long left = deadline - device_now_ms();
    return left > 0 ? left : 0;
}

// Reads what the keyboard has: its keys join typed_ahead, answers are dropped.
void read_past_answers()
{
    char codes[256];
    ssize_t n = read(device_keyboard_fd(), codes, sizeof codes);
    if (n <= 0) {
        if (n == 0 || errno == EIO)
            terminal_gone();
        return;
    }
    TerminalAnswers late;
    replies.take(std::string_view(codes, size_t(n)), device_now_ms(), late, typed_ahead);
    // The device attributes are answered last: nothing more is owed after them.
    if (late.attributes)
        answers_overdue = false;
}

// Polls the keyboard at most wanted ms, and no longer than what the replies hold may
// wait. A poll that finds nothing shows the input quiet until its timeout, however late
// the program looks at the clock again: what has waited that long ends.
int poll_keys(pollfd &p, long wanted)
{
    long start = device_now_ms(), due = replies.due_ms();
    int slice = int(due < 0 ? wanted : std::clamp(due - start, 0L, wanted));
    int n = poll(&p, 1, slice);
    if (n == 0)
        replies.quiet(start + slice, typed_ahead);
    return n;
}

enum class Waited { bytes, nothing, closed };

// Waits at most wanted ms for bytes on fd, and no longer than what the replies hold may
// wait: what has waited long enough ends when nothing came.
Waited wait_for_bytes(int fd, long wanted)
{
    pollfd p{fd, POLLIN, 0};
    int n = poll_keys(p, wanted);
    if (n == 0 || (n < 0 && errno == EINTR))
        return Waited::nothing;
    if (n < 0 || !(p.revents & POLLIN))
        return Waited::closed;
    return Waited::bytes;
}

} // namespace

bool terminal_ask(const char *queries, size_t size, long timeout_ms, TerminalAnswers &answers)
{
    int keys = device_keyboard_fd(), screen = device_screen_fd();
    // Elsewhere the answers would land in another terminal's input.
    if (keys < 0 || screen < 0)
        return false;
    dev_t terminal = device_number(keys);
    if (terminal == 0 || terminal != device_number(screen))
        return false;
    if (!device_wait_foreground(screen) || !terminal_take_keyboard())
        return false;
    {
        SignalHold hold;
        if (!device_ours(screen))
            return false;
        // Behind what a write cut short still owes, the queries would land inside the
        // sequence it left open; a terminal that takes neither has stalled as one that
        // cuts the queries has.
        Written w = terminal_send_owed(frame_wait_ms) ? device_write(queries, size, frame_wait_ms) : Written::cut;
        if (w != Written::all) {
            // Part of the queries may have gone out: their answers come later, not as keys.
            if (w == Written::cut)
                answers_overdue = true;
            return false;
        }
    }
    long deadline = device_now_ms() + timeout_ms;
    replies.await(deadline);
    while (!answers.attributes && remaining(deadline) > 0) {
        Waited w = wait_for_bytes(keys, remaining(deadline));
        if (w == Waited::closed)
            break;
        if (w == Waited::nothing)
            continue;
        char codes[256];
        ssize_t got = read(keys, codes, sizeof codes);
        if (got <= 0)
            break;
        replies.take(std::string_view(codes, size_t(got)), device_now_ms(), answers, typed_ahead);
    }
    // The device attributes are answered last: after them, or after the wait, an ESC on
    // its own is a key again.
    replies.await(device_now_ms());
    answers_overdue = !answers.attributes;
    return true;
}

void terminal_drain_answers()
{
    int fd = device_keyboard_fd();
    long start = device_now_ms(), last = start;
    while (reading_replies() && device_ours(fd)) {
        long now = device_now_ms();
        long end = std::min(last + ReplyReader::pause_ms, start + drain_most_ms);
        if (now >= end)
            return;
        Waited w = wait_for_bytes(fd, end - now);
        if (w == Waited::closed)
            return;
        if (w == Waited::bytes) {
            read_past_answers();
            last = device_now_ms();
        }
    }
}

bool terminal_key_waiting(int timeout_ms)
{
    if (!typed_ahead.empty())
        return true;
    long deadline = device_now_ms() + (timeout_ms < 0 ? 0 : timeout_ms);
    for (;;) {
        int fd = device_keyboard_fd();
        if (fd < 0)
            return false;
        switch (device_foreground(fd)) {
        case Foreground::gone:
            terminal_gone();
            continue;
        case Foreground::ours: {
            if (!terminal_take_keyboard()) {
                if (!device_ours(fd))
                    continue; // another job's since: wait as for one
                return false; // a terminal whose modes can't be read gives no single keys
            }
            pollfd p{fd, POLLIN, 0};
            int n = poll_keys(p, timeout_ms < 0 ? background_poll_ms : remaining(deadline));
            if (n > 0 && (p.revents & POLLIN)) {
                if (!reading_replies())
                    return true;
                read_past_answers();
            }
            if (!typed_ahead.empty())
                return true;
            if (n > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
                terminal_gone();
                continue;
            }
            break;
        }
        case Foreground::another_job:
            // The keys are that job's. Only where nothing else can bring one, wait for them.
            if (timeout_ms < 0) {
                if (!device_wait_foreground(fd))
                    return false;
            } else {
                device_sleep_ms(remaining(deadline) < background_poll_ms ? remaining(deadline)
                                                                          : background_poll_ms);
            }
            break;
        }
        if (timeout_ms >= 0 && remaining(deadline) == 0)
            return false;
    }
}

namespace {

// One byte typed, waited for at most wait_ms; EOF when none came.
int terminal_read_byte(int wait_ms)
{
    // A key may have been read already, together with the terminal's answers.
    if (typed_ahead.empty() && reading_replies())
        terminal_key_waiting(wait_ms);
    if (!typed_ahead.empty()) {
        int code = static_cast<unsigned char>(typed_ahead[0]);
        typed_ahead.erase(0, 1);
        return code;
    }
    if (reading_replies())
        return EOF;
    int fd = device_keyboard_fd();
    if (fd < 0)
        return EOF;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, wait_ms) <= 0)
        return EOF;
    unsigned char code = 0;
    ssize_t n = (p.revents & POLLIN) ? read(fd, &code, 1) : 0;
    if (n == 1)
        return code;
    if (n == 0 || errno == EIO)
        terminal_gone();
    return EOF;
}

} // namespace

int terminal_take_key()
{
    ReadKey key = read_key(terminal_read_byte, terminal_utf8());
    // The byte that came behind the key is the next key's: it waits with the keys typed ahead.
    if (key.over != EOF)
        typed_ahead.insert(typed_ahead.begin(), static_cast<char>(key.over));
    return key.bytes.empty() ? EOF : static_cast<unsigned char>(key.bytes[0]);
}
