#pragma once
// The read time-outs of a serial port as one deadline: a read of n bytes ends
// at constant + multiplier x n after it starts, or once the interval time-out
// has passed after the last byte, whichever comes first. A zero interval or a
// zero total means that limit is not used.
#include "link/port_settings.h"

#include <chrono>

// The longest one exchange waits for its reply, first byte and rest
// together, whatever the stored time-outs say: each may be up to ten
// minutes, and a silent controller would hold the program for the sum of
// them. Half a minute is many times what any reply takes at any rate.
inline constexpr int ExchangeReadLimitMs = 30000;

class ReadDeadline
{
public:
    using Clock = std::chrono::steady_clock;

    // exchangeEnd: no read of the exchange waits past it (see
    // ExchangeReadBound).
    ReadDeadline(const PortTimeouts& timeouts, int byteCount, Clock::time_point start = Clock::now(),
                 Clock::time_point exchangeEnd = Clock::time_point::max());

    // A byte came in at that moment: the interval time-out starts again.
    void ByteArrived(Clock::time_point when = Clock::now());
    // The moment the read ends unless its last byte comes first;
    // Clock::time_point::max() when no time-out applies.
    Clock::time_point Deadline() const;
    // The latest moment a reader that knows more bytes are on their way may
    // sleep to before it looks again: the total time-out, or one interval
    // time-out from now, so a reply that stops short is still seen within
    // an interval of where it would otherwise be.
    Clock::time_point LatestLook(Clock::time_point now = Clock::now()) const;
    // Milliseconds left until the deadline, rounded up; 0 once it has passed,
    // -1 when there is no deadline.
    int RemainingMs(Clock::time_point now = Clock::now()) const;

private:
    std::chrono::milliseconds m_interval;
    Clock::time_point m_total = Clock::time_point::max();
    Clock::time_point m_intervalEnd = Clock::time_point::max();
};

// The end of the current exchange's wait, for a port to pass to each read's
// deadline: an exchange begins with the port's purge, and every read after
// it ends by ExchangeReadLimitMs from then. Before any exchange no bound.
class ExchangeReadBound
{
public:
    using Clock = ReadDeadline::Clock;

    void ExchangeBegins(Clock::time_point now = Clock::now()) { m_end = now + m_limit; }
    Clock::time_point End() const { return m_end; }
    // Another limit (the tests' short one).
    void SetLimit(std::chrono::milliseconds limit) { m_limit = limit; }

private:
    std::chrono::milliseconds m_limit {ExchangeReadLimitMs};
    Clock::time_point m_end = Clock::time_point::max();
};
