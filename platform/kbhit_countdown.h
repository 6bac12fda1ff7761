#pragma once

// Every orbit step counts as one kbhit call, made or answered for by kbhit_skippable, a
// few nanoseconds apart: the clock and the keyboard are looked at only once every so
// many calls. A look costs as much as a few steps; 4096 steps take well under a
// millisecond even with the software extended type. The native keyboard and the
// page's share this count; what a look does is each one's own.
class KbhitCountdown {
public:
    static constexpr int calls_per_look = 4096;

    // Counts a call; true when it is to look.
    bool due() { return --left_ <= 0; }
    // Looked, and no key waits: the next calls don't look.
    void looked() { left_ = calls_per_look; }
    // The next call looks: a key waits, or was just taken.
    void look_next() { left_ = 1; }
    // How many of the next calls would answer 0 without looking; they count as made.
    int skippable()
    {
        int n = left_ - 1;
        left_ = 1;
        return n;
    }

private:
    int left_ = 1;
};
