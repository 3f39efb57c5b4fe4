/*
 * Turns a port's read time-outs into one deadline. The constructor fixes the total end, each
 * ByteArrived moves the interval end, and Deadline, LatestLook and RemainingMs work from the
 * earlier of the two.
 */
#include "link/read_deadline.h"

#include <algorithm>

ReadDeadline::ReadDeadline(const PortTimeouts& timeouts, int byteCount, Clock::time_point start,
                           Clock::time_point exchangeEnd)
    : m_interval(timeouts.ReadInterval)
{
    // Summed in 64 bits, e.g. constant 800 plus multiplier 50 times 10 bytes ends 1300 ms after
    // start; a sum of 0 sets no total limit, though exchangeEnd still applies.
    const auto total = std::chrono::milliseconds(qint64(timeouts.ReadTotalConstant)
                                                 + qint64(timeouts.ReadTotalMultiplier) * byteCount);
    if (total.count() > 0)
        m_total = start + total;
    // The interval time-out runs within the total, so this bounds it too.
    m_total = std::min(m_total, exchangeEnd);
}

void ReadDeadline::ByteArrived(Clock::time_point when)
{
    if (m_interval.count() > 0)
        m_intervalEnd = when + m_interval;
}

ReadDeadline::Clock::time_point ReadDeadline::Deadline() const
{
    return std::min(m_total, m_intervalEnd);
}

ReadDeadline::Clock::time_point ReadDeadline::LatestLook(Clock::time_point now) const
{
    return m_interval.count() > 0 ? std::min(m_total, now + m_interval) : m_total;
}

int ReadDeadline::RemainingMs(Clock::time_point now) const
{
    const Clock::time_point deadline = Deadline();
    if (deadline == Clock::time_point::max())
        return -1;
    if (deadline <= now)
        return 0;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
    return int(std::min<qint64>(left.count(), 0x7FFFFFFF));
}
