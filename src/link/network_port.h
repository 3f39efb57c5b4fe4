#pragma once
// A serial line behind a device server on the network, behind the Port
// interface: "rfc2217://HOST:PORT" sets the server's line through the Telnet
// com port control option, "tcp://HOST:PORT" carries raw bytes over a line
// the server has set up itself. Reads and writes keep the serial port's
// time-out semantics, so the exchange engine's time-outs and retries apply
// unchanged. This side owns the socket and the time; what is said to the
// server over the com port option is ComPortControl's.
#include "link/com_port_control.h"
#include "link/network_address.h"
#include "link/port.h"
#include "link/port_error.h"
#include "link/read_deadline.h"
#include "link/socket_io.h"

#include <QSocketNotifier>

#include <chrono>
#include <memory>

class NetworkPort : public Port
{
    Q_OBJECT
public:
    // The longest wait for a connection to be made.
    static constexpr int ConnectTimeoutMs = 5000;
    // The longest wait for the server to answer a negotiation or confirm a
    // line setting.
    static constexpr int AnswerTimeoutMs = 2000;
    // Received bytes nobody has read that are kept (the newest); a serial
    // driver's buffer is smaller still.
    static constexpr qsizetype ReceiveKeptMax = 64 * 1024;
    // The most one look at the socket takes in before it returns.
    static constexpr qsizetype ReceiveTurnMax = 256 * 1024;

    explicit NetworkPort(QObject* parent = nullptr);
    ~NetworkPort() override;

    void Open() override;
    void Close() override;
    bool Connected() const override;
    // Discards what has arrived. The server's own buffers are purged too
    // on opening and after a read that timed out (a fault): doing it on
    // every request would cost a network round trip per exchange.
    void Purge() override;
    int Write(const QByteArray& bytes) override;
    QByteArray ReadWithin(int n, const PortTimeouts& timeouts) override;
    // The longest one exchange's reads wait together, from its purge on
    // (ExchangeReadLimitMs; the tests take a shorter one).
    void SetExchangeReadLimit(std::chrono::milliseconds limit) { m_exchangeRead.SetLimit(limit); }
    int BytesWaiting() const override;
    // A raw connection leaves the line to the server.
    bool AppliesLineSettings() const override;

protected:
    void ApplySettings() override;

private:
    using Clock = std::chrono::steady_clock;

    void Connect(const NetworkAddress& address);
    void Negotiate();
    // Reads what the socket holds without waiting, through the com port
    // control on an RFC 2217 connection; false when the server has closed the connection.
    bool ReceiveAvailable();
    // Waits until the socket is readable or the time has passed.
    void WaitReadable(int waitMs);
    void SendAll(const QByteArray& bytes, Clock::time_point deadline);
    // Sends what the com port control has to say back to the server.
    void HandleEvents();
    // Sends the com port commands and waits for the answers the control
    // awaits, at most AnswerTimeoutMs. Returns the commands left unanswered.
    QList<std::uint8_t> SendAndAwait(const QByteArray& commands);
    void PurgeServer();
    void OnReadable();

    // Throws the failure and closes the port once the operation is over:
    // a socket that fails is a connection that is gone.
    [[noreturn]] void Failed(PortErrorCode code, int error, const QString& detail = {});
    void PostLost();

    SocketHandle m_socket = NoSocket;
    NetworkMode m_mode = NetworkMode::RawTcp;
    std::unique_ptr<QSocketNotifier> m_notifier;
    ComPortControl m_control;
    QByteArray m_received;       // data bytes decoded and not yet read
    bool m_serverPurgeDue = false;
    // Opened: the connection is made (and negotiated). Before that, line
    // bytes are no reply to anything of ours.
    bool m_open = false;
    bool m_lost = false;
    int m_openings = 0;
    ExchangeReadBound m_exchangeRead;
};
