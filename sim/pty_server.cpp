#include "sim/pty_server.h"

#include "link/frame.h"

#include <algorithm>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {
using Clock = std::chrono::steady_clock;

// A partial request older than this is noise on the line, not a frame.
constexpr auto RequestGap = std::chrono::milliseconds(100);
// Waits shorter than this are spun, not slept: a sleep overshoots by tens of
// microseconds, longer than a byte at high rates.
constexpr auto SpinBelow = std::chrono::microseconds(500);
} // namespace

PtyServer::PtyServer(VirtualController& controller, LineOptions line)
    : m_controller(controller)
    , m_line(line)
{
}

PtyServer::~PtyServer()
{
    Stop();
}

bool PtyServer::Start()
{
    char name[256] = {};
    if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0)
        return false;
    termios raw {};
    ::tcgetattr(m_slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(m_slave, TCSANOW, &raw);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    if (::pipe(m_wake) != 0)
        return false;
    // A tool started from this process (nm40-cli under test) must not hold
    // the line open: stopping the server is then the adapter unplugged.
    for (const int fd : {m_master, m_slave, m_wake[0], m_wake[1]})
        ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
    m_devicePath = QString::fromLocal8Bit(name);
    m_stop = false;
    m_thread = std::thread([this] { Serve(); });
    return true;
}

void PtyServer::Stop()
{
    if (m_thread.joinable()) {
        m_stop = true;
        const char b = 0;
        [[maybe_unused]] auto n = ::write(m_wake[1], &b, 1);
        m_thread.join();
    }
    for (int* fd : {&m_master, &m_slave, &m_wake[0], &m_wake[1]}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

void PtyServer::SendUnsolicited(const QByteArray& bytes, int delayMs)
{
    const auto due = Clock::now() + std::chrono::milliseconds(delayMs);
    {
        std::lock_guard lock(m_mutex);
        for (const char b : bytes)
            m_pendingUnsolicited.push_back({b, due});
    }
    const char b = 0;
    [[maybe_unused]] auto n = ::write(m_wake[1], &b, 1);
}

void PtyServer::Enqueue(std::vector<TimedByte>& outgoing, const std::vector<TimedByte>& bytes)
{
    for (const TimedByte& b : bytes) {
        const auto at = std::upper_bound(outgoing.begin(), outgoing.end(), b.Due,
                                         [](auto due, const TimedByte& x) { return due < x.Due; });
        outgoing.insert(at, b);
    }
}

void PtyServer::TakeIncoming(std::vector<TimedByte>& outgoing)
{
    char buffer[512];
    for (;;) {
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n <= 0)
            return;
        const auto now = Clock::now();
        for (ssize_t i = 0; i < n; ++i) {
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

void PtyServer::Serve()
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
                const ssize_t n = ::write(m_master, due.constData() + sent, size_t(due.size() - sent));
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
        pollfd fds[2] = {{m_master, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, timeoutMs) > 0) {
            if (fds[1].revents & POLLIN) {
                char drain[64];
                [[maybe_unused]] auto n = ::read(m_wake[0], drain, sizeof drain);
            }
            if (fds[0].revents & POLLIN)
                TakeIncoming(outgoing);
            else if (fds[0].revents & (POLLHUP | POLLERR))
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
}
