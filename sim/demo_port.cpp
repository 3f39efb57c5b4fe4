/*
 * Serves the virtual controller through the Port interface by keeping its answer bytes in a queue
 * ordered by due time, where a byte counts as arrived only once its moment has passed. Write hands
 * each request to ScheduleAnswer and merges the timed bytes into the queue. ReadWithin takes the
 * bytes that are due, sleeping until the next one or until the read deadline. A single-shot timer
 * reports arrivals from the event loop. Close and Unplug drop everything queued.
 */
#include "sim/demo_port.h"

#include "link/read_deadline.h"

#include <thread>

DemoPort::DemoPort(QObject* parent)
    : Port(parent)
{
    m_notifyTimer.setSingleShot(true);
    connect(&m_notifyTimer, &QTimer::timeout, this, &DemoPort::Notify);
}

void DemoPort::Open()
{
    m_open = true;
    m_incoming.clear();
}

void DemoPort::Close()
{
    m_open = false;
    m_incoming.clear();
    m_notifyTimer.stop();
}

void DemoPort::Purge()
{
    const auto now = Clock::now();
    // Only bytes that have already arrived are dropped, so an answer still on the line survives a
    // purge.
    while (!m_incoming.empty() && m_incoming.front().Due <= now)
        m_incoming.pop_front();
}

int DemoPort::Write(const QByteArray& bytes)
{
    if (!m_open)
        return 0;
    for (const TimedByte& b : ScheduleAnswer(m_controller, bytes, Line, Clock::now())) {
        // Keep arrival order when an answer overtakes bytes still on the way.
        auto at = m_incoming.end();
        // The walk goes back from the end. With dues 5, 10 and 20, a byte due at 12 lands between
        // 10 and 20; a byte with an equal due goes after the existing ones.
        while (at != m_incoming.begin() && std::prev(at)->Due > b.Due)
            --at;
        m_incoming.insert(at, b);
    }
    ScheduleNotification();
    return int(bytes.size());
}

QByteArray DemoPort::ReadWithin(int n, const PortTimeouts& timeouts)
{
    QByteArray result;
    if (!m_open || n <= 0)
        return result;
    // Each byte reports its due time rather than the moment this loop saw it, so interval and
    // total time-outs run on line time.
    ReadDeadline deadline(timeouts, n);
    while (result.size() < n) {
        const auto now = Clock::now();
        while (result.size() < n && !m_incoming.empty() && m_incoming.front().Due <= now) {
            result += m_incoming.front().Byte;
            deadline.ByteArrived(m_incoming.front().Due);
            m_incoming.pop_front();
        }
        if (result.size() >= n)
            break;
        const auto end = deadline.Deadline();
        if (end <= now)
            break;
        // Sleep until the next byte arrives or the read times out.
        const auto next = m_incoming.empty() ? Clock::time_point::max() : m_incoming.front().Due;
        const auto wake = std::min(next, end);
        if (wake == Clock::time_point::max())
            break; // nothing will ever come and no time-out applies
        std::this_thread::sleep_until(wake);
    }
    // This re-arms the timer for the bytes still queued, or stops it when nothing is left.
    ScheduleNotification();
    return result;
}

int DemoPort::BytesWaiting() const
{
    const auto now = Clock::now();
    int count = 0;
    for (const TimedByte& b : m_incoming) {
        // Because the queue is in due order, the first byte not yet due ends the count.
        if (b.Due > now)
            break;
        ++count;
    }
    return count;
}

void DemoPort::Unplug()
{
    if (!m_open)
        return;
    Close();
    emit ConnectionLost();
}

void DemoPort::SendUnsolicited(const QByteArray& bytes, int delayMs)
{
    const auto due = Clock::now() + std::chrono::milliseconds(delayMs);
    // No byte is due before the last queued one, which keeps the queue ordered: if the last byte
    // is due at +30 ms and delayMs is 10, the new bytes come at +30 ms.
    for (const char b : bytes)
        m_incoming.push_back({b, std::max(due, m_incoming.empty() ? due : m_incoming.back().Due)});
    ScheduleNotification();
}

// The notification of received bytes comes from the event loop, as a serial
// port's does, once the earliest waiting byte has arrived.
void DemoPort::ScheduleNotification()
{
    if (m_incoming.empty()) {
        m_notifyTimer.stop();
        return;
    }
    // No timer is started on a thread that does not serve events.
    if (!ThreadServesEvents())
        return;
    // Rounding up means the timer never fires before the byte is due: 2.3 ms waits 3 ms, and a
    // past due gives 0.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(m_incoming.front().Due - Clock::now());
    m_notifyTimer.start(std::max<qint64>(0, wait.count()));
}

void DemoPort::Notify()
{
    const int waiting = BytesWaiting();
    if (waiting > 0)
        emit BytesReceived(waiting);
    // Bytes still on the way get a notification of their own.
    const auto now = Clock::now();
    // Only the first byte not yet due re-arms the timer; when every byte has arrived, the timer
    // stays stopped.
    for (const TimedByte& b : m_incoming) {
        if (b.Due > now) {
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(b.Due - now);
            m_notifyTimer.start(std::max<qint64>(0, wait.count()));
            break;
        }
    }
}
