#pragma once
// The exchange log: every request, reply and operation header, one line each.
#include <QByteArray>
#include <QLatin1StringView>
#include <QString>

// A request or reply as the log shows it, kept as it came until its line is
// wanted: when it was sent or read (milliseconds since the epoch), the
// arrow, the frame and what follows its bytes.
struct LoggedFrame
{
    qint64 At = 0;
    QLatin1StringView Arrow;
    QByteArray Bytes;
    QString Tail;
};

// The frame's line: its local time as LogTimeStamp gives it, the arrow, the
// bytes as LogDump shows them and the tail.
QString FrameLine(const LoggedFrame& frame);

// Where log lines go: the terminal page, a file, standard output.
class ExchangeLogSink
{
public:
    virtual ~ExchangeLogSink() = default;
    virtual void AppendLine(const QString& line) = 0;
    // A frame's line. A sink that shows its lines later keeps the frame and
    // puts its line together then: between two exchanges there is no time
    // to spare.
    virtual void AppendFrame(const LoggedFrame& frame) { AppendLine(FrameLine(frame)); }
};

// Every byte as two upper-case hexadecimal digits and a space, three more
// spaces after the 5th, 11th, 17th and 21st byte, the final space removed:
// a frame shows as its five groups.
QString HexDump(const QByteArray& bytes);

// Whether a frame carries the write password: field 2 of a read or write of
// parameter 500.
bool CarriesPassword(const QByteArray& frame);
// The dump as the exchange log shows it: HexDump, with the password of a
// frame that carries one shown as "** ** ** ** ** **" and its check
// character (which would give away the password's characters XORed) as
// "**", so no log, terminal page or saved log file ever holds it.
QString LogDump(const QByteArray& bytes);

// The local time as "hh:nn:ss:zzz": now, or of a moment in milliseconds
// since the epoch.
QString LogTimeStamp();
QString LogTimeStamp(qint64 msecsSinceEpoch);
// Now, in milliseconds since the epoch: the time a frame is logged with.
qint64 LogClock();
