/*
 * Reads and writes network port names. A case-insensitive scheme picks the mode, and the rest
 * splits into host and port at a bracketed IPv6 close or at the last colon. Each part is checked
 * before an address is returned. Every failure goes through one lambda that formats a message with
 * the whole name and the offending part. NetworkPortName builds the reverse, bracketing any host
 * with a colon, so a parsed address prints back to a name the parser takes again.
 */
#include "link/network_address.h"

#include "base/message_format.h"
#include "base/own_messages.h"

#include <algorithm>
#include <cctype>

namespace {
constexpr QLatin1StringView Rfc2217Scheme("rfc2217://");
constexpr QLatin1StringView RawTcpScheme("tcp://");

// A host name as the resolver takes it: letters, digits, hyphens and dots.
bool IsHostName(const QString& host)
{
    if (host.isEmpty() || host.size() > 253)
        return false;
    for (const QChar c : host) {
        // isLetterOrNumber also takes non-ASCII letters; the code point check keeps only ASCII
        // ones.
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('-') && c != QLatin1Char('.'))
            return false;
    }
    return true;
}

// An IPv6 address as written in brackets: hexadecimal groups and colons (an
// IPv4 tail allowed); the resolver judges the rest.
bool IsIpv6Text(const QString& host)
{
    if (!host.contains(QLatin1Char(':')) || host.size() > 45)
        return false;
    return std::all_of(host.begin(), host.end(), [](QChar c) {
        // std::isxdigit is only defined for unsigned char values, hence the test below 128 first.
        return (c.unicode() < 128 && std::isxdigit(c.unicode())) || c == QLatin1Char(':') || c == QLatin1Char('.');
    });
}
} // namespace

bool IsNetworkPortName(const QString& name)
{
    return name.startsWith(Rfc2217Scheme, Qt::CaseInsensitive) || name.startsWith(RawTcpScheme, Qt::CaseInsensitive);
}

std::optional<NetworkAddress> ParseNetworkAddress(const QString& name, QString* error)
{
    // Sets *error only when a pointer was given; detail is empty for a malformed name.
    const auto fail = [&](int message, const QString& detail = {}) -> std::optional<NetworkAddress> {
        if (error)
            *error = FormatMessage(OwnMessage(message), name, detail);
        return std::nullopt;
    };
    NetworkAddress address;
    QString rest;
    if (name.startsWith(Rfc2217Scheme, Qt::CaseInsensitive)) {
        address.Mode = NetworkMode::Rfc2217;
        rest = name.mid(Rfc2217Scheme.size());
    } else if (name.startsWith(RawTcpScheme, Qt::CaseInsensitive)) {
        address.Mode = NetworkMode::RawTcp;
        rest = name.mid(RawTcpScheme.size());
    } else {
        return fail(700);
    }
    // The port number follows the last colon; an IPv6 address keeps its own
    // colons inside brackets.
    QString host;
    QString port;
    if (rest.startsWith(QLatin1Char('['))) {
        const qsizetype close = rest.indexOf(QLatin1Char(']'));
        // For "[::1]:502", close is 4 and mid(5, 1) is ":", giving host "::1" and port "502";
        // "[::1]502" and "[::1" fail.
        if (close < 0 || rest.mid(close + 1, 1) != QLatin1String(":"))
            return fail(700);
        host = rest.mid(1, close - 1);
        port = rest.mid(close + 2);
        if (!IsIpv6Text(host))
            return fail(701, host);
    } else {
        // For "plc.local:4001" the host is "plc.local"; in "a:1:2" the host "a:1" then fails
        // IsHostName.
        const qsizetype colon = rest.lastIndexOf(QLatin1Char(':'));
        if (colon < 0)
            return fail(700);
        host = rest.left(colon);
        port = rest.mid(colon + 1);
        if (!IsHostName(host))
            return fail(701, host);
    }
    bool number = false;
    const uint value = port.toUInt(&number);
    // Digits only: toUInt would take a sign or spaces.
    if (!number || value < 1 || value > 65535 || port.size() > 5
        || !std::all_of(port.begin(), port.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }))
        return fail(702, port);
    address.Host = host;
    address.TcpPort = quint16(value);
    return address;
}

QString NetworkPortName(const NetworkAddress& address)
{
    const QString scheme = address.Mode == NetworkMode::Rfc2217 ? QString(Rfc2217Scheme) : QString(RawTcpScheme);
    const QString host = address.Host.contains(QLatin1Char(':')) ? QLatin1Char('[') + address.Host + QLatin1Char(']') : address.Host;
    return scheme + host + QLatin1Char(':') + QString::number(address.TcpPort);
}
