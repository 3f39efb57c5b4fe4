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

// The local time as "hh:nn:ss:zzz".
QString LogTimeStamp();
