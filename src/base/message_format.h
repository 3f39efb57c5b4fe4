#pragma once
// Messages with placeholders ("Сторона %d, ..."), filled safely: message
// texts come from language files, so a text's placeholders never decide how
// an argument is read. Each %d, %i, %u or %s (with any flags and width) takes
// the next argument as text, "%%" is a percent sign, anything else stays.
#include <QString>
#include <QStringList>

QString FormatMessage(const QString& text, const QStringList& args);

template <typename... Args>
QString FormatMessage(const QString& text, const Args&... args)
{
    QStringList list;
    ((list << QStringLiteral("%1").arg(args)), ...);
    return FormatMessage(text, list);
}
