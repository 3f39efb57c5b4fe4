/*
 * Relays bytes between the pseudo-terminal device and one TCP client on a serving thread that
 * Start launches and Stop joins. Start opens the listening socket, the device in raw non-blocking
 * mode and a wake pipe; Serve polls all of them together with the client. A byte written to the
 * pipe makes Serve check m_stop or m_drop again. Stop closes the descriptors only after the thread
 * has ended, so Serve never polls a closed one.
 */
#include "sim/tcp_listener.h"

#include "sim/tcp_listen.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

TcpListener::TcpListener(QString devicePath)
    : m_devicePath(std::move(devicePath))
{
}

TcpListener::~TcpListener()
{
    Stop();
}

bool TcpListener::Start(const QString& hostPort, QString* error)
{
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        // Every failure goes through Stop, which closes whatever was opened so far.
        Stop();
        return false;
    };
    QString why;
    const SocketHandle listening = ListenOn(hostPort, &m_address, &why);
    if (listening == NoSocket)
        return fail(why);
    m_listen = int(listening);

    // O_NOCTTY keeps the device from becoming the process's controlling terminal; being
    // non-blocking, writes to it can return EAGAIN.
    m_line = ::open(QFile::encodeName(m_devicePath).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_line < 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    // cfmakeraw turns off the terminal's line processing, so bytes pass both ways unchanged.
    termios raw {};
    ::tcgetattr(m_line, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(m_line, TCSANOW, &raw);
    if (::pipe2(m_wake, O_CLOEXEC) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    m_stop = false;
    m_thread = std::thread([this] { Serve(); });
    return true;
}

void TcpListener::Stop()
{
    if (m_thread.joinable()) {
        m_stop = true;
        const char b = 0;
        // The byte wakes the poll, so the loop sees m_stop without waiting out its 200 ms timeout.
        [[maybe_unused]] auto n = ::write(m_wake[1], &b, 1);
        m_thread.join();
    }
    for (int* fd : {&m_listen, &m_line, &m_wake[0], &m_wake[1]}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

void TcpListener::DropConnection()
{
    m_drop = true;
    const char b = 0;
    [[maybe_unused]] auto n = ::write(m_wake[1], &b, 1);
}

namespace {
// Writes everything or gives up on a peer that has gone.
bool WriteAll(int fd, const char* bytes, ssize_t count)
{
    while (count > 0) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE.
        const ssize_t n = ::send(fd, bytes, size_t(count), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        count -= n;
    }
    return true;
}

bool WriteAllToLine(int fd, const char* bytes, ssize_t count)
{
    while (count > 0) {
        const ssize_t n = ::write(fd, bytes, size_t(count));
        // The device is non-blocking: wait up to 50 ms for room, then try again.
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            pollfd out {fd, POLLOUT, 0};
            ::poll(&out, 1, 50);
            continue;
        }
        if (n <= 0)
            return false;
        bytes += n;
        count -= n;
    }
    return true;
}
} // namespace

void TcpListener::Serve()
{
    int client = -1;
    char buffer[4096];
    while (!m_stop) {
        // A drop asked for before the connection is taken waits for it.
        if (client >= 0 && m_drop.exchange(false)) {
            ::close(client);
            client = -1;
        }
        pollfd fds[4] = {{m_listen, POLLIN, 0}, {m_line, POLLIN, 0}, {m_wake[0], POLLIN, 0}, {client, POLLIN, 0}};
        // Without a client only three descriptors are polled; the 200 ms timeout makes the loop
        // re-check m_stop.
        if (::poll(fds, client >= 0 ? 4 : 3, 200) <= 0)
            continue;
        if (fds[2].revents & POLLIN) {
            char drain[64];
            [[maybe_unused]] auto n = ::read(m_wake[0], drain, sizeof drain);
        }
        if (fds[0].revents & POLLIN) {
            const int fresh = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fresh >= 0) {
                if (client >= 0)
                    ::close(client);
                client = fresh;
                const int on = 1;
                ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            }
            continue; // the new connection is polled from the next turn
        }
        if (fds[1].revents & POLLIN) {
            const ssize_t n = ::read(m_line, buffer, sizeof buffer);
            // The device is read even with nobody connected, so its output is drained and dropped.
            if (n > 0 && client >= 0 && !WriteAll(client, buffer, n)) {
                ::close(client);
                client = -1;
            }
        }
        if (client >= 0 && (fds[3].revents & (POLLIN | POLLHUP | POLLERR))) {
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            // Zero or an error means the peer closed or failed, which frees the line for the next
            // connection.
            if (n <= 0) {
                ::close(client);
                client = -1;
            } else {
                WriteAllToLine(m_line, buffer, n);
            }
        }
    }
    if (client >= 0)
        ::close(client);
}
