#include "sim/pty_server.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <thread>

// The controller's side of the pseudo-terminal (its master), and a pipe
// that wakes the server's wait.
class PtyServer::PtyEnd : public LineEnd
{
public:
    ~PtyEnd() override
    {
        for (const int fd : {Master, Slave, WakeFds[0], WakeFds[1]}) {
            if (fd >= 0)
                ::close(fd);
        }
    }

    qint64 Read(char* buffer, qint64 size) override { return ::read(Master, buffer, size_t(size)); }
    qint64 Write(const char* bytes, qint64 count) override { return ::write(Master, bytes, size_t(count)); }

    bool Wait(int timeoutMs) override
    {
        pollfd fds[2] = {{Master, POLLIN, 0}, {WakeFds[0], POLLIN, 0}};
        if (::poll(fds, 2, timeoutMs) <= 0)
            return false;
        if (fds[1].revents & POLLIN) {
            char drain[64];
            [[maybe_unused]] auto n = ::read(WakeFds[0], drain, sizeof drain);
        }
        if (fds[0].revents & POLLIN)
            return true;
        if (fds[0].revents & (POLLHUP | POLLERR))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return false;
    }

    void Wake() override
    {
        const char b = 0;
        [[maybe_unused]] auto n = ::write(WakeFds[1], &b, 1);
    }

    int Master = -1;
    int Slave = -1; // kept open so the master never sees a hang-up between the tool's opens
    int WakeFds[2] = {-1, -1};
};

PtyServer::PtyServer(VirtualController& controller, LineOptions line)
    : m_server(controller, line)
{
}

PtyServer::~PtyServer()
{
    Stop();
}

bool PtyServer::Start()
{
    auto end = std::make_unique<PtyEnd>();
    char name[256] = {};
    if (::openpty(&end->Master, &end->Slave, name, nullptr, nullptr) != 0)
        return false;
    termios raw {};
    ::tcgetattr(end->Slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(end->Slave, TCSANOW, &raw);
    ::fcntl(end->Master, F_SETFL, ::fcntl(end->Master, F_GETFL) | O_NONBLOCK);
    if (::pipe(end->WakeFds) != 0)
        return false;
    // A tool started from this process (nm40-cli under test) must not hold
    // the line open: stopping the server is then the adapter unplugged.
    for (const int fd : {end->Master, end->Slave, end->WakeFds[0], end->WakeFds[1]})
        ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
    m_devicePath = QString::fromLocal8Bit(name);
    m_end = std::move(end);
    m_server.Start(*m_end);
    return true;
}

void PtyServer::Stop()
{
    m_server.Stop();
    m_end.reset();
}

void PtyServer::SendUnsolicited(const QByteArray& bytes, int delayMs)
{
    m_server.SendUnsolicited(bytes, delayMs);
}
