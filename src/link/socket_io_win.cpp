// The socket calls on Windows (Winsock 2): the library is started once per
// process, a socket is a SOCKET handle, errors come from WSAGetLastError()
// and their text from the system's message table.
#include "link/socket_io.h"

#include "link/port_error.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <mstcpip.h>
#include <windows.h>

#include <algorithm>
#include <vector>

// The socket option that bounds the retransmissions of unacknowledged data
// (seconds); older MinGW headers lack its name.
#ifndef TCP_MAXRT
#define TCP_MAXRT 5
#endif

namespace Sockets {
namespace {
SOCKET Native(SocketHandle s)
{
    return SOCKET(s);
}

SocketHandle Own(SOCKET s)
{
    return s == INVALID_SOCKET ? NoSocket : SocketHandle(s);
}
} // namespace

int ErrorNumber(Failure failure)
{
    switch (failure) {
    case Failure::ConnectionReset: return WSAECONNRESET;
    case Failure::TimedOut: return WSAETIMEDOUT;
    case Failure::InvalidArgument: return WSAEINVAL;
    case Failure::NoProtocol: return WSAEPROTONOSUPPORT;
    case Failure::BadHandle: return WSAENOTSOCK;
    }
    return WSAEINVAL;
}

bool Start(int* error)
{
    // Started once for the whole process and never cleaned up: sockets may
    // be in use on any thread until the process ends.
    static const int started = [] {
        WSADATA data {};
        return ::WSAStartup(MAKEWORD(2, 2), &data);
    }();
    if (error)
        *error = started;
    return started == 0;
}

int LastError()
{
    return ::WSAGetLastError();
}

QString ErrorText(int error)
{
    const QString said = WinErrorReason(unsigned(error));
    return said.isEmpty() ? QStringLiteral("error %1").arg(error) : said;
}

bool WouldBlock(int error)
{
    return error == WSAEWOULDBLOCK;
}

bool Interrupted(int error)
{
    return error == WSAEINTR;
}

bool ConnectPending(int error)
{
    // A non-blocking connect on its way says "would block" here.
    return error == WSAEWOULDBLOCK || error == WSAEINPROGRESS;
}

int Resolve(const QByteArray& host, const QByteArray& port, bool passive, addrinfo** found, int* systemError)
{
    *systemError = 0;
    int started = 0;
    if (!Start(&started)) {
        *systemError = started;
        return started;
    }
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | (passive ? AI_PASSIVE : 0);
    const int resolved = ::getaddrinfo(host.isEmpty() && passive ? nullptr : host.constData(), port.constData(), &hints, found);
    // A name that is not known is the resolver's answer; anything else the
    // system refused.
    if (resolved != 0 && resolved != WSAHOST_NOT_FOUND && resolved != WSANO_DATA && resolved != WSATRY_AGAIN
        && resolved != WSANO_RECOVERY)
        *systemError = resolved;
    return resolved;
}

QString ResolverErrorText(int code)
{
    return ErrorText(code);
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
    // Winsock sockets are not inherited by a child process unless asked.
    const SOCKET s = ::WSASocketW(a->ai_family, a->ai_socktype, a->ai_protocol, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET)
        return NoSocket;
    u_long on = nonBlocking ? 1 : 0;
    if (nonBlocking && ::ioctlsocket(s, FIONBIO, &on) != 0) {
        const int error = ::WSAGetLastError();
        ::closesocket(s);
        ::WSASetLastError(error);
        return NoSocket;
    }
    return Own(s);
}

int StartConnect(SocketHandle s, const addrinfo* a)
{
    return ::connect(Native(s), a->ai_addr, int(a->ai_addrlen)) == 0 ? 0 : ::WSAGetLastError();
}

int WaitConnected(SocketHandle s, int timeoutMs)
{
    // A refused attempt shows in the exception set, and some Windows
    // versions' poll never reports it: select() tells both.
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(Native(s), &writable);
    FD_SET(Native(s), &failed);
    timeval wait {timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    const int ready = ::select(0, nullptr, &writable, &failed, timeoutMs < 0 ? nullptr : &wait);
    return ready == SOCKET_ERROR ? -1 : ready;
}

int ConnectResult(SocketHandle s)
{
    int error = 0;
    int size = sizeof error;
    if (::getsockopt(Native(s), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0)
        return ::WSAGetLastError();
    return error;
}

void Close(SocketHandle s)
{
    if (s != NoSocket)
        ::closesocket(Native(s));
}

int WaitReady(SocketHandle s, bool forWrite, int timeoutMs)
{
    WSAPOLLFD one {Native(s), short(forWrite ? POLLOUT : POLLIN), 0};
    return ::WSAPoll(&one, 1, timeoutMs);
}

qint64 SendSome(SocketHandle s, const char* bytes, qint64 count)
{
    // Winsock raises no signal on a connection that is gone.
    const int n = ::send(Native(s), bytes, int(std::min<qint64>(count, 0x7FFFFFFF)), 0);
    return n == SOCKET_ERROR ? -1 : n;
}

qint64 ReceiveSome(SocketHandle s, char* buffer, qint64 size)
{
    // The network port's sockets are non-blocking, so this never waits.
    const int n = ::recv(Native(s), buffer, int(std::min<qint64>(size, 0x7FFFFFFF)), 0);
    return n == SOCKET_ERROR ? -1 : n;
}

int BytesWaiting(SocketHandle s)
{
    u_long waiting = 0;
    if (::ioctlsocket(Native(s), FIONREAD, &waiting) != 0)
        return 0;
    return int(std::min<u_long>(waiting, 0x7FFFFFFF));
}

void SetConversationOptions(SocketHandle s)
{
    const SOCKET socket = Native(s);
    const BOOL on = TRUE;
    // Nagle's algorithm would hold a request back waiting for an
    // acknowledgement.
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    // Probes after 10 s of silence, every 5 s; Windows gives up after its own
    // count of unanswered probes (ten).
    tcp_keepalive probes {};
    probes.onoff = 1;
    probes.keepalivetime = 10000;
    probes.keepaliveinterval = 5000;
    DWORD returned = 0;
    if (::WSAIoctl(socket, SIO_KEEPALIVE_VALS, &probes, sizeof probes, nullptr, 0, &returned, nullptr, nullptr) != 0)
        ::setsockopt(socket, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<const char*>(&on), sizeof on);
    // Data the server never acknowledges ends the connection as well: the
    // retransmissions give up after about 20 s.
    const DWORD unacknowledgedSeconds = 20;
    ::setsockopt(socket, IPPROTO_TCP, TCP_MAXRT, reinterpret_cast<const char*>(&unacknowledgedSeconds), sizeof unacknowledgedSeconds);
#ifdef SIO_TCP_SET_ACK_FREQUENCY
    // Every segment acknowledged at once, for the life of the connection: a
    // device server that holds the rest of a reply back until its first part
    // is acknowledged would wait out the delayed acknowledgement inside every
    // reply. Windows versions that do not know the request keep their delay.
    struct
    {
        UCHAR SegmentsPerAcknowledgement;
    } everySegment {1};
    ::WSAIoctl(socket, SIO_TCP_SET_ACK_FREQUENCY, &everySegment, sizeof everySegment, nullptr, 0, &returned, nullptr, nullptr);
#endif
}

void AcknowledgePromptly(SocketHandle)
{
    // The acknowledgement frequency set with the conversation's options
    // stays; there is nothing to say again.
}

int Listen(SocketHandle s, const addrinfo* a)
{
    // Windows lets a second listener take a port bound with SO_REUSEADDR;
    // a listener that is alone on its port is what the POSIX option gives.
    const BOOL on = TRUE;
    ::setsockopt(Native(s), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
    if (::bind(Native(s), a->ai_addr, int(a->ai_addrlen)) != 0 || ::listen(Native(s), 4) != 0)
        return ::WSAGetLastError();
    return 0;
}

QString BoundAddress(SocketHandle s)
{
    sockaddr_storage bound {};
    int size = sizeof bound;
    ::getsockname(Native(s), reinterpret_cast<sockaddr*>(&bound), &size);
    return AddressText(reinterpret_cast<const sockaddr*>(&bound));
}

SocketHandle Accept(SocketHandle listening)
{
    const SOCKET fresh = ::accept(Native(listening), nullptr, nullptr);
    if (fresh == INVALID_SOCKET)
        return NoSocket;
    u_long on = 1;
    ::ioctlsocket(fresh, FIONBIO, &on);
    const BOOL noDelay = TRUE;
    ::setsockopt(fresh, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
    return Own(fresh);
}

bool MakePair(SocketHandle ends[2])
{
    // No socket pair on Windows: a connection to oneself over the loopback
    // interface, from a listener that is closed once it has served.
    addrinfo* found = nullptr;
    int systemError = 0;
    if (Resolve(QByteArrayLiteral("127.0.0.1"), QByteArrayLiteral("0"), true, &found, &systemError) != 0)
        return false;
    const SocketHandle listening = OpenStream(found, false);
    bool made = false;
    if (listening != NoSocket && Listen(listening, found) == 0) {
        sockaddr_storage bound {};
        int size = sizeof bound;
        ::getsockname(Native(listening), reinterpret_cast<sockaddr*>(&bound), &size);
        const SocketHandle calling = OpenStream(found, false);
        if (calling != NoSocket && ::connect(Native(calling), reinterpret_cast<sockaddr*>(&bound), size) == 0) {
            const SocketHandle answering = Accept(listening);
            if (answering != NoSocket) {
                ends[0] = calling;
                ends[1] = answering;
                made = true;
            }
        }
        if (!made)
            Close(calling);
    }
    Close(listening);
    FreeResolved(found);
    return made;
}

int WaitReadable(const SocketHandle* sockets, bool* readable, int count, int timeoutMs)
{
    std::vector<WSAPOLLFD> fds(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        fds[size_t(i)] = {Native(sockets[i]), POLLIN, 0};
    const int ready = ::WSAPoll(fds.data(), ULONG(count), timeoutMs);
    for (int i = 0; i < count; ++i)
        readable[i] = ready > 0 && (fds[size_t(i)].revents & (POLLIN | POLLHUP | POLLERR));
    return ready;
}

} // namespace Sockets
