#pragma once
// The exchange log: every request, reply and operation header, one line each.
#include <QByteArray>
#include <QString>

// Where log lines go: the terminal page, a file, standard output.
class ExchangeLogSink
{
public:
    virtual ~ExchangeLogSink() = default;
    virtual void AppendLine(const QString& line) = 0;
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

// The local time as "hh:nn:ss:zzz".
QString LogTimeStamp();
