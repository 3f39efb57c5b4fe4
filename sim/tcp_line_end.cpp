#include "sim/tcp_line_end.h"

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
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        CloseAll();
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

    int started = 0;
    if (!Sockets::Start(&started))
        return fail(Sockets::ErrorText(started));
    addrinfo* found = nullptr;
    int systemError = 0;
    const int resolved = Sockets::Resolve(host.toUtf8(), QByteArray::number(port), true, &found, &systemError);
    if (resolved != 0)
        return fail(systemError != 0 ? Sockets::ErrorText(systemError) : Sockets::ResolverErrorText(resolved));
    // Non-blocking, so that a connection given up between the wait and the
    // accept does not hold the serving thread.
    m_listen = Sockets::OpenStream(found, true);
    const int listenError = m_listen == NoSocket ? Sockets::LastError() : Sockets::Listen(m_listen, found);
    Sockets::FreeResolved(found);
    if (listenError != 0)
        return fail(Sockets::ErrorText(listenError));
    if (!Sockets::MakePair(m_wake))
        return fail(Sockets::ErrorText(Sockets::LastError()));
    m_address = Sockets::BoundAddress(m_listen);
    return true;
}

void TcpLineEnd::DropClient()
{
    Sockets::Close(m_client);
    m_client = NoSocket;
}

qint64 TcpLineEnd::Read(char* buffer, qint64 size)
{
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
    if (Sockets::WaitReadable(watched, readable, m_client != NoSocket ? 3 : 2, timeoutMs) <= 0)
        return false;
    if (readable[1]) {
        char drain[64];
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
    return m_client != NoSocket && readable[2];
}

void TcpLineEnd::Wake()
{
    const char b = 0;
    Sockets::SendSome(m_wake[0], &b, 1);
}
