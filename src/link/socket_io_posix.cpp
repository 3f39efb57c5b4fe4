// The socket calls on POSIX systems: the C library knows every socket error
// by its errno, and a socket is a file descriptor.
#include "link/socket_io.h"

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace Sockets {

// A Failure outside the listed values falls back to EINVAL.
int ErrorNumber(Failure failure)
{
    switch (failure) {
    case Failure::ConnectionReset: return ECONNRESET;
    case Failure::TimedOut: return ETIMEDOUT;
    case Failure::InvalidArgument: return EINVAL;
    case Failure::NoProtocol: return EPROTONOSUPPORT;
    case Failure::BadHandle: return EBADF;
    }
    return EINVAL;
}

// POSIX sockets need no library start: always true, error 0.
bool Start(int* error)
{
    if (error)
        *error = 0;
    return true;
}

int LastError()
{
    return errno;
}

QString ErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool WouldBlock(int error)
{
    // EAGAIN and EWOULDBLOCK may differ in value, so both count.
    return error == EAGAIN || error == EWOULDBLOCK;
}

bool Interrupted(int error)
{
    return error == EINTR;
}

bool ConnectPending(int error)
{
    // A non-blocking connect still under way; WaitConnected then ConnectResult tell its end.
    return error == EINPROGRESS;
}

int Resolve(const QByteArray& host, const QByteArray& port, bool passive, addrinfo** found, int* systemError)
{
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | (passive ? AI_PASSIVE : 0);
    // errno holds the cause only for EAI_SYSTEM and is read before anything can change it; other
    // codes are resolver answers for ResolverErrorText.
    const int resolved = ::getaddrinfo(host.constData(), port.constData(), &hints, found);
    *systemError = resolved == EAI_SYSTEM ? errno : 0;
    return resolved;
}

QString ResolverErrorText(int code)
{
    return QString::fromLocal8Bit(::gai_strerror(code));
}

void FreeResolved(addrinfo* found)
{
    ::freeaddrinfo(found);
}

const addrinfo* NextResolved(const addrinfo* a)
{
    return a->ai_next;
}

SocketHandle OpenStream(const addrinfo* a, bool nonBlocking)
{
    // SOCK_CLOEXEC keeps the descriptor from programs started by exec; -1 with errno on failure.
    return ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0), a->ai_protocol);
}

int StartConnect(SocketHandle s, const addrinfo* a)
{
    // 0 or the failure's errno, EINPROGRESS for a non-blocking attempt under way.
    return ::connect(int(s), a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
}

int WaitConnected(SocketHandle s, int timeoutMs)
{
    // Writable means the attempt ended either way; ConnectResult tells which.
    return WaitReady(s, true, timeoutMs);
}

int ConnectResult(SocketHandle s)
{
    int error = 0;
    socklen_t size = sizeof error;
    // SO_ERROR is the connect's own error, 0 on success.
    if (::getsockopt(int(s), SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        return errno;
    return error;
}

void Close(SocketHandle s)
{
    // Negative handles, as a failed open returns, are skipped.
    if (s >= 0)
        ::close(int(s));
}

int WaitReady(SocketHandle s, bool forWrite, int timeoutMs)
{
    pollfd one {int(s), short(forWrite ? POLLOUT : POLLIN), 0};
    // poll's count: 1 ready, 0 timeout, -1 error; a negative timeout waits without limit.
    return ::poll(&one, 1, timeoutMs);
}

qint64 SendSome(SocketHandle s, const char* bytes, qint64 count)
{
    // MSG_DONTWAIT keeps the call from blocking even on a blocking socket; MSG_NOSIGNAL makes a
    // closed peer an EPIPE error instead of SIGPIPE.
    return ::send(int(s), bytes, size_t(count), MSG_DONTWAIT | MSG_NOSIGNAL);
}

qint64 ReceiveSome(SocketHandle s, char* buffer, qint64 size)
{
    return ::recv(int(s), buffer, size_t(size), MSG_DONTWAIT);
}

int BytesWaiting(SocketHandle s)
{
    int waiting = 0;
    ::ioctl(int(s), FIONREAD, &waiting);
    return waiting;
}

void SetConversationOptions(SocketHandle s)
{
    const int fd = int(s);
    const int on = 1;
    // Nagle's algorithm would hold a request back waiting for an
    // acknowledgement.
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
#ifdef TCP_KEEPIDLE
    // Probing starts after 10 s of silence, every 5 s; 3 unanswered probes drop a dead peer about
    // 10 + 3 × 5 = 25 s after the last traffic.
    const int idle = 10, interval = 5, count = 3;
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
#endif
#ifdef TCP_USER_TIMEOUT
    // Data the server never acknowledges ends the connection as well.
    const unsigned int unacknowledgedMs = 20000;
    ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &unacknowledgedMs, sizeof unacknowledgedMs);
#endif
}

void AcknowledgePromptly(SocketHandle s)
{
#ifdef TCP_QUICKACK
    // The kernel does not keep TCP_QUICKACK, so it covers only acknowledgements due soon and is
    // set again at each call.
    const int on = 1;
    ::setsockopt(int(s), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
#else
    (void)s;
#endif
}

int Listen(SocketHandle s, const addrinfo* a)
{
    const int on = 1;
    ::setsockopt(int(s), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // SO_REUSEADDR before bind lets a port in TIME_WAIT be bound again; the backlog is 4, and the
    // errno of whichever call failed is returned.
    if (::bind(int(s), a->ai_addr, a->ai_addrlen) != 0 || ::listen(int(s), 4) != 0)
        return errno;
    return 0;
}

QString BoundAddress(SocketHandle s)
{
    sockaddr_storage bound {};
    socklen_t size = sizeof bound;
    ::getsockname(int(s), reinterpret_cast<sockaddr*>(&bound), &size);
    // getsockname reports the port actually chosen when binding asked for port 0.
    return AddressText(reinterpret_cast<const sockaddr*>(&bound));
}

SocketHandle Accept(SocketHandle listening)
{
    // accept4 makes the new socket close-on-exec and non-blocking in the same call.
    const int fresh = ::accept4(int(listening), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fresh >= 0) {
        const int on = 1;
        ::setsockopt(fresh, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    return fresh;
}

bool MakePair(SocketHandle ends[2])
{
    int fds[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return false;
    ends[0] = fds[0];
    ends[1] = fds[1];
    return true;
}

int WaitReadable(const SocketHandle* sockets, bool* readable, int count, int timeoutMs)
{
    std::vector<pollfd> fds(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        fds[size_t(i)] = {int(sockets[i]), POLLIN, 0};
    const int ready = ::poll(fds.data(), nfds_t(count), timeoutMs);
    // True only when poll counted ready sockets and this one showed input, hang-up or error; a
    // timeout or failure leaves every entry false.
    for (int i = 0; i < count; ++i)
        readable[i] = ready > 0 && (fds[size_t(i)].revents & (POLLIN | POLLHUP | POLLERR));
    return ready;
}

} // namespace Sockets
