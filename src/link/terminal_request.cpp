/*
 * Turns the hex text of a hand-made terminal request into bytes, gives the message number of a
 * parse error, recomputes the frame's last byte with CalcCheck, and rebuilds the spaced request
 * line from frame text pasted from anywhere.
 */
#include "link/terminal_request.h"

#include "link/frame.h"

RequestTextError ParseRequestHex(const QString& text, QByteArray& bytes)
{
    QString digits = text;
    digits.remove(QLatin1Char(' '));
    if (digits.size() % 2 != 0)
        return RequestTextError::OddLength;
    QByteArray parsed;
    parsed.reserve(digits.size() / 2);
    for (qsizetype i = 0; i < digits.size(); i += 2) {
        bool ok = false;
        const uint value = digits.mid(i, 2).toUInt(&ok, 16);
        // Both characters must also be letters or digits, so a pair holding any other character is
        // refused whatever toUInt makes of it.
        if (!ok || !digits[i].isLetterOrNumber() || !digits[i + 1].isLetterOrNumber())
            return RequestTextError::NotHex;
        parsed += char(value);
    }
    // bytes changes only when the whole text parsed.
    bytes = parsed;
    return RequestTextError::None;
}

int RequestTextErrorMessage(RequestTextError error)
{
    switch (error) {
    case RequestTextError::OddLength: return 41;
    case RequestTextError::NotHex: return 42;
    case RequestTextError::None: break;
    }
    return 0;
}

void SetRequestCheckByte(QByteArray& bytes)
{
    if (bytes.size() < 2)
        return;
    bytes.back() = CalcCheck(bytes.left(bytes.size() - 1));
}

QString RequestLineText(const QString& text)
{
    QString line = text.trimmed();
    if (line.contains(QLatin1Char('\r')) || line.contains(QLatin1Char('\n')))
        return {};
    // Drops everything up to a "<<" and then up to a ">>", so a log line's prefix before the frame
    // goes.
    for (const QLatin1String marker : {QLatin1String("<<"), QLatin1String(">>")}) {
        const qsizetype at = line.indexOf(marker);
        if (at >= 0)
            line.remove(0, at + marker.size());
    }
    QString digits;
    for (const QChar c : line.toUpper())
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F')))
            digits += c;
    if (digits.size() != 2 * FrameLength)
        return {};
    QString grouped;
    for (int i = 0; i < FrameLength; ++i) {
        // A second space before bytes 5, 11, 17 and 21 marks the group breaks: byte 4 "02", two
        // spaces, then byte 5.
        if (i == 5 || i == 11 || i == 17 || i == 21)
            grouped += QLatin1Char(' ');
        grouped += digits.mid(2 * i, 2);
        if (i + 1 < FrameLength)
            grouped += QLatin1Char(' ');
    }
    return grouped;
}
