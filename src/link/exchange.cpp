#include "link/exchange.h"

#include "base/lang_table.h"
#include "base/own_messages.h"
#include "link/commands.h"
#include "link/port.h"
#include "link/port_error.h"

using namespace Qt::StringLiterals;

namespace {
const QByteArray FatalMarker("\xFF\x01\x02\x03\x04\x05\xFF", 7);

// The reply line of a request nothing answered says so, rather than
// leaving a bare arrow.
QString NoReplyText()
{
    return OwnMessage(791);
}
} // namespace

ExchangeEngine::ExchangeEngine(Port& port, QObject* parent)
    : QObject(parent)
    , m_port(&port)
{
    ConnectPort();
}

void ExchangeEngine::SetPort(Port& port)
{
    m_replyStart = {};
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
        m_replyStart = {}; // the next device may answer otherwise
        // A device gone between exchanges is told in the log here; one that
        // failed an exchange was told by it.
        if (!m_goneLogged && m_sink)
            LogLine(LogTimeStamp() + QStringLiteral(" !! ") + DeviceGoneMessage(m_port->Settings().Port));
        m_goneLogged = false;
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
    // Kept only when somebody reads the log, and put together by the sink:
    // an exchange costs the line time and nothing more.
    if (m_sink)
        m_sink->AppendFrame({LogClock(), arrow, bytes, tail});
}

void ExchangeEngine::LogFrame(const LoggedFrame& frame)
{
    if (m_sink)
        m_sink->AppendFrame(frame);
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
    ExchangeResult result = 0;
    try {
        result = ExchangeSteps(frame, waitReply);
    } catch (const PortError& error) {
        // The one place a port failure becomes a result: every job and page
        // above sees 110 and shows the system's reason kept here.
        NotePortFailure(error);
        frame.clear();
        result = Results::PortFailed;
    }
    // A critical-error report found on the line during the exchange is told
    // once the exchange is over: a running job stops at its next step.
    DeliverReport();
    return result;
}

ExchangeResult ExchangeEngine::ExchangeSteps(QByteArray& frame, bool waitReply)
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
    // What came in since the last exchange is looked at before the purge
    // drops it: a critical-error report sent between two exchanges of a job
    // (or behind the last reply) would otherwise never be seen.
    TakeWaitingIntoReceivePath();
    m_port->Purge();
    const Clock::time_point sendStart = Clock::now();
    const int written = frame.isEmpty() ? 0 : m_port->Write(frame);
    if (written == 0) {
        LogFrame(" << "_L1, {}, NoReplyText());
        frame.clear();
        return Results::NoReply;
    }
    if (written != frame.size()) {
        LogFrame(" << "_L1, {});
        frame.clear();
        return Results::WriteIncomplete;
    }
    // Until the engine reads, what arrives waits in the port; how long a
    // reply took is only known when the engine was already reading.
    Clock::time_point readFrom = sendStart;
    if (m_whileOnLine && waitReply && m_whileOnLine())
        readFrom = Clock::now();
    if (EchoEnabled)
        m_port->Read(int(frame.size()));
    if (!waitReply) {
        LogFrame(" << "_L1, {}, LangString(96));
        return 0;
    }
    QByteArray reply = m_port->Read(1);
    if (reply.isEmpty()) {
        LogFrame(" << "_L1, {}, NoReplyText());
        frame.clear();
        return Results::NoReply;
    }
    const Clock::time_point firstByteAt = Clock::now();
    reply += m_port->Read(FrameLength - 1);
    const Clock::time_point replyEnd = Clock::now();
    LoggedFrame replyLine = ReplyLine(reply);
    LogFrame(replyLine);
    if (!EchoEnabled && reply == frame && TakeReplyBehindEcho(reply, sendStart, readFrom, replyEnd)) {
        replyLine = ReplyLine(reply);
        LogFrame(replyLine);
    } else if (reply.size() == FrameLength && reply != frame && readFrom == sendStart) {
        LearnReplyStart(firstByteAt - sendStart);
    }
    // Bytes right behind the reply are no part of it (a critical-error
    // report): the receive path takes them now, before the next purge.
    TakeWaitingIntoReceivePath();
    frame = reply;
    if (reply.size() == 1) {
        LogFrame(" << "_L1, {}, NoReplyText());
        return Results::NoReply;
    }
    if (reply.size() < FrameLength) {
        LogFrame(replyLine);
        return Results::BadReply;
    }
    return 0;
}

LoggedFrame ExchangeEngine::ReplyLine(const QByteArray& reply) const
{
    return m_sink ? LoggedFrame {LogClock(), " << "_L1, reply, {}} : LoggedFrame {};
}

std::chrono::nanoseconds ExchangeEngine::CharTime() const
{
    // Start bit, data bits, parity bit, stop bits.
    const PortSettings& s = m_port->Settings();
    const int halfBits = 2 * (1 + s.DataBits + (s.Parity == Parity::None ? 0 : 1))
                         + (s.StopBits == StopBits::One ? 2 : s.StopBits == StopBits::OneAndHalf ? 3 : 4);
    const qint64 baud = s.BaudRate > 0 ? s.BaudRate : 9600;
    return std::chrono::nanoseconds(halfBits * 500'000'000LL / baud);
}

void ExchangeEngine::LearnReplyStart(std::chrono::nanoseconds sinceSendStart)
{
    // The longest this line has taken to bring the first byte of a reply,
    // at most the wait for a first byte.
    const PortTimeouts& t = m_port->Settings().Timeouts;
    const auto cap = std::chrono::milliseconds(std::max(1, t.ReadTotalConstant + t.ReadTotalMultiplier));
    m_replyStart = std::max(m_replyStart, std::clamp<std::chrono::nanoseconds>(sinceSendStart, {}, cap));
}

bool ExchangeEngine::TakeReplyBehindEcho(QByteArray& reply, Clock::time_point sendStart, Clock::time_point readFrom,
                                         Clock::time_point replyEnd)
{
    // The controller confirms a write with the request's very bytes, and a
    // line that echoes brings the request back before the reply: which one
    // this frame is, the line's timing tells. An echo is complete about when
    // the request's last byte has gone out; the controller's reply cannot be
    // complete before another frame's line time has passed.
    QByteArray next;
    if (m_port->BytesWaiting() > 0) {
        // More has come already: this frame was the echo.
        next = m_port->Read(1);
    } else {
        const std::chrono::nanoseconds charTime = CharTime();
        // Two characters of slack for rates that differ a little.
        const Clock::time_point earliestReply = sendStart + charTime * (2 * FrameLength - 2);
        // In time to be the reply: it is one. Read only once that time had
        // passed, it may have come long before: what follows tells.
        if (replyEnd >= earliestReply && readFrom < earliestReply)
            return false;
        // Too early to be a reply: an echo only if a reply follows within the
        // time one needs on this line; else a line without delay (a
        // pseudo-terminal) brought the reply itself. Until a reply has shown
        // how long this line takes, that is a frame's line time and an
        // adapter's latency; then twice the longest start of a reply seen.
        const Clock::time_point lookEnd = m_replyStart > std::chrono::nanoseconds::zero()
                                              ? sendStart + 2 * m_replyStart + ReplyStartSlack
                                              : replyEnd + charTime * FrameLength + FirstReplyAllowance;
        const auto lookMs = std::chrono::ceil<std::chrono::milliseconds>(lookEnd - Clock::now()).count();
        if (lookMs <= 0)
            return false;
        PortTimeouts look = m_port->Settings().Timeouts;
        look.ReadTotalConstant = int(lookMs);
        look.ReadTotalMultiplier = 0;
        next = m_port->ReadWithin(1, look);
        if (next.isEmpty())
            return false;
    }
    if (next[0] != Soh) {
        // Not a frame (a critical-error report right behind the reply):
        // the bytes belong to the receive path.
        ScanReceived(next);
        return false;
    }
    const Clock::time_point firstByteAt = Clock::now();
    next += m_port->Read(FrameLength - 1);
    if (next.size() == FrameLength && readFrom == sendStart)
        LearnReplyStart(firstByteAt - sendStart);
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
    if ((m_fatalShown && m_pendingReport.isEmpty()) || m_receiveCheckPosted)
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
    if (m_busy)
        return;
    // Only what is waiting is read, so the notification never blocks.
    Q_UNUSED(count);
    try {
        TakeWaitingIntoReceivePath();
    } catch (const PortError& error) {
        // A device gone between exchanges: the port tells it is lost, and
        // the next exchange finds it closed; the reason is kept all the same.
        NotePortFailure(error);
    }
    DeliverReport();
}

void ExchangeEngine::NotePortFailure(const PortError& error)
{
    m_portFailure = error.Text();
    if (error.Code() == PortErrorCode::DeviceGone)
        m_goneLogged = true;
    if (m_sink)
        LogLine(LogTimeStamp() + QStringLiteral(" !! ") + m_portFailure);
}

void ExchangeEngine::TakeWaitingIntoReceivePath()
{
    if (m_fatalShown)
        return;
    const int waiting = m_port->BytesWaiting();
    if (waiting > 0)
        ScanReceived(m_port->Read(waiting));
}

void ExchangeEngine::ScanReceived(const QByteArray& bytes)
{
    if (m_fatalShown)
        return;
    m_rxBuffer += bytes;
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
        m_pendingReport = FatalReportText(report);
        return;
    }
}

void ExchangeEngine::DeliverReport()
{
    if (m_pendingReport.isEmpty() || m_busy)
        return;
    const QString text = std::exchange(m_pendingReport, QString());
    if (m_fatalHandler)
        m_fatalHandler(text);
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
