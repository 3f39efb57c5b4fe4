#pragma once
// The text of a configuration template as a save writes it: "Common", then
// every key of sides 1..12 in order, for tests that change, leave out or cut
// parts of a whole file.
#include <QMap>
#include <QString>

// Sides without address and hoses, with some values changed ("3/Count" ->
// "two", "Common/AllowSideAddr" -> "0"), some keys left out (an empty
// change) and only the first sideCount sides (a file cut after them).
inline QString ConfigTemplateText(const QMap<QString, QString>& changes, int sideCount = 12)
{
    QString text;
    const auto line = [&](const QString& section, const QString& key, const QString& value) {
        const QString id = section + QLatin1Char('/') + key;
        if (!changes.contains(id))
            text += key + QLatin1Char('=') + value + QStringLiteral("\r\n");
        else if (!changes[id].isEmpty())
            text += key + QLatin1Char('=') + changes[id] + QStringLiteral("\r\n");
    };
    text += QStringLiteral("[Common]\r\n");
    line(QStringLiteral("Common"), QStringLiteral("AllowSideAddr"), QStringLiteral("1"));
    for (int side = 1; side <= sideCount; ++side) {
        const QString section = QString::number(side);
        text += QStringLiteral("[%1]\r\n").arg(side);
        line(section, QStringLiteral("Addr"), QStringLiteral("255"));
        line(section, QStringLiteral("Count"), QStringLiteral("0"));
        for (int slot = 1; slot <= 8; ++slot) {
            line(section, QStringLiteral("KR%1_Addr").arg(slot), QStringLiteral("255"));
            line(section, QStringLiteral("KR%1_Checked").arg(slot), QStringLiteral("0"));
            line(section, QStringLiteral("KR%1_Enabled").arg(slot), QStringLiteral("0"));
        }
    }
    return text;
}
