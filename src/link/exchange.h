#pragma once
// The exchange engine: one request, one reply, every step logged. It also
// owns the receive path between exchanges, where the controller reports a
// critical error of its own.
#include "link/exchange_log.h"
#include "link/frame.h"

#include <QObject>

#include <functional>

class Port;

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
    // 102 written only in part; 103 reply shorter than a frame. One attempt
    // only; a PortError of the port passes through.
    ExchangeResult Exchange(QByteArray& frame, bool waitReply);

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

    // A line that echoes while EchoEnabled is off hands back the request as
    // its reply. When a reply equals the request byte for byte, the engine
    // looks for a second frame within the read interval time-out; when one
    // comes, the line echoes: that frame is the reply, and the engine raises
    // "line echo detected". It stays raised, and the handler is called
    // once, until ResetLineEchoDetected.
    // Once a complete reply other than the request has come, the line is
    // known not to echo and no more looks are taken (the port object
    // changing or its device going away forgets it).
    bool LineEchoDetected() const { return m_lineEcho; }
    void ResetLineEchoDetected()
    {
        m_lineEcho = false;
        m_lineHeardWithoutEcho = false;
    }
    // Called inside the exchange that detected the echo, on the thread that
    // runs it; it must not start another exchange.
    void SetLineEchoHandler(std::function<void()> handler) { m_lineEchoHandler = std::move(handler); }

    bool ExchangeBusy() const { return m_busy; }
    bool FatalShown() const { return m_fatalShown; }
    const QByteArray& RxBuffer() const { return m_rxBuffer; }

    // Receives the text of a critical-error report, once per run.
    void SetFatalReportHandler(std::function<void(const QString&)> handler);

    // The text shown for a critical-error report (code least significant
    // byte first, then additional data).
    static QString FatalReportText(const QByteArray& report);

signals:
    // The port's device went away (an adapter unplugged); the port is closed.
    void PortLost();

private:
    void OnBytesReceived(int count);
    void ConnectPort();
    void EndExchange();
    void RaiseLineEcho();
    // Whether a reply equal to the request was the line's echo; if so,
    // reply becomes the frame that followed it.
    bool TakeReplyBehindEcho(QByteArray& reply);

    Port* m_port;
    ExchangeLogSink* m_sink = nullptr;
    bool m_busy = false;
    bool m_fatalShown = false;
    QByteArray m_rxBuffer;
    bool m_reportOpened = false; // an opening marker was found, its report not yet closed
    std::function<void(const QString&)> m_fatalHandler;
    QMetaObject::Connection m_rxConnection;
    QMetaObject::Connection m_lostConnection;
    bool m_receiveCheckPosted = false;
    bool m_lineEcho = false;
    bool m_lineHeardWithoutEcho = false;
    std::function<void()> m_lineEchoHandler;
};
