/*
 * Implements the LineEnd calls that the line server makes. Wait watches the listening socket, a
 * wake pair and the client; Read and Write pass bytes to that client; Wake ends a Wait from
 * another thread. A connection accepted in Wait replaces the current client. The destructor closes
 * every socket.
 */
#include "sim/tcp_line_end.h"

#include "sim/tcp_listen.h"

TcpLineEnd::~TcpLineEnd()
{
    CloseAll();
}

void TcpLineEnd::CloseAll()
{
    for (SocketHandle* s : {&m_listen, &m_client, &m_wake[0], &m_wake[1]}) {
        Sockets::Close(*s);
        *s = NoSocket;
    }
}

bool TcpLineEnd::Listen(const QString& hostPort, QString* error)
{
    m_listen = ListenOn(hostPort, &m_address, error);
    if (m_listen == NoSocket)
        return false;
    // When the wake pair cannot be made, the listening socket already opened is closed as well.
    if (!Sockets::MakePair(m_wake)) {
        if (error)
            *error = Sockets::ErrorText(Sockets::LastError());
        CloseAll();
        return false;
    }
    return true;
}

void TcpLineEnd::DropClient()
{
    Sockets::Close(m_client);
    m_client = NoSocket;
}

qint64 TcpLineEnd::Read(char* buffer, qint64 size)
{
    // While nobody is connected, reads and writes report 0 bytes, so the controller's output is
    // dropped.
    if (m_client == NoSocket)
        return 0;
    const qint64 n = Sockets::ReceiveSome(m_client, buffer, size);
    // The peer closed the connection or it failed: the line is free.
    if (n == 0 || (n < 0 && !Sockets::WouldBlock(Sockets::LastError()) && !Sockets::Interrupted(Sockets::LastError())))
        DropClient();
    return n;
}

qint64 TcpLineEnd::Write(const char* bytes, qint64 count)
{
    if (m_client == NoSocket)
        return 0;
    const qint64 n = Sockets::SendSome(m_client, bytes, count);
    if (n < 0 && !Sockets::WouldBlock(Sockets::LastError()) && !Sockets::Interrupted(Sockets::LastError()))
        DropClient();
    return n;
}

bool TcpLineEnd::Wait(int timeoutMs)
{
    const SocketHandle watched[3] = {m_listen, m_wake[1], m_client};
    bool readable[3] = {};
    // The client is watched only while one is connected; a timeout or a failed wait returns false.
    if (Sockets::WaitReadable(watched, readable, m_client != NoSocket ? 3 : 2, timeoutMs) <= 0)
        return false;
    if (readable[1]) {
        char drain[64];
        // Reads in 64-byte chunks until one comes up short, which empties every Wake byte so the
        // next Wait blocks again.
        while (Sockets::ReceiveSome(m_wake[1], drain, sizeof drain) == qint64(sizeof drain)) {
        }
    }
    if (readable[0]) {
        const SocketHandle fresh = Sockets::Accept(m_listen);
        if (fresh != NoSocket) {
            DropClient();
            m_client = fresh;
        }
        return false; // the new connection is watched from the next turn
    }
    // True only when the connected client's socket is readable.
    return m_client != NoSocket && readable[2];
}

void TcpLineEnd::Wake()
{
    const char b = 0;
    // A byte sent into one end makes the other end readable, which ends a Wait in progress.
    Sockets::SendSome(m_wake[0], &b, 1);
}
