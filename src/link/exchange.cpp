#include "link/exchange.h"

#include "base/lang_table.h"
#include "link/port.h"

namespace {
const QByteArray FatalMarker("\xFF\x01\x02\x03\x04\x05\xFF", 7);

// Clears the busy flag however the exchange ends, a port error included.
class BusyScope
{
public:
    explicit BusyScope(bool& busy) : m_busy(busy) { m_busy = true; }
    ~BusyScope() { m_busy = false; }

private:
    bool& m_busy;
};
} // namespace

ExchangeEngine::ExchangeEngine(Port& port, QObject* parent)
    : QObject(parent)
    , m_port(&port)
{
    m_rxConnection = connect(m_port, &Port::BytesReceived, this, &ExchangeEngine::OnBytesReceived);
}

void ExchangeEngine::SetPort(Port& port)
{
    disconnect(m_rxConnection);
    m_port = &port;
    if (!m_fatalShown)
        m_rxConnection = connect(m_port, &Port::BytesReceived, this, &ExchangeEngine::OnBytesReceived);
}

void ExchangeEngine::LogLine(const QString& text, bool separate)
{
    if (!m_sink)
        return;
    if (separate)
        m_sink->AppendLine(QString());
    m_sink->AppendLine(text);
}

void ExchangeEngine::LogHeader(const QString& message)
{
    LogLine(QStringLiteral("----- ") + message + QStringLiteral(" -----"), true);
}

ExchangeResult ExchangeEngine::Exchange(QByteArray& frame, bool waitReply)
{
    BusyScope busy(m_busy);
    LogLine(LogTimeStamp() + QStringLiteral(" >> ") + HexDump(frame));
    m_port->Purge();
    const int written = frame.isEmpty() ? 0 : m_port->Write(frame);
    if (written == 0) {
        LogLine(LogTimeStamp() + QStringLiteral(" << "));
        frame.clear();
        return 101;
    }
    if (written != frame.size()) {
        LogLine(LogTimeStamp() + QStringLiteral(" << "));
        frame.clear();
        return 102;
    }
    if (EchoEnabled)
        m_port->Read(int(frame.size()));
    if (!waitReply) {
        LogLine(LogTimeStamp() + QStringLiteral(" << ") + LangString(96));
        return 0;
    }
    QByteArray reply = m_port->Read(1);
    if (reply.isEmpty()) {
        LogLine(LogTimeStamp() + QStringLiteral(" << "));
        frame.clear();
        return 101;
    }
    reply += m_port->Read(FrameLength - 1);
    const QString replyLine = LogTimeStamp() + QStringLiteral(" << ") + HexDump(reply);
    LogLine(replyLine);
    frame = reply;
    if (reply.size() == 1) {
        LogLine(LogTimeStamp() + QStringLiteral(" << "));
        return 101;
    }
    if (reply.size() < FrameLength) {
        LogLine(replyLine);
        return 103;
    }
    return 0;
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
    qsizetype marker = -1;
    if (!m_reportOpened) {
        marker = m_rxBuffer.indexOf(FatalMarker);
        if (marker < 0) {
            // Nothing but line noise so far: keep only what may be the start
            // of a marker, so the buffer cannot grow without end.
            m_rxBuffer = m_rxBuffer.right(FatalMarker.size() - 1);
            return;
        }
        m_rxBuffer.remove(0, marker + FatalMarker.size());
        m_reportOpened = true;
    }
    // The opening marker has been seen (maybe in an earlier notification):
    // the next marker closes the report.
    marker = m_rxBuffer.indexOf(FatalMarker);
    if (marker < 0)
        return;
    m_reportOpened = false;
    const QByteArray report = m_rxBuffer.left(marker);
    if (report.size() < 2) {
        m_rxBuffer.remove(0, marker + FatalMarker.size());
        return;
    }
    m_fatalShown = true;
    disconnect(m_rxConnection);
    if (m_fatalHandler)
        m_fatalHandler(FatalReportText(report));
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
