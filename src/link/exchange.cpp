#include "link/exchange.h"

#include "base/lang_table.h"
#include "base/own_messages.h"
#include "link/commands.h"
#include "link/port.h"
#include "link/port_error.h"

#include <thread>

using namespace Qt::StringLiterals;

namespace {
const QByteArray FatalMarker("\xFF\x01\x02\x03\x04\x05\xFF", 7);

// A request that writes to the controller (command "B").
bool IsWrite(const QByteArray& frame)
{
    return frame.size() > 3 && frame[3] == 'B';
}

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
    m_untimedLine = false;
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
        m_untimedLine = false;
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
    ExchangeResult result = Results::Ok;
    ++m_exchanges;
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
    m_port->SetLineEcho(EchoEnabled);
    // A report right behind the last reply has its first byte in within a
    // character of the reply's last: a write, which changes the controller,
    // waits until the line has been quiet that long, so that it never goes
    // out behind a report. The wait is a character's time (87 us at 115200),
    // so its end is watched, not slept to: a sleep overshoots it.
    if (IsWrite(frame)) {
        const Clock::time_point quietBy = m_lastFrameEnd + CharTime() + QuietSlack;
        if (Clock::now() + SleepAbove < quietBy)
            std::this_thread::sleep_until(quietBy - SleepAbove);
        while (Clock::now() < quietBy) {
        }
    }
    // What came in since the last exchange is looked at right before the
    // purge drops it: a critical-error report sent between two exchanges of
    // a job (or behind the last reply) would otherwise never be seen.
    TakeWaitingIntoReceivePath();
    TakeRestOfReport();
    // A controller that reported a critical error is sent nothing more.
    if (m_fatalShown) {
        frame.clear();
        return Results::DeviceReport;
    }
    m_port->Purge();
    LogFrame(" >> "_L1, frame);
    LineWatch watch;
    watch.SendStart = watch.ReadFrom = Clock::now();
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
    // Until the engine reads, what arrives waits in the port; when it came
    // is only known for what arrives while the engine reads.
    if (m_whileOnLine && waitReply && m_whileOnLine()) {
        watch.ReadFrom = Clock::now();
        watch.WaitingAtRead = m_port->BytesWaiting();
    }
    if (EchoEnabled)
        ScanReceived(m_port->Read(int(frame.size())));
    if (!waitReply) {
        LogFrame(" << "_L1, {}, LangString(96));
        return m_fatalShown ? Results::DeviceReport : Results::Ok;
    }
    QByteArray reply = ReadFrame(watch);
    LoggedFrame replyLine = ReplyLine(reply);
    if (!reply.isEmpty()) {
        LogFrame(replyLine);
        if (!EchoEnabled && reply == frame) {
            if (ReplyBehindEqualFrame(reply, watch) && !reply.isEmpty()) {
                replyLine = ReplyLine(reply);
                LogFrame(replyLine);
            }
        } else if (reply.size() == FrameLength && watch.ReadFrom == watch.SendStart) {
            LearnReplyStart(watch.FirstByteAt - watch.SendStart);
        }
    }
    if (reply.isEmpty()) {
        LogFrame(" << "_L1, {}, NoReplyText());
        frame.clear();
        return m_fatalShown ? Results::DeviceReport : Results::NoReply;
    }
    // Bytes right behind the reply are no part of it (a critical-error
    // report): the receive path takes them now, before the next purge.
    TakeWaitingIntoReceivePath();
    TakeRestOfReport();
    frame = reply;
    if (m_fatalShown)
        return Results::DeviceReport;
    if (reply.size() == 1) {
        LogFrame(" << "_L1, {}, NoReplyText());
        return Results::NoReply;
    }
    if (reply.size() < FrameLength) {
        LogFrame(replyLine);
        return Results::BadReply;
    }
    return Results::Ok;
}

QByteArray ExchangeEngine::ReadFrame(LineWatch& watch)
{
    const int waitingBefore = m_port->BytesWaiting();
    QByteArray reply = m_port->Read(1);
    if (reply.isEmpty())
        return reply;
    watch.FirstByteAt = Clock::now();
    const int behindFirst = m_port->BytesWaiting();
    reply += m_port->Read(FrameLength - 1);
    watch.End = m_lastFrameEnd = Clock::now();
    // A report may stand anywhere in what comes: in place of the reply, in
    // front of it, right behind it. Every byte read is searched, in order.
    ScanReceived(reply);
    if (reply.size() == FrameLength) {
        // A line that shows no line time (the in-process controller, a
        // pseudo-terminal whose far end does not pace its bytes): a frame
        // complete sooner than its own line time after the request started,
        // or, from a far end that may do so, one whose bytes were all there
        // the moment its first byte came while the engine was waiting for
        // it, at a rate slow enough that a late wake-up cannot pass for that.
        const std::chrono::nanoseconds frameTime = CharTime() * (FrameLength - 2);
        if (watch.End < watch.SendStart + frameTime
            || (m_port->MayLackLineTime() && waitingBefore == 0 && behindFirst >= FrameLength - 1
                && frameTime >= BurstProofTime))
            m_untimedLine = true;
    }
    return reply;
}

bool ExchangeEngine::ReplyBehindEqualFrame(QByteArray& reply, const LineWatch& watch)
{
    switch (JudgeEqualFrame(watch)) {
    case EqualFrame::Reply:
        return false;
    case EqualFrame::EchoIfFollowed:
        if (QByteArray next = LookBehind(watch); !next.isEmpty()) {
            RaiseLineEcho();
            reply = next;
            return true;
        }
        return false;
    case EqualFrame::Echo:
        break;
    }
    // Complete before the controller could have answered on this line: the
    // echo, whatever follows. The reply is awaited as behind a suppressed
    // echo; none is no reply.
    RaiseLineEcho();
    LineWatch behind;
    behind.SendStart = behind.ReadFrom = watch.SendStart;
    reply = ReadFrame(behind);
    if (reply.size() == FrameLength && reply[0] == Soh)
        LearnReplyStart(behind.FirstByteAt - behind.SendStart);
    return true;
}

ExchangeEngine::EqualFrame ExchangeEngine::JudgeEqualFrame(const LineWatch& watch) const
{
    // The controller confirms a write with the request's very bytes, and a
    // line that echoes brings the request back before the reply: which one
    // this frame is, the line's timing tells. An echo is complete about when
    // the request's last byte has gone out; the controller's reply cannot
    // start before the request is through, nor be complete before another
    // frame's line time has passed. A time read late is an upper bound: the
    // bytes came no later than the engine saw them.
    if (m_port->BytesWaiting() > 0)
        return EqualFrame::EchoIfFollowed; // more has come already
    const std::chrono::nanoseconds charTime = CharTime();
    // Two characters of slack for rates that differ a little.
    const Clock::time_point earliestReplyStart = watch.SendStart + charTime * (FrameLength - 1);
    const Clock::time_point earliestReply = watch.SendStart + charTime * (2 * FrameLength - 2);
    const bool lateRead = watch.ReadFrom != watch.SendStart;
    const bool startUnseen = lateRead && watch.WaitingAtRead > 0;
    const bool endUnseen = lateRead && watch.WaitingAtRead >= FrameLength;
    const Clock::time_point firstByteBy = startUnseen ? watch.ReadFrom : watch.FirstByteAt;
    const Clock::time_point endBy = endUnseen ? watch.ReadFrom : watch.End;
    const bool tooEarly = firstByteBy < earliestReplyStart || endBy < earliestReply;
    // On a line that shows its line time, a frame too early for a reply is
    // the echo even when nothing follows it: the controller stayed silent.
    if (tooEarly && !m_untimedLine && m_port->AppliesLineSettings())
        return EqualFrame::Echo;
    // Seen complete when a reply can be: it is the reply.
    if (!tooEarly && !endUnseen)
        return EqualFrame::Reply;
    // Too early on a line without line time (or one whose rate is the
    // device server's), or read too late to tell: an echo only if a frame
    // follows within the time a reply needs.
    return EqualFrame::EchoIfFollowed;
}

QByteArray ExchangeEngine::LookBehind(const LineWatch& watch)
{
    QByteArray next;
    if (m_port->BytesWaiting() > 0) {
        next = m_port->Read(1);
    } else {
        // Until a reply has shown how long this line takes, that is a
        // frame's line time and an adapter's latency; then twice the
        // longest start of a reply seen.
        const Clock::time_point lookEnd = m_replyStart > std::chrono::nanoseconds::zero()
                                              ? watch.SendStart + 2 * m_replyStart + ReplyStartSlack
                                              : watch.End + CharTime() * FrameLength + FirstReplyAllowance;
        const auto lookMs = std::chrono::ceil<std::chrono::milliseconds>(lookEnd - Clock::now()).count();
        if (lookMs <= 0)
            return {};
        PortTimeouts look = m_port->Settings().Timeouts;
        look.ReadTotalConstant = int(lookMs);
        look.ReadTotalMultiplier = 0;
        next = m_port->ReadWithin(1, look);
        if (next.isEmpty())
            return {};
    }
    if (next[0] != Soh) {
        // Not a frame (a critical-error report right behind the reply):
        // the bytes belong to the receive path.
        ScanReceived(next);
        return {};
    }
    const Clock::time_point firstByteAt = Clock::now();
    next += m_port->Read(FrameLength - 1);
    m_lastFrameEnd = Clock::now();
    ScanReceived(next);
    if (next.size() == FrameLength && watch.ReadFrom == watch.SendStart)
        LearnReplyStart(firstByteAt - watch.SendStart);
    return next;
}

void ExchangeEngine::TakeRestOfReport()
{
    // A report whose opening marker has just come (or begun to come) is
    // read to its end while its bytes keep coming, so that the next purge
    // cannot cut it. Once the
    // line falls quiet the rest is left to the receive path: an opening
    // marker in line noise costs one short wait, not one per exchange.
    if (!m_reportTailDue && !MarkerBegun())
        return;
    m_reportTailDue = false;
    PortTimeouts tail = m_port->Settings().Timeouts;
    const auto charMs = std::chrono::ceil<std::chrono::milliseconds>(CharTime()).count();
    tail.ReadTotalConstant = int(std::max<qint64>(4 * charMs, 2));
    tail.ReadTotalMultiplier = int(std::max<qint64>(charMs, 1));
    tail.ReadInterval = int(std::max<qint64>(2 * charMs, 2));
    int taken = 0;
    while ((m_reportOpened || MarkerBegun()) && !m_fatalShown && taken < MaxReportTail) {
        const QByteArray more = m_port->ReadWithin(64, tail);
        if (more.isEmpty())
            return;
        taken += int(more.size());
        ScanReceived(more);
    }
}

bool ExchangeEngine::MarkerBegun() const
{
    // The last bytes come are the start of a marker; a frame's bytes never
    // are (they stay below 0x80).
    for (qsizetype k = FatalMarker.size() - 1; k > 0; --k)
        if (m_rxBuffer.endsWith(FatalMarker.left(k)))
            return true;
    return false;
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
            m_reportTailDue = true;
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
