#pragma once
// An exchange log that keeps its lines, with the time stamps cut off, so
// tests can compare whole lines.
#include "link/exchange_log.h"

#include <QRegularExpression>
#include <QStringList>

class RecordingLog : public ExchangeLogSink
{
public:
    void AppendLine(const QString& line) override
    {
        static const QRegularExpression stamp(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d "));
        QString rest = line;
        if (stamp.match(rest).hasMatch())
            rest.remove(0, 13);
        else
            rest.prepend(QStringLiteral("| ")); // a line without a time stamp
        Lines << rest;
    }
    QStringList Lines;
};
