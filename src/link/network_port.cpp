#include "link/network_port.h"

#include "link/read_deadline.h"

#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
using Clock = std::chrono::steady_clock;

int MsUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return int(std::clamp<qint64>(left, 0, 0x7FFFFFFF));
}

// Keep-alive probes: a server that vanished without a word (a switched-off
// device, a pulled cable) is noticed within about half a minute even while
// the tool only waits.
void SetSocketOptions(int fd)
{
    const int on = 1;
    // Requests are small and each waits for its reply: Nagle's algorithm
    // would hold a request back waiting for an acknowledgement.
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
#ifdef TCP_KEEPIDLE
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
} // namespace

NetworkPort::NetworkPort(QObject* parent)
    : Port(parent)
{
}

NetworkPort::~NetworkPort()
{
    Close();
}

bool NetworkPort::Connected() const
{
    return m_fd >= 0;
}

bool NetworkPort::AppliesLineSettings() const
{
    const std::optional<NetworkAddress> address = ParseNetworkAddress(Settings().Port);
    return !address || address->Mode == NetworkMode::Rfc2217;
}

void NetworkPort::Open()
{
    if (m_fd >= 0)
        return;
    QString wrong;
    const std::optional<NetworkAddress> address = ParseNetworkAddress(Settings().Port, &wrong);
    if (!address)
        throw PortError(PortErrorCode::Open, EINVAL, wrong);
    m_mode = address->Mode;
    Connect(*address);
    m_lost = false;
    ++m_openings;
    try {
        if (m_mode == NetworkMode::Rfc2217) {
            Negotiate();
            ApplySettings();
            // What the server's line took in before this connection is no
            // reply to anything of ours.
            m_serverPurgeDue = true;
            PurgeServer();
        }
    } catch (...) {
        Close();
        throw;
    }
    if (!ThreadServesEvents())
        return;
    m_notifier = std::make_unique<QSocketNotifier>(qintptr(m_fd), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &NetworkPort::OnReadable);
}

void NetworkPort::Connect(const NetworkAddress& address)
{
    const QString where = address.Host + QLatin1Char(':') + QString::number(address.TcpPort);
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int resolved = ::getaddrinfo(address.Host.toUtf8().constData(), QByteArray::number(address.TcpPort).constData(),
                                       &hints, &found);
    if (resolved != 0) {
        if (resolved == EAI_SYSTEM)
            throw PortError(PortErrorCode::Open, errno, where);
        // A name that does not resolve has no system error number: the
        // resolver's own reason tells it.
        throw PortError::Unresolved(address.Host, QString::fromLocal8Bit(::gai_strerror(resolved)));
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(ConnectTimeoutMs);
    int lastError = ETIMEDOUT;
    for (const addrinfo* a = found; a && m_fd < 0; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            lastError = errno;
            continue;
        }
        int error = 0;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            error = errno;
            if (error == EINPROGRESS) {
                pollfd out {fd, POLLOUT, 0};
                int ready = 0;
                do
                    ready = ::poll(&out, 1, MsUntil(deadline));
                while (ready < 0 && errno == EINTR);
                error = ETIMEDOUT;
                socklen_t size = sizeof error;
                if (ready > 0 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
                    error = errno;
            }
        }
        if (error != 0) {
            lastError = error;
            ::close(fd);
            continue;
        }
        SetSocketOptions(fd);
        m_fd = fd;
    }
    ::freeaddrinfo(found);
    if (m_fd < 0)
        throw PortError(PortErrorCode::Open, lastError, where);
    m_control.Reset();
    m_received.clear();
}

void NetworkPort::Negotiate()
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(AnswerTimeoutMs);
    SendAll(m_control.Offer(), deadline);
    while (!m_control.OptionAccepted() && !m_control.OptionRefused()) {
        if (!ReceiveAvailable())
            Failed(PortErrorCode::Open, ECONNRESET);
        HandleEvents();
        if (m_control.OptionAccepted() || m_control.OptionRefused())
            break;
        const int waitMs = MsUntil(deadline);
        if (waitMs == 0)
            break;
        WaitReadable(waitMs);
    }
    if (!m_control.OptionAccepted())
        throw PortError(PortErrorCode::Open, m_control.OptionRefused() ? EPROTONOSUPPORT : ETIMEDOUT,
                        QStringLiteral("the server offers no RFC 2217 com port control"));
}

void NetworkPort::HandleEvents()
{
    const QByteArray replies = m_control.Replies();
    if (!replies.isEmpty() && m_fd >= 0)
        SendAll(replies, Clock::now() + std::chrono::milliseconds(AnswerTimeoutMs));
}

bool NetworkPort::ReceiveAvailable()
{
    char buffer[4096];
    // A server that sends without pause (a line full of noise, a server
    // that floods) cannot hold the reader here: it comes back to its
    // deadline after this much.
    qsizetype taken = 0;
    for (;;) {
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            if (m_mode == NetworkMode::Rfc2217)
                m_control.Feed(buffer, n, m_received);
            else
                m_received.append(buffer, n);
            // Until the port is open nothing has been asked: line bytes are
            // no reply to anything of ours. Later, what nobody reads is kept
            // as a serial driver keeps it, the newest of it.
            if (!m_notifier)
                m_received.clear();
            else if (m_received.size() > ReceiveKeptMax)
                m_received.remove(0, m_received.size() - ReceiveKeptMax);
            taken += n;
            if (size_t(n) < sizeof buffer || taken >= ReceiveTurnMax)
                return true;
            continue;
        }
        if (n == 0)
            return false; // the server closed the connection
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return true;
        Failed(PortErrorCode::ReadFile, errno);
    }
}

void NetworkPort::WaitReadable(int waitMs)
{
    pollfd in {m_fd, POLLIN, 0};
    const int ready = ::poll(&in, 1, waitMs);
    if (ready < 0 && errno != EINTR)
        Failed(PortErrorCode::ReadFile, errno);
    // A reset or a closed connection reads as readable: the next receive
    // tells which.
}

void NetworkPort::SendAll(const QByteArray& bytes, Clock::time_point deadline)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(m_fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        const int error = errno;
        if (n < 0 && error != EAGAIN && error != EWOULDBLOCK && error != EINTR)
            Failed(PortErrorCode::WriteFile, error);
        const int waitMs = MsUntil(deadline);
        // A server that takes no data for that long is as good as gone:
        // half a request (or half a doubled IAC) cannot be taken back.
        if (waitMs == 0)
            Failed(PortErrorCode::WriteFile, ETIMEDOUT);
        pollfd out {m_fd, POLLOUT, 0};
        ::poll(&out, 1, waitMs);
    }
}

QList<std::uint8_t> NetworkPort::SendAndAwait(const QByteArray& commands)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(AnswerTimeoutMs);
    SendAll(commands, deadline);
    for (;;) {
        const bool open = ReceiveAvailable();
        HandleEvents();
        if (m_control.Unanswered().isEmpty())
            break;
        if (!open)
            Failed(PortErrorCode::ReadFile, ECONNRESET);
        const int waitMs = MsUntil(deadline);
        if (waitMs == 0)
            break;
        WaitReadable(waitMs);
    }
    return m_control.WaitOver();
}

void NetworkPort::ApplySettings()
{
    if (m_fd < 0 || m_mode != NetworkMode::Rfc2217)
        return;
    const PortSettings& s = Settings();
    if (s.BaudRate <= 0)
        throw PortError(PortErrorCode::SetCommState, EINVAL, ComPortControl::SettingName(Telnet::SetBaudRate, s));
    const QList<std::uint8_t> missing = SendAndAwait(m_control.LineCommands(s));
    if (!missing.isEmpty())
        throw PortError(PortErrorCode::SetCommState, ETIMEDOUT,
                        ComPortControl::SettingNames(missing, s).join(QStringLiteral(", ")));
    const QStringList refused = m_control.RefusedSettings(s);
    if (!refused.isEmpty())
        throw PortError(PortErrorCode::SetCommState, EINVAL, refused.join(QStringLiteral(", ")));
}

void NetworkPort::PurgeServer()
{
    m_serverPurgeDue = false;
    const QByteArray purge = m_control.PurgeCommand();
    if (purge.isEmpty())
        return;
    // Whatever comes before the server's answer was on its way before the
    // purge: it goes too.
    SendAndAwait(purge);
    m_received.clear();
}

void NetworkPort::Purge()
{
    if (m_fd < 0)
        return;
    // Every exchange begins here: its reads are bounded from now on.
    m_exchangeRead.ExchangeBegins();
    if (!ReceiveAvailable() && m_received.isEmpty())
        Failed(PortErrorCode::PurgeComm, ECONNRESET);
    HandleEvents();
    m_received.clear();
    if (m_serverPurgeDue && m_mode == NetworkMode::Rfc2217)
        PurgeServer();
}

int NetworkPort::Write(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return 0;
    if (m_fd < 0)
        throw PortError(PortErrorCode::WriteFile, EBADF);
    const PortTimeouts& t = Settings().Timeouts;
    const qint64 total = qint64(t.WriteTotalConstant) + qint64(t.WriteTotalMultiplier) * bytes.size();
    // No write time-out is no limit for a serial line; a connection gets the
    // keep-alive's to find out.
    const auto deadline = Clock::now() + std::chrono::milliseconds(total > 0 ? total : 30000);
    SendAll(m_mode == NetworkMode::Rfc2217 ? TelnetEscape(bytes) : bytes, deadline);
    return int(bytes.size());
}

QByteArray NetworkPort::ReadWithin(int n, const PortTimeouts& timeouts)
{
    QByteArray result;
    if (n <= 0 || m_fd < 0)
        return result;
    ReadDeadline deadline(timeouts, n, Clock::now(), m_exchangeRead.End());
    for (;;) {
        if (!m_received.isEmpty()) {
            const qsizetype take = std::min<qsizetype>(n - result.size(), m_received.size());
            result += m_received.left(take);
            m_received.remove(0, take);
            deadline.ByteArrived();
            if (result.size() >= n)
                break;
        }
        const bool open = ReceiveAvailable();
        HandleEvents();
        if (!m_received.isEmpty())
            continue;
        // The connection is gone and everything it brought has been taken.
        if (!open)
            Failed(PortErrorCode::ReadFile, ECONNRESET);
        const int waitMs = deadline.RemainingMs();
        if (waitMs == 0)
            break;
        // Returns on every segment that comes in, so the read ends the
        // moment its last byte is here.
        WaitReadable(waitMs < 0 ? -1 : waitMs);
    }
    // A reply that did not come whole within the line's time-outs may still
    // be on its way through the server: its rest goes with the server's
    // purge before the next request. A look with time-outs of its own
    // (whether anything more is coming) that finds nothing is no fault.
    if (result.size() < n && timeouts == Settings().Timeouts)
        m_serverPurgeDue = true;
    return result;
}

int NetworkPort::BytesWaiting() const
{
    int inSocket = 0;
    if (m_fd >= 0)
        ::ioctl(m_fd, FIONREAD, &inSocket);
    return int(std::min<qint64>(qint64(m_received.size()) + inSocket, 0x7FFFFFFF));
}

void NetworkPort::OnReadable()
{
    if (m_fd < 0)
        return;
    bool open = true;
    try {
        open = ReceiveAvailable();
        HandleEvents();
    } catch (const PortError&) {
        return; // the port closes itself
    }
    if (!open) {
        // The server has closed the connection: stop watching an end that
        // stays readable, and close as an unplugged adapter does.
        m_notifier->setEnabled(false);
        PostLost();
    }
    if (!m_received.isEmpty())
        emit BytesReceived(int(m_received.size()));
}

void NetworkPort::Failed(PortErrorCode code, int error, const QString& detail)
{
    PostLost();
    // After the connection is made, a socket that fails is the connection
    // gone: the failure names the server and says how to get it back.
    if (code != PortErrorCode::Open)
        throw PortError::ForDevice(PortErrorCode::DeviceGone, error, Settings().Port);
    throw PortError(code, error, detail);
}

void NetworkPort::PostLost()
{
    if (m_fd < 0 || m_lost)
        return;
    m_lost = true;
    if (m_notifier)
        m_notifier->setEnabled(false);
    QMetaObject::invokeMethod(
        this,
        [this, opening = m_openings] {
            m_lost = false;
            // Closed and opened again meanwhile: that is another connection.
            if (m_fd < 0 || opening != m_openings)
                return;
            Close();
            emit ConnectionLost();
        },
        Qt::QueuedConnection);
}

void NetworkPort::Close()
{
    m_notifier.reset();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_received.clear();
    m_control.Reset();
    m_serverPurgeDue = false;
}
