/*
 * Looks up a message by number in a fixed table, falling back first to the caller's default and
 * then to a generated key.
 */
#include "app/lang_table.h"

#include <QHash>

// Interim table of the messages the device link shows.
QString LangString(int number, const QString& defaultText)
{
    static const QHash<int, QString> texts = {
        {43, QStringLiteral("Произвольный запрос")},
        {96, QStringLiteral("ответ не ожидается")},
        {199, QStringLiteral("Код ошибки")},
        {200, QStringLiteral("Дополнительная информация")},
        {201, QStringLiteral("Название устройства")},
        {202, QStringLiteral("Расширенная версия ПО")},
        {203, QStringLiteral("Последовательность действий, которая привела к данной ситуации")},
    };
    // A missing entry and an empty one both fall through. Number 7 with no default gives "S007",
    // and 1234 gives "S1234", since the width of 3 only pads.
    const QString text = texts.value(number);
    if (!text.isEmpty())
        return text;
    if (!defaultText.isEmpty())
        return defaultText;
    return QStringLiteral("S%1").arg(number, 3, 10, QLatin1Char('0'));
}
