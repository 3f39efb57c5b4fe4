#include "link/exchange_log.h"

#include <QDateTime>
#include <QTime>

namespace {
// The dump, with the bytes from maskFrom up to maskTo, and the check
// character behind them when maskCheck, shown as "**".
QString Dump(const QByteArray& bytes, qsizetype maskFrom, qsizetype maskTo, bool maskCheck = false)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    QString dump;
    dump.reserve(bytes.size() * 3 + 12);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        const bool masked = (i >= maskFrom && i < maskTo) || (maskCheck && i == 22);
        dump += QLatin1Char(masked ? '*' : Digits[b >> 4]);
        dump += QLatin1Char(masked ? '*' : Digits[b & 0x0F]);
        dump += QLatin1Char(' ');
        const qsizetype position = i + 1;
        if (position == 5 || position == 11 || position == 17 || position == 21)
            dump += QLatin1String("   ");
    }
    dump.chop(1);
    return dump;
}
} // namespace

QString HexDump(const QByteArray& bytes)
{
    return Dump(bytes, 0, 0);
}

bool CarriesPassword(const QByteArray& frame)
{
    // Parameter 500 read (the password opening a write) or written (a new
    // password): field 2 holds the password.
    return frame.size() >= 17 && (frame[3] == 'A' || frame[3] == 'B') && frame.mid(5, 6) == "000500";
}

QString LogDump(const QByteArray& bytes)
{
    // The check character is the password's characters XORed with the
    // rest: it goes too.
    return CarriesPassword(bytes) ? Dump(bytes, 11, 17, true) : Dump(bytes, 0, 0);
}

namespace {
QString TimeStamp(const QTime& now)
{
    // "hh:mm:ss:zzz", put together by hand: a format string parsed anew for
    // every logged frame cost more than the frame's formatting itself.
    const int fields[] = {now.hour(), now.minute(), now.second()};
    QChar text[12];
    int at = 0;
    for (const int field : fields) {
        text[at++] = QLatin1Char(char('0' + field / 10));
        text[at++] = QLatin1Char(char('0' + field % 10));
        text[at++] = QLatin1Char(':');
    }
    const int ms = now.msec();
    text[at++] = QLatin1Char(char('0' + ms / 100));
    text[at++] = QLatin1Char(char('0' + ms / 10 % 10));
    text[at++] = QLatin1Char(char('0' + ms % 10));
    return QString(text, at);
}
} // namespace

QString LogTimeStamp()
{
    return TimeStamp(QTime::currentTime());
}

QString LogTimeStamp(qint64 msecsSinceEpoch)
{
    return TimeStamp(QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch).time());
}

qint64 LogClock()
{
    return QDateTime::currentMSecsSinceEpoch();
}

QString FrameLine(const LoggedFrame& frame)
{
    return LogTimeStamp(frame.At) + frame.Arrow + LogDump(frame.Bytes) + frame.Tail;
}
