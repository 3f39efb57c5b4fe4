#include "link/exchange_log.h"

#include <QTime>

QString HexDump(const QByteArray& bytes)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    QString dump;
    dump.reserve(bytes.size() * 3 + 12);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        dump += QLatin1Char(Digits[b >> 4]);
        dump += QLatin1Char(Digits[b & 0x0F]);
        dump += QLatin1Char(' ');
        const qsizetype position = i + 1;
        if (position == 5 || position == 11 || position == 17 || position == 21)
            dump += QLatin1String("   ");
    }
    dump.chop(1);
    return dump;
}

QString LogTimeStamp()
{
    // "hh:mm:ss:zzz", put together by hand: a format string parsed anew for
    // every logged frame cost more than the frame's formatting itself.
    const QTime now = QTime::currentTime();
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
