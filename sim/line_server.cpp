#include "sim/line_server.h"

#include "link/frame.h"

#include <algorithm>

namespace {
using Clock = std::chrono::steady_clock;

// A partial request older than this is noise on the line, not a frame.
constexpr auto RequestGap = std::chrono::milliseconds(100);
// Waits shorter than this are spun, not slept: a sleep overshoots by tens of
// microseconds, longer than a byte at high rates.
constexpr auto SpinBelow = std::chrono::microseconds(500);
} // namespace

LineServer::LineServer(VirtualController& controller, LineOptions line)
    : m_controller(controller)
    , m_line(line)
{
}

LineServer::~LineServer()
{
    Stop();
}

void LineServer::Start(LineEnd& end)
{
    m_end = &end;
    m_stop = false;
    m_thread = std::thread([this] { Serve(); });
}

void LineServer::Stop()
{
    if (!m_thread.joinable())
        return;
    m_stop = true;
    m_end->Wake();
    m_thread.join();
    std::lock_guard lock(m_mutex);
    m_end = nullptr;
}

void LineServer::SendUnsolicited(const QByteArray& bytes, int delayMs)
{
    const auto due = Clock::now() + std::chrono::milliseconds(delayMs);
    std::lock_guard lock(m_mutex);
    for (const char b : bytes)
        m_pendingUnsolicited.push_back({b, due});
    if (m_end)
        m_end->Wake();
}

void LineServer::Enqueue(std::vector<TimedByte>& outgoing, const std::vector<TimedByte>& bytes)
{
    for (const TimedByte& b : bytes) {
        const auto at = std::upper_bound(outgoing.begin(), outgoing.end(), b.Due,
                                         [](auto due, const TimedByte& x) { return due < x.Due; });
        outgoing.insert(at, b);
    }
}

void LineServer::TakeIncoming(std::vector<TimedByte>& outgoing)
{
    char buffer[512];
    for (;;) {
        const qint64 n = m_end->Read(buffer, sizeof buffer);
        if (n <= 0)
            return;
        const auto now = Clock::now();
        for (qint64 i = 0; i < n; ++i) {
            if (!m_request.isEmpty() && now - m_requestStart > RequestGap)
                m_request.clear();
            if (m_request.isEmpty()) {
                if (buffer[i] != Soh)
                    continue; // between frames only a frame start counts
                m_requestStart = now;
            }
            m_request += buffer[i];
            if (m_request.size() == FrameLength) {
                Enqueue(outgoing, ScheduleAnswer(m_controller, m_request, m_line, m_requestStart));
                m_request.clear();
            }
        }
    }
}

void LineServer::Serve()
{
    std::vector<TimedByte> outgoing; // ordered by due time
    while (!m_stop) {
        {
            std::lock_guard lock(m_mutex);
            Enqueue(outgoing, m_pendingUnsolicited);
            m_pendingUnsolicited.clear();
        }
        // Send what is due, one byte at its moment when the line is paced.
        auto now = Clock::now();
        while (!outgoing.empty() && outgoing.front().Due - now < SpinBelow) {
            while (Clock::now() < outgoing.front().Due) {
            }
            QByteArray due;
            now = Clock::now();
            auto end = outgoing.begin();
            while (end != outgoing.end() && end->Due <= now)
                due += (end++)->Byte;
            outgoing.erase(outgoing.begin(), end);
            for (qsizetype sent = 0; sent < due.size();) {
                const qint64 n = m_end->Write(due.constData() + sent, due.size() - sent);
                if (n <= 0)
                    break; // nobody reads: the line drops the bytes
                sent += n;
            }
            now = Clock::now();
        }
        int timeoutMs = 50;
        if (!outgoing.empty()) {
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(outgoing.front().Due - now - SpinBelow);
            timeoutMs = int(std::clamp<qint64>(wait.count(), 0, 50));
        }
        if (m_end->Wait(timeoutMs))
            TakeIncoming(outgoing);
    }
}
