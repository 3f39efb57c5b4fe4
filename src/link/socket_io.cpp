// What the socket layer does the same way on every system.
#include "link/socket_io.h"

#ifdef Q_OS_WIN
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace Sockets {

QString AddressText(const sockaddr* address)
{
    // INET6_ADDRSTRLEN is long enough for either family's text, so one buffer serves both
    // branches.
    char name[INET6_ADDRSTRLEN] = {};
    // Any family other than AF_INET6 is read as IPv4.
    if (address->sa_family == AF_INET6) {
        const auto* a = reinterpret_cast<const sockaddr_in6*>(address);
        ::inet_ntop(AF_INET6, &a->sin6_addr, name, sizeof name);
        // Brackets keep the IPv6 colons apart from the port's colon, e.g. "[::1]:8080"; ntohs
        // turns the network-order port into a plain number.
        return QStringLiteral("[%1]:%2").arg(QString::fromLatin1(name)).arg(ntohs(a->sin6_port));
    }
    const auto* a = reinterpret_cast<const sockaddr_in*>(address);
    ::inet_ntop(AF_INET, &a->sin_addr, name, sizeof name);
    return QStringLiteral("%1:%2").arg(QString::fromLatin1(name)).arg(ntohs(a->sin_port));
}

} // namespace Sockets
