#include "link/exchange.h"

#include "base/lang_table.h"
#include "link/port.h"

using namespace Qt::StringLiterals;

namespace {
const QByteArray FatalMarker("\xFF\x01\x02\x03\x04\x05\xFF", 7);
} // namespace

ExchangeEngine::ExchangeEngine(Port& port, QObject* parent)
    : QObject(parent)
    , m_port(&port)
{
    ConnectPort();
}

void ExchangeEngine::SetPort(Port& port)
{
    m_lineHeardWithoutEcho = false;
    disconnect(m_rxConnection);
    disconnect(m_lostConnection);
    m_port = &port;
    ConnectPort();
}

void ExchangeEngine::ConnectPort()
{
    if (!m_fatalShown)
        m_rxConnection = connect(m_port, &Port::BytesReceived, this, &ExchangeEngine::OnBytesReceived);
    m_lostConnection = connect(m_port, &Port::ConnectionLost, this, [this] {
        m_lineHeardWithoutEcho = false; // the next device may be wired otherwise
        emit PortLost();
    });
}

void ExchangeEngine::LogLine(const QString& text, bool separate)
{
    if (!m_sink)
        return;
    if (separate)
        m_sink->AppendLine(QString());
    m_sink->AppendLine(text);
}

void ExchangeEngine::LogFrame(QLatin1StringView arrow, const QByteArray& bytes, const QString& tail)
{
    // Formatted only when somebody reads the log: an exchange costs the line
    // time and nothing more.
    if (m_sink)
        LogLine(LogTimeStamp() + arrow + HexDump(bytes) + tail);
}

void ExchangeEngine::LogHeader(const QString& message)
{
    LogLine(QStringLiteral("----- ") + message + QStringLiteral(" -----"), true);
}

void ExchangeEngine::LogHeader(int number)
{
    if (m_sink)
        LogHeader(LangString(number));
}

ExchangeResult ExchangeEngine::Exchange(QByteArray& frame, bool waitReply)
{
    // Ends the exchange however it ends, a port error included.
    struct Scope
    {
        ExchangeEngine& Engine;
        ~Scope() { Engine.EndExchange(); }
    } scope {*this};
    m_busy = true;
    LogFrame(" >> "_L1, frame);
    m_port->SetLineEcho(EchoEnabled);
    m_port->Purge();
    const int written = frame.isEmpty() ? 0 : m_port->Write(frame);
    if (written == 0) {
        LogFrame(" << "_L1, {});
        frame.clear();
        return 101;
    }
    if (written != frame.size()) {
        LogFrame(" << "_L1, {});
        frame.clear();
        return 102;
    }
    if (EchoEnabled)
        m_port->Read(int(frame.size()));
    if (!waitReply) {
        LogFrame(" << "_L1, {}, LangString(96));
        return 0;
    }
    QByteArray reply = m_port->Read(1);
    if (reply.isEmpty()) {
        LogFrame(" << "_L1, {});
        frame.clear();
        return 101;
    }
    reply += m_port->Read(FrameLength - 1);
    QString replyLine = m_sink ? LogTimeStamp() + QStringLiteral(" << ") + HexDump(reply) : QString();
    LogLine(replyLine);
    if (!EchoEnabled && reply == frame) {
        if (!m_lineHeardWithoutEcho && TakeReplyBehindEcho(reply)) {
            replyLine = m_sink ? LogTimeStamp() + QStringLiteral(" << ") + HexDump(reply) : QString();
            LogLine(replyLine);
        }
    } else if (!EchoEnabled && reply.size() == FrameLength) {
        // A line that echoes brings the request back first, every time: this
        // one does not, and replies equal to their request are the
        // controller's own.
        m_lineHeardWithoutEcho = true;
    }
    frame = reply;
    if (reply.size() == 1) {
        LogFrame(" << "_L1, {});
        return 101;
    }
    if (reply.size() < FrameLength) {
        LogLine(replyLine);
        return 103;
    }
    return 0;
}

bool ExchangeEngine::TakeReplyBehindEcho(QByteArray& reply)
{
    // The controller itself may answer with the request's very bytes (a
    // write confirmed with its own values). The echo of a request is
    // followed by the controller's reply; that reply is not, so only a short
    // look is taken: the read interval time-out.
    PortTimeouts look = m_port->Settings().Timeouts;
    look.ReadTotalConstant = look.ReadInterval > 0 ? look.ReadInterval : PortTimeouts().ReadInterval;
    look.ReadTotalMultiplier = 0;
    QByteArray next = m_port->ReadWithin(1, look);
    if (next.isEmpty())
        return false;
    if (next[0] != Soh) {
        // Not a frame (a critical-error report right behind the reply):
        // the byte belongs to the receive path.
        m_rxBuffer += next;
        return false;
    }
    next += m_port->Read(FrameLength - 1);
    reply = next;
    RaiseLineEcho();
    return true;
}

void ExchangeEngine::RaiseLineEcho()
{
    if (m_lineEcho)
        return;
    m_lineEcho = true;
    if (m_lineEchoHandler)
        m_lineEchoHandler();
}

void ExchangeEngine::EndExchange()
{
    m_busy = false;
    // The port notifies of received bytes while the exchange reads them,
    // and the notification is ignored then. Bytes that came in behind the
    // reply (a critical-error report) would wait unseen for the next
    // notification, which may never come: they go through the receive path
    // once the exchange is over.
    if (m_fatalShown || m_receiveCheckPosted)
        return;
    m_receiveCheckPosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_receiveCheckPosted = false;
            OnBytesReceived(0);
        },
        Qt::QueuedConnection);
}

void ExchangeEngine::SetFatalReportHandler(std::function<void(const QString&)> handler)
{
    m_fatalHandler = std::move(handler);
}

void ExchangeEngine::OnBytesReceived(int count)
{
    if (m_busy || m_fatalShown)
        return;
    // Only what is waiting is read, so the notification never blocks.
    Q_UNUSED(count);
    const int waiting = m_port->BytesWaiting();
    if (waiting <= 0)
        return;
    m_rxBuffer += m_port->Read(waiting);
    for (;;) {
        if (!m_reportOpened) {
            const qsizetype opening = m_rxBuffer.indexOf(FatalMarker);
            if (opening < 0) {
                // Nothing but line noise so far: keep only what may be the
                // start of a marker, so the buffer cannot grow without end.
                m_rxBuffer = m_rxBuffer.right(FatalMarker.size() - 1);
                return;
            }
            m_rxBuffer.remove(0, opening + FatalMarker.size());
            m_reportOpened = true;
        }
        // The opening marker has been seen (maybe in an earlier
        // notification): the next marker closes the report.
        const qsizetype closing = m_rxBuffer.indexOf(FatalMarker);
        if (closing < 0)
            return;
        m_reportOpened = false;
        const QByteArray report = m_rxBuffer.left(closing);
        m_rxBuffer.remove(0, closing + FatalMarker.size());
        // Too short to hold an error code: a report may still follow.
        if (report.size() < 2)
            continue;
        m_fatalShown = true;
        disconnect(m_rxConnection);
        if (m_fatalHandler)
            m_fatalHandler(FatalReportText(report));
        return;
    }
}

QString ExchangeEngine::FatalReportText(const QByteArray& report)
{
    const unsigned code = static_cast<unsigned char>(report[0]) | (static_cast<unsigned char>(report[1]) << 8);
    const QString lineBreak = QStringLiteral("\r\n");
    return LangString(199) + QStringLiteral(": 0x")
           + QStringLiteral("%1").arg(code, 4, 16, QLatin1Char('0')).toUpper() + QLatin1Char(',') + lineBreak
           + LangString(200) + QStringLiteral(": ") + HexDump(report.mid(2)) + QLatin1Char(',') + lineBreak
           + lineBreak + LangString(201) + QLatin1Char(',') + lineBreak + LangString(202) + QLatin1Char(',')
           + lineBreak + LangString(203) + QLatin1Char('.');
}
