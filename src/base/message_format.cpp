/*
 * Walks the text once and copies it, putting the next argument in place of each placeholder that
 * ends in a recognised letter. Extra placeholders get empty text.
 */
#include "base/message_format.h"

QString FormatMessage(const QString& text, const QStringList& args)
{
    QString result;
    result.reserve(text.size() + 16);
    qsizetype next = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('%') || i + 1 >= text.size()) {
            result += text[i];
            continue;
        }
        if (text[i + 1] == QLatin1Char('%')) {
            result += QLatin1Char('%');
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        // Example: "%5.2s" skips over "5.2" and takes an argument, while "%5f" ends on no accepted
        // letter and only its "%" is copied.
        while (j < text.size() && (text[j].isDigit() || QStringLiteral("-+ #.").contains(text[j])))
            ++j;
        if (j < text.size() && QStringLiteral("diusx").contains(text[j])) {
            result += args.value(next++);
            i = j;
        } else {
            result += text[i];
        }
    }
    return result;
}
