/*
 * Builds the JSON and terminal-table forms of a fleet report, plus the report's time text. The
 * JSON is assembled as text: Object and Array take values already rendered and the depth at which
 * the container itself stands, putting children at depth + 1, so a caller renders a nested value
 * for the depth it will sit at. FleetReportTable makes rows of plain cells and hands them to
 * AlignedColumns, which pads every column but the last and trims trailing spaces.
 */
#include "fleet/fleet_report.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {
// The JSON is written by hand, not through QJsonObject: that one sorts its
// members by name, and a reader of the report expects the command before
// the stations and a station's name first.
using Member = std::pair<QString, QString>; // name, the value as JSON

QString Indent(int depth)
{
    // Four spaces a level: depth 2 gives eight.
    return QString(4 * depth, QLatin1Char(' '));
}

QString Quoted(const QString& text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'"': out += QStringLiteral("\\\""); break;
        case u'\\': out += QStringLiteral("\\\\"); break;
        case u'\b': out += QStringLiteral("\\b"); break;
        case u'\f': out += QStringLiteral("\\f"); break;
        case u'\n': out += QStringLiteral("\\n"); break;
        case u'\r': out += QStringLiteral("\\r"); break;
        case u'\t': out += QStringLiteral("\\t"); break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out + QLatin1Char('"');
}

// Written unquoted, as JSON's null literal.
const QString Null = QStringLiteral("null");

QString QuotedOrNull(const std::optional<QString>& text)
{
    return text ? Quoted(*text) : Null;
}

// Members of an object standing at depth (its values written for depth + 1).
QString Object(const QList<Member>& members, int depth)
{
    // An empty object stays on one line with no indent.
    if (members.isEmpty())
        return QStringLiteral("{}");
    QString out = QStringLiteral("{\n");
    // Each member on its own line at depth + 1, a comma after all but the last: members a = 1 and
    // b = 2 at depth 0 give "{", "    \"a\": 1,", "    \"b\": 2", "}".
    for (qsizetype i = 0; i < members.size(); ++i)
        out += Indent(depth + 1) + Quoted(members[i].first) + QStringLiteral(": ") + members[i].second
               + (i + 1 < members.size() ? QStringLiteral(",\n") : QStringLiteral("\n"));
    return out + Indent(depth) + QLatin1Char('}');
}

QString Array(const QStringList& items, int depth)
{
    if (items.isEmpty())
        return QStringLiteral("[]");
    QString out = QStringLiteral("[\n");
    // Items may span several lines; each was rendered for depth + 1, so its closing brace lines up
    // with its opening one.
    for (qsizetype i = 0; i < items.size(); ++i)
        out += Indent(depth + 1) + items[i] + (i + 1 < items.size() ? QStringLiteral(",\n") : QStringLiteral("\n"));
    return out + Indent(depth) + QLatin1Char(']');
}

QString TimeJson(const QDateTime& time)
{
    // An unknown time becomes null, not an empty string.
    return time.isValid() ? Quoted(FleetTimeText(time)) : Null;
}

// Seconds to the millisecond, without trailing zeros ("12.5", "3").
QString SecondsJson(double seconds)
{
    // Non-finite and negative durations are written as 0.
    const double shown = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
    // Three decimals, then trailing zeros and a bare point stripped: 12.500 gives "12.5", 3.000
    // gives "3", 0.000 gives "0".
    QString text = QString::number(shown, 'f', 3);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

QString ChangeJson(const ImageChange& change, int depth)
{
    // A parameter value writes level, address and code as numbers; a configuration field writes
    // level "configuration", address null and its field name, quoted, as the code.
    const bool value = change.IsValue();
    return Object({{QStringLiteral("level"), value ? QString::number(change.Level) : Quoted(QStringLiteral("configuration"))},
                   {QStringLiteral("address"), value ? QString::number(change.Address) : Null},
                   {QStringLiteral("code"), value ? QString::number(change.Code) : Quoted(change.Field)},
                   {QStringLiteral("old"), QuotedOrNull(change.Old)},
                   {QStringLiteral("new"), QuotedOrNull(change.New)},
                   {QStringLiteral("text"), Quoted(change.Text)}},
                  depth);
}

QString StationJson(const FleetStationResult& result, int depth)
{
    QStringList changes;
    // Changes are written only for a changed station, so any other outcome gets "[]" even with a
    // list filled; each change sits at depth + 2, inside the array standing at depth + 1.
    if (result.Outcome == FleetOutcome::Changed)
        for (const ImageChange& change : result.Changes)
            changes << ChangeJson(change, depth + 2);
    return Object({{QStringLiteral("name"), Quoted(result.Station.Name)},
                   {QStringLiteral("port"), Quoted(result.Station.Port)},
                   {QStringLiteral("outcome"), Quoted(FleetOutcomeName(result.Outcome))},
                   {QStringLiteral("result"), QString::number(ResultCode(result.Result))},
                   {QStringLiteral("message"), Quoted(result.Message)},
                   {QStringLiteral("image"), result.Image.isEmpty() ? Null : Quoted(result.Image)},
                   {QStringLiteral("changes"), Array(changes, depth + 1)},
                   {QStringLiteral("exchanges"), QString::number(result.Exchanges)},
                   {QStringLiteral("seconds"), SecondsJson(result.Seconds)}},
                  depth);
}

QString FirstLine(const QString& text)
{
    // Everything before the first CR or LF, so "a\r\nb" gives "a"; text without a break comes back
    // whole.
    static const QRegularExpression lineBreak(QStringLiteral("[\r\n]"));
    return text.section(lineBreak, 0, 0);
}
} // namespace

QString FleetTimeText(const QDateTime& time)
{
    // Converted to UTC first, so the ISO text carries the "Z" suffix.
    return time.isValid() ? time.toUTC().toString(Qt::ISODate) : QString();
}

QByteArray FleetReportJson(const FleetReport& report)
{
    QStringList stations;
    // Depth 2: the root object stands at 0, the "stations" array at 1, its items at 2.
    for (const FleetStationResult& result : report.Stations)
        stations << StationJson(result, 2);
    const QString json = Object({{QStringLiteral("command"), Quoted(report.Command)},
                                 {QStringLiteral("started"), TimeJson(report.Started)},
                                 {QStringLiteral("finished"), TimeJson(report.Finished)},
                                 {QStringLiteral("stations"), Array(stations, 1)}},
                                0);
    // A closing newline after the root brace, the whole encoded as UTF-8.
    return (json + QLatin1Char('\n')).toUtf8();
}

QStringList FleetReportTable(const FleetReport& report)
{
    QList<QStringList> rows {{QStringLiteral("Station"), QStringLiteral("Outcome"), QStringLiteral("Exchanges"),
                              QStringLiteral("Seconds"), QStringLiteral("Message")}};
    // Seconds have one decimal (non-finite ones shown as 0.0) and the message only its first line,
    // so each station stays on a single terminal line.
    for (const FleetStationResult& result : report.Stations)
        rows << QStringList {result.Station.Name, FleetOutcomeName(result.Outcome), QString::number(result.Exchanges),
                             QString::number(std::isfinite(result.Seconds) ? result.Seconds : 0.0, 'f', 1),
                             FirstLine(result.Message)};
    // The counts stand right-aligned, as numbers do.
    return AlignedColumns(rows, {2, 3});
}

QStringList AlignedColumns(const QList<QStringList>& rows, const QList<int>& rightAligned)
{
    // Every column but the last as wide as its widest cell; the last as it
    // is, and no line ends in spaces.
    QList<qsizetype> widths;
    // The last cell of each row is left out, so a long message never widens anything; widths grows
    // as longer rows appear.
    for (const QStringList& row : rows)
        for (int c = 0; c + 1 < row.size(); ++c) {
            if (widths.size() <= c)
                widths << 0;
            // A column as wide as its widest cell: "Exchanges" (9) and "12" make that column 9
            // wide.
            widths[c] = std::max(widths[c], row[c].size());
        }
    QStringList lines;
    for (const QStringList& row : rows) {
        QStringList cells;
        for (int c = 0; c < row.size(); ++c) {
            if (c + 1 == row.size())
                cells << row[c];
            else
                cells << (rightAligned.contains(c) ? row[c].rightJustified(widths[c]) : row[c].leftJustified(widths[c]));
        }
        const QString line = cells.join(QStringLiteral("  "));
        qsizetype end = line.size();
        // A last cell that is empty, or a row whose padding ends it, would otherwise leave
        // trailing spaces; these are cut.
        while (end > 0 && line[end - 1] == QLatin1Char(' '))
            --end;
        lines << line.left(end);
    }
    return lines;
}
