// The HTML page of a fleet run.
#include "fleet/fleet_report.h"

#include "image/image_html.h"
#include "params/param_catalogue.h"

#include <algorithm>
#include <array>

namespace {
// Station table columns: station, port, outcome, result, exchanges, seconds, message and image; a
// row of changes spans all of them.
constexpr int StationColumns = 8;

// The html is inserted as is; callers escape plain text, as Text does.
QString Cell(const QString& html, const char* cssClass = nullptr)
{
    const QString open = cssClass ? QStringLiteral("<td class=\"%1\">").arg(QLatin1StringView(cssClass))
                                  : QStringLiteral("<td>");
    return open + html + QStringLiteral("</td>");
}

QString Text(const QString& text)
{
    return Cell(HtmlEscape(text));
}

// Names are inserted unescaped; every caller passes fixed headings.
QString HeaderRow(const QStringList& names)
{
    QString row = QStringLiteral("<tr>");
    for (const QString& name : names)
        row += QStringLiteral("<th>") + name + QStringLiteral("</th>");
    return row + QStringLiteral("</tr>");
}

// Levels 0 to 2 are named; any other is shown as its number, e.g. 5 gives "5".
QString LevelName(int level)
{
    switch (level) {
    case 0: return QStringLiteral("controller");
    case 1: return QStringLiteral("side");
    case 2: return QStringLiteral("hose");
    default: break;
    }
    return QString::number(level);
}

QString ValueCell(const std::optional<QString>& value)
{
    // A missing value reads "absent" in italics, so it cannot be mistaken for an empty value,
    // which gives an empty cell.
    return value ? Text(*value) : Cell(QStringLiteral("<em>absent</em>"));
}

void AddChanges(QStringList& lines, const QList<ImageChange>& changes)
{
    // The changes form a nested table inside one cell spanning all the station columns.
    lines << QStringLiteral("<tr class=\"changes\"><td colspan=\"%1\">").arg(StationColumns)
          << QStringLiteral("<table>")
          << HeaderRow({QStringLiteral("Level"), QStringLiteral("Address"), QStringLiteral("Code"),
                        QStringLiteral("Parameter"), QStringLiteral("Old"), QStringLiteral("New")});
    for (const ImageChange& change : changes) {
        // A configuration field has no address or code: those cells stay empty and the field name
        // stands under "Parameter", while a value's name comes from the catalogue by its code.
        if (change.IsValue())
            lines << QStringLiteral("<tr>") + Text(LevelName(change.Level)) + Text(QString::number(change.Address))
                         + Text(QString::number(change.Code)) + Text(CatalogueName(change.Code))
                         + ValueCell(change.Old) + ValueCell(change.New) + QStringLiteral("</tr>");
        else
            lines << QStringLiteral("<tr>") + Text(QStringLiteral("configuration")) + Cell({}) + Cell({})
                         + Text(change.Field) + ValueCell(change.Old) + ValueCell(change.New) + QStringLiteral("</tr>");
    }
    lines << QStringLiteral("</table>") << QStringLiteral("</td></tr>");
}

void AddStation(QStringList& lines, const FleetStationResult& result)
{
    const QString outcome = FleetOutcomeName(result.Outcome);
    // The row's class is the outcome's name, which the stylesheet's row rules select on; the
    // message cell keeps its line breaks through the "message" class.
    lines << QStringLiteral("<tr class=\"%1\">").arg(outcome) + Text(result.Station.Name) + Text(result.Station.Port)
                 + Text(outcome) + Text(QString::number(ResultCode(result.Result)))
                 + Text(QString::number(result.Exchanges)) + Text(QString::number(result.Seconds, 'f', 1))
                 + Cell(HtmlEscape(result.Message), "message") + Text(result.Image) + QStringLiteral("</tr>");
    // Only a changed station with at least one change gets the nested table.
    if (result.Outcome == FleetOutcome::Changed && !result.Changes.isEmpty())
        AddChanges(lines, result.Changes);
}

QString Summary(const FleetReport& report)
{
    // Every outcome is listed in this fixed order with its count, zeros included, after the
    // station total, e.g. "3 stations: " followed by five "count name" parts.
    constexpr std::array outcomes {FleetOutcome::New, FleetOutcome::Unchanged, FleetOutcome::Changed,
                                   FleetOutcome::Restored, FleetOutcome::Failed};
    QStringList parts;
    for (const FleetOutcome outcome : outcomes) {
        const auto count = std::count_if(report.Stations.begin(), report.Stations.end(),
                                         [&](const FleetStationResult& r) { return r.Outcome == outcome; });
        parts << QStringLiteral("%1 %2").arg(count).arg(FleetOutcomeName(outcome));
    }
    return QStringLiteral("%1 stations: ").arg(report.Stations.size()) + parts.join(QStringLiteral(", "));
}

QString TimeOrUnknown(const QDateTime& time)
{
    // An unknown time is spelled out rather than left blank.
    return time.isValid() ? FleetTimeText(time) : QStringLiteral("unknown");
}
} // namespace

QByteArray FleetReportHtml(const FleetReport& report)
{
    // Escaped once, then used in both the title and the heading.
    const QString command = HtmlEscape(report.Command);
    QStringList lines {
        QStringLiteral("<!DOCTYPE html>"),
        QStringLiteral("<html lang=\"en\">"),
        QStringLiteral("<head>"),
        QStringLiteral("<meta charset=\"utf-8\">"),
        QStringLiteral("<title>Fleet %1, %2</title>").arg(command, HtmlEscape(TimeOrUnknown(report.Started))),
        QStringLiteral("<style>"),
        QStringLiteral("body { font-family: sans-serif; }"),
        QStringLiteral("table { border-collapse: collapse; }"),
        QStringLiteral("th, td { border: 1px solid #999; padding: 2px 6px; text-align: left; vertical-align: top; }"),
        QStringLiteral("th { background: #fc0; }"),
        QStringLiteral("tr.failed td { background: #fdd; }"),
        QStringLiteral("tr.changes > td { padding-left: 2em; }"),
        QStringLiteral("td.message { white-space: pre-line; }"),
        QStringLiteral("</style>"),
        QStringLiteral("</head>"),
        QStringLiteral("<body>"),
        QStringLiteral("<h1>Fleet %1</h1>").arg(command),
        QStringLiteral("<p>Started %1, finished %2.</p>")
            .arg(HtmlEscape(TimeOrUnknown(report.Started)), HtmlEscape(TimeOrUnknown(report.Finished))),
        QStringLiteral("<p class=\"summary\">%1</p>").arg(HtmlEscape(Summary(report))),
        QStringLiteral("<table class=\"stations\">"),
        QStringLiteral("<thead>")
            + HeaderRow({QStringLiteral("Station"), QStringLiteral("Port"), QStringLiteral("Outcome"),
                         QStringLiteral("Result"), QStringLiteral("Exchanges"), QStringLiteral("Seconds"),
                         QStringLiteral("Message"), QStringLiteral("Image")})
            + QStringLiteral("</thead>"),
        QStringLiteral("<tbody>"),
    };
    // The failures first: they are what the reader came for.
    for (const FleetStationResult& result : report.Stations)
        if (!result.Succeeded())
            AddStation(lines, result);
    // Two passes over the same list keep the report's order within the failed group and within the
    // rest.
    for (const FleetStationResult& result : report.Stations)
        if (result.Succeeded())
            AddStation(lines, result);
    lines << QStringLiteral("</tbody>") << QStringLiteral("</table>") << QStringLiteral("</body>")
          << QStringLiteral("</html>");
    // Lines joined by newlines, one more at the end, encoded as UTF-8.
    return (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}
