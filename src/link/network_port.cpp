#include "link/network_port.h"

#include "link/read_deadline.h"
#include "link/socket_io.h"

#include <QStringList>

#include <algorithm>

namespace {
using Clock = std::chrono::steady_clock;
using Sockets::Failure;

int MsUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return int(std::clamp<qint64>(left, 0, 0x7FFFFFFF));
}

int ErrorOf(Failure failure)
{
    return Sockets::ErrorNumber(failure);
}

// A failure of the port with the system's error number (the port error
// gives its reason).
PortError SocketFailure(PortErrorCode code, int error, const QString& detail = {})
{
    return PortError(code, error, detail);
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
    return m_socket != NoSocket;
}

bool NetworkPort::AppliesLineSettings() const
{
    const std::optional<NetworkAddress> address = ParseNetworkAddress(Settings().Port);
    return !address || address->Mode == NetworkMode::Rfc2217;
}

void NetworkPort::Open()
{
    if (m_socket != NoSocket)
        return;
    QString wrong;
    const std::optional<NetworkAddress> address = ParseNetworkAddress(Settings().Port, &wrong);
    if (!address)
        throw SocketFailure(PortErrorCode::Open, ErrorOf(Failure::InvalidArgument), wrong);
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
    m_open = true;
    if (!ThreadServesEvents())
        return;
    m_notifier = std::make_unique<QSocketNotifier>(m_socket, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &NetworkPort::OnReadable);
}

void NetworkPort::Connect(const NetworkAddress& address)
{
    const QString where = address.Host + QLatin1Char(':') + QString::number(address.TcpPort);
    int startError = 0;
    if (!Sockets::Start(&startError))
        throw SocketFailure(PortErrorCode::Open, startError, where);
    addrinfo* found = nullptr;
    int systemError = 0;
    const int resolved = Sockets::Resolve(address.Host.toUtf8(), QByteArray::number(address.TcpPort), false, &found, &systemError);
    if (resolved != 0) {
        if (systemError != 0)
            throw SocketFailure(PortErrorCode::Open, systemError, where);
        // A name that does not resolve has no system error number: the
        // resolver's own reason tells it.
        throw PortError::Unresolved(address.Host, Sockets::ResolverErrorText(resolved));
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(ConnectTimeoutMs);
    int lastError = ErrorOf(Failure::TimedOut);
    for (const addrinfo* a = found; a && m_socket == NoSocket; a = Sockets::NextResolved(a)) {
        const SocketHandle s = Sockets::OpenStream(a, true);
        if (s == NoSocket) {
            lastError = Sockets::LastError();
            continue;
        }
        int error = Sockets::StartConnect(s, a);
        if (Sockets::ConnectPending(error)) {
            int ready = 0;
            do
                ready = Sockets::WaitConnected(s, MsUntil(deadline));
            while (ready < 0 && Sockets::Interrupted(Sockets::LastError()));
            error = ready > 0 ? Sockets::ConnectResult(s) : ErrorOf(Failure::TimedOut);
        }
        if (error != 0) {
            lastError = error;
            Sockets::Close(s);
            continue;
        }
        Sockets::SetConversationOptions(s);
        m_socket = s;
    }
    Sockets::FreeResolved(found);
    if (m_socket == NoSocket)
        throw SocketFailure(PortErrorCode::Open, lastError, where);
    m_control.Reset();
    m_received.clear();
}

void NetworkPort::Negotiate()
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(AnswerTimeoutMs);
    SendAll(m_control.Offer(), deadline);
    while (!m_control.OptionAccepted() && !m_control.OptionRefused()) {
        if (!ReceiveAvailable())
            Failed(PortErrorCode::Open, ErrorOf(Failure::ConnectionReset));
        HandleEvents();
        if (m_control.OptionAccepted() || m_control.OptionRefused())
            break;
        const int waitMs = MsUntil(deadline);
        if (waitMs == 0)
            break;
        WaitReadable(waitMs);
    }
    if (!m_control.OptionAccepted())
        throw SocketFailure(PortErrorCode::Open, ErrorOf(m_control.OptionRefused() ? Failure::NoProtocol : Failure::TimedOut),
                        QStringLiteral("the server offers no RFC 2217 com port control"));
}

void NetworkPort::HandleEvents()
{
    const QByteArray replies = m_control.Replies();
    if (!replies.isEmpty() && m_socket != NoSocket)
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
        const qint64 n = Sockets::ReceiveSome(m_socket, buffer, sizeof buffer);
        if (n > 0) {
            // The part of a reply taken in is acknowledged now: a server
            // that holds the rest back until then goes on at once.
            Sockets::AcknowledgePromptly(m_socket);
            if (m_mode == NetworkMode::Rfc2217)
                m_control.Feed(buffer, n, m_received);
            else
                m_received.append(buffer, n);
            // Until the port is open nothing has been asked: line bytes are
            // no reply to anything of ours. Later, what nobody reads is kept
            // as a serial driver keeps it, the newest of it.
            if (!m_open)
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
        const int error = Sockets::LastError();
        if (Sockets::Interrupted(error))
            continue;
        if (Sockets::WouldBlock(error))
            return true;
        Failed(PortErrorCode::ReadFile, error);
    }
}

void NetworkPort::WaitReadable(int waitMs)
{
    // Sending a request puts the system back to delaying acknowledgements
    // (it expects to carry one on the next request): what comes in during
    // this wait is acknowledged as it arrives instead.
    Sockets::AcknowledgePromptly(m_socket);
    const int ready = Sockets::WaitReady(m_socket, false, waitMs);
    if (ready < 0) {
        const int error = Sockets::LastError();
        if (!Sockets::Interrupted(error))
            Failed(PortErrorCode::ReadFile, error);
    }
    // A reset or a closed connection reads as readable: the next receive
    // tells which.
}

void NetworkPort::SendAll(const QByteArray& bytes, Clock::time_point deadline)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const qint64 n = Sockets::SendSome(m_socket, bytes.constData() + sent, bytes.size() - sent);
        if (n > 0) {
            sent += n;
            continue;
        }
        const int error = Sockets::LastError();
        if (n < 0 && !Sockets::WouldBlock(error) && !Sockets::Interrupted(error))
            Failed(PortErrorCode::WriteFile, error);
        const int waitMs = MsUntil(deadline);
        // A server that takes no data for that long is as good as gone:
        // half a request (or half a doubled IAC) cannot be taken back.
        if (waitMs == 0)
            Failed(PortErrorCode::WriteFile, ErrorOf(Failure::TimedOut));
        Sockets::WaitReady(m_socket, true, waitMs);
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
            Failed(PortErrorCode::ReadFile, ErrorOf(Failure::ConnectionReset));
        const int waitMs = MsUntil(deadline);
        if (waitMs == 0)
            break;
        WaitReadable(waitMs);
    }
    return m_control.WaitOver();
}

void NetworkPort::ApplySettings()
{
    if (m_socket == NoSocket || m_mode != NetworkMode::Rfc2217)
        return;
    const PortSettings& s = Settings();
    if (s.BaudRate <= 0)
        throw SocketFailure(PortErrorCode::SetCommState, ErrorOf(Failure::InvalidArgument), ComPortControl::SettingName(Telnet::SetBaudRate, s));
    const QList<std::uint8_t> missing = SendAndAwait(m_control.LineCommands(s));
    if (!missing.isEmpty())
        throw SocketFailure(PortErrorCode::SetCommState, ErrorOf(Failure::TimedOut),
                        ComPortControl::SettingNames(missing, s).join(QStringLiteral(", ")));
    const QStringList refused = m_control.RefusedSettings(s);
    if (!refused.isEmpty())
        throw SocketFailure(PortErrorCode::SetCommState, ErrorOf(Failure::InvalidArgument), refused.join(QStringLiteral(", ")));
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
    if (m_socket == NoSocket)
        return;
    // Every exchange begins here: its reads are bounded from now on.
    m_exchangeRead.ExchangeBegins();
    if (!ReceiveAvailable() && m_received.isEmpty())
        Failed(PortErrorCode::PurgeComm, ErrorOf(Failure::ConnectionReset));
    HandleEvents();
    m_received.clear();
    if (m_serverPurgeDue && m_mode == NetworkMode::Rfc2217)
        PurgeServer();
}

int NetworkPort::Write(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return 0;
    if (m_socket == NoSocket)
        throw SocketFailure(PortErrorCode::WriteFile, ErrorOf(Failure::BadHandle));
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
    if (n <= 0 || m_socket == NoSocket)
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
            Failed(PortErrorCode::ReadFile, ErrorOf(Failure::ConnectionReset));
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
    const int inSocket = m_socket != NoSocket ? Sockets::BytesWaiting(m_socket) : 0;
    return int(std::min<qint64>(qint64(m_received.size()) + inSocket, 0x7FFFFFFF));
}

void NetworkPort::OnReadable()
{
    if (m_socket == NoSocket)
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
    throw SocketFailure(code, error, detail);
}

void NetworkPort::PostLost()
{
    if (m_socket == NoSocket || m_lost)
        return;
    m_lost = true;
    if (m_notifier)
        m_notifier->setEnabled(false);
    QMetaObject::invokeMethod(
        this,
        [this, opening = m_openings] {
            m_lost = false;
            // Closed and opened again meanwhile: that is another connection.
            if (m_socket == NoSocket || opening != m_openings)
                return;
            Close();
            emit ConnectionLost();
        },
        Qt::QueuedConnection);
}

void NetworkPort::Close()
{
    m_notifier.reset();
    m_open = false;
    if (m_socket != NoSocket)
        Sockets::Close(m_socket);
    m_socket = NoSocket;
    m_received.clear();
    m_control.Reset();
    m_serverPurgeDue = false;
}
