#include "sim/tcp_listener.h"

#include <QFile>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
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
        Stop();
        return false;
    };
    const qsizetype colon = hostPort.lastIndexOf(QLatin1Char(':'));
    QString host = colon > 0 ? hostPort.left(colon) : QString();
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    bool number = false;
    const uint port = hostPort.mid(colon + 1).toUInt(&number);
    if (colon <= 0 || !number || port > 65535)
        return fail(QStringLiteral("HOST:PORT expected, not \"%1\"").arg(hostPort));

    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int resolved = ::getaddrinfo(host.toUtf8().constData(), QByteArray::number(port).constData(), &hints, &found);
    if (resolved != 0)
        return fail(QString::fromLocal8Bit(::gai_strerror(resolved)));
    m_listen = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol);
    const int on = 1;
    if (m_listen >= 0)
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const bool listening = m_listen >= 0 && ::bind(m_listen, found->ai_addr, found->ai_addrlen) == 0 && ::listen(m_listen, 4) == 0;
    const int listenError = errno;
    ::freeaddrinfo(found);
    if (!listening)
        return fail(QString::fromLocal8Bit(std::strerror(listenError)));

    sockaddr_storage bound {};
    socklen_t size = sizeof bound;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&bound), &size);
    char name[INET6_ADDRSTRLEN] = {};
    int boundPort = 0;
    if (bound.ss_family == AF_INET6) {
        const auto* a = reinterpret_cast<const sockaddr_in6*>(&bound);
        ::inet_ntop(AF_INET6, &a->sin6_addr, name, sizeof name);
        boundPort = ntohs(a->sin6_port);
        m_address = QStringLiteral("[%1]:%2").arg(QString::fromLatin1(name)).arg(boundPort);
    } else {
        const auto* a = reinterpret_cast<const sockaddr_in*>(&bound);
        ::inet_ntop(AF_INET, &a->sin_addr, name, sizeof name);
        boundPort = ntohs(a->sin_port);
        m_address = QStringLiteral("%1:%2").arg(QString::fromLatin1(name)).arg(boundPort);
    }

    m_line = ::open(QFile::encodeName(m_devicePath).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_line < 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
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
            if (n > 0 && client >= 0 && !WriteAll(client, buffer, n)) {
                ::close(client);
                client = -1;
            }
        }
        if (client >= 0 && (fds[3].revents & (POLLIN | POLLHUP | POLLERR))) {
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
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
