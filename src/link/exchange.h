#pragma once
// The exchange engine: one request, one reply, every step logged. It also
// owns the receive path between exchanges, where the controller reports a
// critical error of its own.
#include "link/exchange_log.h"
#include "link/frame.h"

#include <QObject>

#include <chrono>
#include <functional>

class Port;
class PortError;

class ExchangeEngine : public QObject
{
    Q_OBJECT
public:
    explicit ExchangeEngine(Port& port, QObject* parent = nullptr);

    Port& LinkPort() const { return *m_port; }
    // The engine talks to another port object from now on.
    void SetPort(Port& port);

    // Writes the request in frame and, when a reply is awaited, leaves in
    // frame what came back. 0 success; 101 nothing written or no reply;
    // 102 written only in part; 103 reply shorter than a frame; 110 the port
    // failed (a purge, write or read refused by the system, the device
    // gone), its reason kept in PortFailure; 115 the controller reported a
    // critical error (found anywhere in what came during the exchange, or
    // before it: then nothing is sent, now or later). One attempt only; no
    // port failure leaves the engine as an exception.
    ExchangeResult Exchange(QByteArray& frame, bool waitReply);

    // The system's reason of the last port failure of an exchange (the
    // port's error text); empty until one happens.
    const QString& PortFailure() const { return m_portFailure; }

    // Adds one line to the log; separate puts an empty line before it.
    void LogLine(const QString& text, bool separate = false);
    // A time-stamped line of a frame (" >> " sent, " << " received) and
    // what follows it; nothing is formatted without a log.
    void LogFrame(QLatin1StringView arrow, const QByteArray& bytes, const QString& tail = {});
    // "----- message -----" after an empty line: the start of an operation.
    void LogHeader(const QString& message);
    // The same with language message `number`, looked up only when a log
    // is kept.
    void LogHeader(int number);

    void SetLogSink(ExchangeLogSink* sink) { m_sink = sink; }

    // The line echoes every transmitted byte (two-wire line): the engine reads
    // and drops that many bytes after each write.
    bool EchoEnabled = false;

    // A line that echoes while EchoEnabled is off hands back the request
    // first, and the controller confirms a write with the request's very
    // bytes too. A frame equal to its request is the echo when more is
    // already waiting behind it, or when it was complete before the request
    // and a reply could both have crossed the line at the port's rate: then
    // the frame behind it is the reply, and none is no reply (101). Only on
    // a line that has shown no line time (bytes faster than the rate allows)
    // does an early frame stand as the reply when nothing follows it within
    // the time a reply needs. An echo found raises "line echo detected"; it
    // stays raised, and the handler is called once, until
    // ResetLineEchoDetected.
    bool LineEchoDetected() const { return m_lineEcho; }
    void ResetLineEchoDetected()
    {
        m_lineEcho = false;
        m_untimedLine = false;
        m_replyStart = {};
    }
    // Called inside the exchange that detected the echo, on the thread that
    // runs it; it must not start another exchange.
    void SetLineEchoHandler(std::function<void()> handler) { m_lineEchoHandler = std::move(handler); }

    // Work of the caller's (the window's repaint and its Cancel) done while
    // the line carries an exchange: once the request has been handed to the
    // port, before the reply is read. Costs the exchange nothing while it
    // takes less than the line's own time. It must not start another
    // exchange; it returns whether it did anything.
    void SetWhileOnLine(std::function<bool()> work) { m_whileOnLine = std::move(work); }

    bool ExchangeBusy() const { return m_busy; }
    // The exchanges started on this engine so far (a fleet's report counts
    // each station's).
    int ExchangeCount() const { return m_exchanges; }
    bool FatalShown() const { return m_fatalShown; }
    const QByteArray& RxBuffer() const { return m_rxBuffer; }

    // Receives the text of a critical-error report, once per run: from the
    // receive path between exchanges, or right after the exchange during
    // which the report was found (behind a reply, or waiting before the
    // request).
    void SetFatalReportHandler(std::function<void(const QString&)> handler);

    // The text shown for a critical-error report (code least significant
    // byte first, then additional data).
    static QString FatalReportText(const QByteArray& report);

signals:
    // The port's device went away (an adapter unplugged); the port is closed.
    void PortLost();

private:
    using Clock = std::chrono::steady_clock;
    // Before any reply has shown the line's timing, this long beyond a
    // frame's line time is allowed for a reply to start behind an echo (the
    // controller's turnaround, an adapter's latency); afterwards the slack
    // beyond twice the longest start of a reply seen.
    static constexpr std::chrono::milliseconds FirstReplyAllowance {20};
    static constexpr std::chrono::milliseconds ReplyStartSlack {2};
    // A frame that came whole at once shows a line without line time only
    // where its line time is at least this: at higher rates a wake-up that
    // late happens on a busy machine.
    static constexpr std::chrono::milliseconds BurstProofTime {4};
    // Beyond a character's time, how long the line must stay quiet behind a
    // reply before a write goes out; waits longer than SleepAbove are slept
    // but for that much, the rest watched.
    static constexpr std::chrono::microseconds QuietSlack {50};
    static constexpr std::chrono::microseconds SleepAbove {300};
    // The most read behind a reply for the rest of a report begun in it.
    static constexpr int MaxReportTail = 4096;

    ExchangeResult ExchangeSteps(QByteArray& frame, bool waitReply);
    void OnBytesReceived(int count);
    void ConnectPort();
    void EndExchange();
    void RaiseLineEcho();
    // When the frames of one exchange came: the request's start, when the
    // engine began to read (later when work was done while the line
    // carried the request) and how much was waiting then, the first and
    // last byte of the frame read.
    struct LineWatch
    {
        Clock::time_point SendStart {};
        Clock::time_point ReadFrom {};
        int WaitingAtRead = 0;
        Clock::time_point FirstByteAt {};
        Clock::time_point End {};
    };
    // What a frame equal to its request is, by the line's timing.
    enum class EqualFrame { Reply, Echo, EchoIfFollowed };
    // Reads one frame (a first byte, then the rest) and notes its times.
    QByteArray ReadFrame(LineWatch& watch);
    EqualFrame JudgeEqualFrame(const LineWatch& watch) const;
    // A frame equal to the request was read: when it was the line's echo,
    // reply becomes what followed it (empty when nothing did) and true is
    // returned.
    bool ReplyBehindEqualFrame(QByteArray& reply, const LineWatch& watch);
    // A frame that follows an early frame equal to the request within the
    // time a reply needs on this line; empty when none does.
    QByteArray LookBehind(const LineWatch& watch);
    // Reads the rest of a critical-error report whose start came with the
    // reply, while its bytes keep coming.
    void TakeRestOfReport();
    // What the receive path holds ends with the start of a marker.
    bool MarkerBegun() const;
    // The line time of one character at the port's settings.
    std::chrono::nanoseconds CharTime() const;
    void LearnReplyStart(std::chrono::nanoseconds sinceSendStart);
    // The reply as read now, for the log; empty without one.
    LoggedFrame ReplyLine(const QByteArray& reply) const;
    void LogFrame(const LoggedFrame& frame);
    // The receive path: bytes waiting on the line, then the search for a
    // critical-error report in what has come; a report found is told by
    // DeliverReport once no exchange runs.
    void TakeWaitingIntoReceivePath();
    void ScanReceived(const QByteArray& bytes);
    void DeliverReport();
    // Keeps a port failure's text and tells it in the log.
    void NotePortFailure(const PortError& error);

    Port* m_port;
    ExchangeLogSink* m_sink = nullptr;
    bool m_busy = false;
    int m_exchanges = 0;
    bool m_fatalShown = false;
    QByteArray m_rxBuffer;
    bool m_reportOpened = false; // an opening marker was found, its report not yet closed
    bool m_reportTailDue = false; // ...and its rest is still to be read behind it
    std::function<void(const QString&)> m_fatalHandler;
    QMetaObject::Connection m_rxConnection;
    QMetaObject::Connection m_lostConnection;
    bool m_receiveCheckPosted = false;
    bool m_lineEcho = false;
    // A frame has come faster than the line's rate allows (the in-process
    // controller, a pseudo-terminal whose far end does not pace): timing
    // cannot tell an echo from a reply here.
    bool m_untimedLine = false;
    // When the last frame read was complete.
    Clock::time_point m_lastFrameEnd {};
    // The longest time from the start of a request to the first byte of
    // its reply on this port; zero until a reply has been seen.
    std::chrono::nanoseconds m_replyStart {};
    QString m_pendingReport; // found, not yet told
    QString m_portFailure;
    // The port's device was told gone in the log by a failed read or write,
    // so its loss that follows is not told again.
    bool m_goneLogged = false;
    std::function<void()> m_lineEchoHandler;
    std::function<bool()> m_whileOnLine;
};
