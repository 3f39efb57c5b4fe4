/*
 * Parses "HOST:PORT", resolves it through the Sockets layer and opens a non-blocking listening
 * socket on it; every failure returns NoSocket with a reason.
 */
#include "sim/tcp_listen.h"

SocketHandle ListenOn(const QString& hostPort, QString* address, QString* error)
{
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return NoSocket;
    };
    // The last colon splits the text, so "[::1]:5000" gives host "::1" once the brackets are
    // stripped, and port 5000.
    const qsizetype colon = hostPort.lastIndexOf(QLatin1Char(':'));
    QString host = colon > 0 ? hostPort.left(colon) : QString();
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    bool number = false;
    const uint port = hostPort.mid(colon + 1).toUInt(&number);
    // A missing colon or a colon at index 0 is rejected, so a host must be given.
    if (colon <= 0 || !number || port > 65535)
        return fail(QStringLiteral("HOST:PORT expected, not \"%1\"").arg(hostPort));

    int started = 0;
    if (!Sockets::Start(&started))
        return fail(Sockets::ErrorText(started));
    addrinfo* found = nullptr;
    int systemError = 0;
    const int resolved = Sockets::Resolve(host.toUtf8(), QByteArray::number(port), true, &found, &systemError);
    if (resolved != 0)
        return fail(Sockets::ResolverErrorText(resolved));
    // Non-blocking, so that a connection given up between the wait and the
    // accept does not hold the serving thread.
    const SocketHandle listening = Sockets::OpenStream(found, true);
    const int listenError = listening == NoSocket ? Sockets::LastError() : Sockets::Listen(listening, found);
    // The resolved list is freed on both paths before the result is checked.
    Sockets::FreeResolved(found);
    if (listenError != 0) {
        Sockets::Close(listening);
        return fail(Sockets::ErrorText(listenError));
    }
    // With port 0 this reports the port that the system chose.
    if (address)
        *address = Sockets::BoundAddress(listening);
    return listening;
}
