// The reports of a fleet run: the JSON document, the HTML page (also in a
// real browser, with hostile texts) and the terminal table.
#include "fleet/fleet_report.h"
#include "support/built_in_texts.h"
#include "support/headless_browser.h"
#include "support/print_qstring.h"
#include "support/test_files.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {
// Every station carries this password so each report can be searched for it.
const QString Password = QStringLiteral("Pw-77x!");

// Only name, port, password and outcome are set; every other field keeps its default.
FleetStationResult Station(const QString& name, const QString& port, FleetOutcome outcome)
{
    FleetStationResult result;
    result.Station.Name = name;
    result.Station.Port = port;
    result.Station.Password = Password;
    result.Outcome = outcome;
    return result;
}

// std::nullopt for old or now marks a value absent on that side.
ImageChange ValueChange(int level, quint32 address, quint32 code, std::optional<QString> old, std::optional<QString> now)
{
    ImageChange change;
    change.Level = level;
    change.Address = address;
    change.Code = code;
    change.Old = std::move(old);
    change.New = std::move(now);
    // Text is built from the numbers so it can be matched in the reports.
    change.Text = QStringLiteral("Level %1, address %2, code %3").arg(level).arg(address).arg(code);
    return change;
}

// A field change has no level, address or code; it names a configuration field by its path.
ImageChange FieldChange(const QString& field, const QString& old, const QString& now)
{
    ImageChange change;
    change.Field = field;
    change.Old = old;
    change.New = now;
    change.Text = field + QStringLiteral(": ") + old + QStringLiteral(" / ") + now;
    return change;
}

// Three stations: one the same as before (with a change that must not be
// told, its outcome being unchanged), one changed (a value gone, a field of
// the configuration), one failed with a message of two lines.
FleetReport ThreeStations()
{
    FleetReport report;
    report.Command = QStringLiteral("backup");
    report.Started = QDateTime(QDate(2026, 12, 14), QTime(8, 10, 0), QTimeZone::utc());
    // Given in another zone and with milliseconds: told in UTC, to the second.
    report.Finished = QDateTime(QDate(2026, 12, 14), QTime(11, 12, 31, 250), QTimeZone(3 * 3600));

    FleetStationResult north = Station(QStringLiteral("North-1"), QStringLiteral("rfc2217://10.0.4.20:4001"),
                                       FleetOutcome::Unchanged);
    north.Image = QStringLiteral("/store/North-1/2026-12-14.conf");
    // This change belongs to an unchanged station, so no report may show it.
    north.Changes << ValueChange(0, 0, 12, QStringLiteral("000012"), QStringLiteral("000013"));
    north.Exchanges = 412;
    // 12.3456 becomes 12.346 in the JSON and 12.3 in the table.
    north.Seconds = 12.3456;

    FleetStationResult east = Station(QStringLiteral("East"), QStringLiteral("tcp://10.0.7.20:4001"), FleetOutcome::Changed);
    east.Image = QStringLiteral("/store/East/2026-12-14.conf");
    east.Changes << ValueChange(1, 2, 22, QStringLiteral("000150"), std::nullopt)
                 << FieldChange(QStringLiteral("Sides[3].Addr"), QStringLiteral("5"), QStringLiteral("-"));
    east.Exchanges = 400;
    east.Seconds = 2;

    FleetStationResult south = Station(QStringLiteral("South"), QStringLiteral("/dev/ttyUSB0"), FleetOutcome::Failed);
    south.Result = ExchangeResult::NoReply;
    // Quotes, a backslash, a control byte, a tab and a CRLF with a second line test escaping; the
    // table shows only the part before the CRLF.
    south.Message = QStringLiteral("Нет ответа \"A1\" \\ \x01\tend\r\nsecond line");
    south.Exchanges = 3;
    south.Seconds = 0.5;

    report.Stations << north << east << south;
    return report;
}

// The names of the members at one depth of an indented document, in order.
QStringList MemberNames(const QByteArray& json, int depth)
{
    // Members at depth d start a line with 4 × d spaces, so a deeper member has a space where the
    // quote should be and does not match; depth 3 gives a station's members and depth 5 a
    // change's.
    const QRegularExpression member(QStringLiteral("^%1\"(\\w+)\":").arg(QString(4 * depth, QLatin1Char(' '))),
                                    QRegularExpression::MultilineOption);
    QStringList names;
    for (auto it = member.globalMatch(QString::fromUtf8(json)); it.hasNext();)
        names << it.next().captured(1);
    return names;
}

class FleetReportTest : public BuiltInTextsTest
{
};
} // namespace

TEST(FleetReport, JsonHoldsEveryStationInOrder)
{
    const FleetReport report = ThreeStations();
    const QByteArray json = FleetReportJson(report);
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << qPrintable(error.errorString()) << json.constData();

    EXPECT_EQ(MemberNames(json, 1), (QStringList {"command", "started", "finished", "stations"}));
    // Only the first station's names are compared, since later stations repeat them.
    EXPECT_EQ(MemberNames(json, 3).mid(0, 9), (QStringList {"name", "port", "outcome", "result", "message", "image",
                                                            "changes", "exchanges", "seconds"}));
    EXPECT_EQ(MemberNames(json, 5).mid(0, 6), (QStringList {"level", "address", "code", "old", "new", "text"}));

    const QJsonObject top = document.object();
    EXPECT_EQ(top["command"], "backup");
    EXPECT_EQ(top["started"], "2026-12-14T08:10:00Z");
    EXPECT_EQ(top["finished"], "2026-12-14T08:12:31Z");
    const QJsonArray stations = top["stations"].toArray();
    ASSERT_EQ(stations.size(), 3);

    const QJsonObject north = stations[0].toObject();
    EXPECT_EQ(north["name"], "North-1");
    EXPECT_EQ(north["port"], "rfc2217://10.0.4.20:4001");
    EXPECT_EQ(north["outcome"], "unchanged");
    // A station that did not fail has result 0 and an empty message.
    EXPECT_EQ(north["result"], 0);
    EXPECT_EQ(north["message"], "");
    EXPECT_EQ(north["image"], "/store/North-1/2026-12-14.conf");
    // The unchanged station's changes array is empty although it holds one change.
    EXPECT_EQ(north["changes"], QJsonArray()) << "changes are told for a changed station only";
    EXPECT_EQ(north["exchanges"], 412);
    EXPECT_EQ(north["seconds"], 12.346);

    const QJsonObject east = stations[1].toObject();
    EXPECT_EQ(east["outcome"], "changed");
    const QJsonArray changes = east["changes"].toArray();
    ASSERT_EQ(changes.size(), 2);
    // A value change keeps its old value and gives null for the absent new one.
    EXPECT_EQ(changes[0].toObject(), (QJsonObject {{"level", 1},
                                                   {"address", 2},
                                                   {"code", 22},
                                                   {"old", "000150"},
                                                   {"new", QJsonValue::Null},
                                                   {"text", "Level 1, address 2, code 22"}}));
    // A configuration change has level "configuration", a null address and the field path as its
    // code.
    EXPECT_EQ(changes[1].toObject(), (QJsonObject {{"level", "configuration"},
                                                   {"address", QJsonValue::Null},
                                                   {"code", "Sides[3].Addr"},
                                                   {"old", "5"},
                                                   {"new", "-"},
                                                   {"text", "Sides[3].Addr: 5 / -"}}));

    const QJsonObject south = stations[2].toObject();
    EXPECT_EQ(south["outcome"], "failed");
    EXPECT_EQ(south["result"], 101);
    // Parsing back the exact text shows that the quotes, backslash and control characters were
    // escaped in the JSON.
    EXPECT_EQ(south["message"].toString(), report.Stations[2].Message) << "quotes, backslashes and controls escaped";
    // A station without an image gets null, not an empty string.
    EXPECT_EQ(south["image"], QJsonValue::Null);

    // Seconds to the millisecond without trailing zeros.
    const QString text = QString::fromUtf8(json);
    // Seconds are rounded to the millisecond and trailing zeros dropped: 12.3456 → 12.346, 2 → 2,
    // 0.5 → 0.5.
    for (const char* seconds : {"\"seconds\": 12.346\n", "\"seconds\": 2\n", "\"seconds\": 0.5\n"})
        EXPECT_TRUE(text.contains(QLatin1StringView(seconds))) << seconds;
}

TEST(FleetReport, JsonOfARunWithoutStationsOrEnd)
{
    FleetReport report;
    report.Command = QStringLiteral("check");
    report.Started = QDateTime(QDate(2026, 12, 14), QTime(8, 10, 0), QTimeZone::utc());
    // With no stations and no end time, finished is null and stations is an empty array, indented
    // four spaces and ending in a newline.
    EXPECT_EQ(FleetReportJson(report), QByteArray("{\n"
                                                   "    \"command\": \"check\",\n"
                                                   "    \"started\": \"2026-12-14T08:10:00Z\",\n"
                                                   "    \"finished\": null,\n"
                                                   "    \"stations\": []\n"
                                                   "}\n"));
}

TEST(FleetReport, TableAlignsItsColumns)
{
    // Columns are padded to their widest entry, numbers right-aligned, seconds given to one
    // decimal (2 → 2.0), and the message cut at its first line break, keeping the control byte and
    // tab.
    EXPECT_EQ(FleetReportTable(ThreeStations()),
              (QStringList {"Station  Outcome    Exchanges  Seconds  Message",
                            "North-1  unchanged        412     12.3",
                            "East     changed          400      2.0",
                            "South    failed             3      0.5  Нет ответа \"A1\" \\ \x01\tend"}));
}

TEST_F(FleetReportTest, PageListsFailuresFirstWithTheChangesNamed)
{
    const QString page = QString::fromUtf8(FleetReportHtml(ThreeStations()));
    EXPECT_TRUE(page.startsWith(QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n")));
    EXPECT_TRUE(page.contains(QStringLiteral("<h1>Fleet backup</h1>")));
    EXPECT_TRUE(page.contains(QStringLiteral("Started 2026-12-14T08:10:00Z, finished 2026-12-14T08:12:31Z.")));
    // The summary counts every outcome, including those with no stations.
    EXPECT_TRUE(page.contains(
        QStringLiteral("3 stations: 0 new, 1 unchanged, 1 changed, 0 restored, 1 failed")));

    const qsizetype south = page.indexOf(QStringLiteral("<td>South</td>"));
    const qsizetype north = page.indexOf(QStringLiteral("<td>North-1</td>"));
    const qsizetype east = page.indexOf(QStringLiteral("<td>East</td>"));
    ASSERT_GE(south, 0);
    EXPECT_LT(south, north);
    // Failed stations come first; the rest keep the report's order, North-1 before East.
    EXPECT_LT(north, east) << "after the failures, the report's order";

    // The changed station's changes below it, named from the catalogue; the
    // unchanged station's are not told.
    const QString changes = page.mid(east);
    // Level 1 shows as "side", code 22 gets its name from the catalogue, and the absent new value
    // shows as "absent" in italics.
    EXPECT_TRUE(changes.contains(QStringLiteral("<tr><td>side</td><td>2</td><td>22</td><td>Минимальная доза "
                                                "отпуска</td><td>000150</td><td><em>absent</em></td></tr>")));
    EXPECT_TRUE(changes.contains(QStringLiteral("<tr><td>configuration</td><td></td><td></td><td>Sides[3].Addr</td>"
                                                "<td>5</td><td>-</td></tr>")));
    // 000013 appears only in North-1's change, so its absence shows that the unchanged station's
    // changes were left out.
    EXPECT_FALSE(page.contains(QStringLiteral("000013")));
}

TEST(FleetReport, NoPasswordInAnyReport)
{
    const FleetReport report = ThreeStations();
    // The password is absent from all three reports.
    EXPECT_FALSE(FleetReportJson(report).contains(Password.toUtf8()));
    EXPECT_FALSE(FleetReportHtml(report).contains(Password.toUtf8()));
    EXPECT_FALSE(FleetReportTable(report).join(QLatin1Char('\n')).contains(Password));
}

// Texts from stations and controllers that look like markup stay text in a
// real browser: no script runs, no element is made of them.
TEST_F(FleetReportTest, ABrowserShowsHostileTextsAsText)
{
    FleetReport report = ThreeStations();
    // A bare &, an image with a script handler, a script element and markup that would close the
    // table each go into a different field.
    report.Stations[0].Station.Port = QStringLiteral("COM3&x");
    report.Stations[1].Changes[0].Old = QStringLiteral("<img src=x onerror=alert(1)>");
    report.Stations[2].Message = QStringLiteral("<script>document.title='owned'</script>");
    report.Stations[2].Image = QStringLiteral("</td></tr></table><img src=y>");
    const QByteArray html = FleetReportHtml(report);
    // A bare "&" a browser forgives; the page escapes it all the same.
    EXPECT_TRUE(html.contains("<td>COM3&amp;x</td>"));

    // Without a browser only the rest is skipped; the escaping check above has already run.
    if (!HaveHeadlessBrowser())
        GTEST_SKIP() << "no browser at " << qPrintable(HeadlessBrowser)
                     << " (Debian package chromium); the page is not shown in one";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString page = dir.filePath(QStringLiteral("report.html"));
    WriteAll(page, html);
    const QString dom = BrowserDom(page, dir.filePath(QStringLiteral("profile")));
    ASSERT_FALSE(dom.isEmpty());

    // The script would have replaced the title, so finding the report's own title shows that no
    // script ran.
    EXPECT_TRUE(dom.contains(QStringLiteral("<title>Fleet backup, 2026-12-14T08:10:00Z</title>"))) << "no script ran";
    EXPECT_FALSE(dom.contains(QStringLiteral("<script"), Qt::CaseInsensitive));
    EXPECT_FALSE(dom.contains(QStringLiteral("<img"), Qt::CaseInsensitive));
    // Each text appears escaped in the DOM, so the browser kept it as text.
    for (const QString& text : {QStringLiteral("&lt;script&gt;document.title='owned'&lt;/script&gt;"),
                                QStringLiteral("&lt;img src=x onerror=alert(1)&gt;"),
                                QStringLiteral("&lt;/td&gt;&lt;/tr&gt;&lt;/table&gt;&lt;img src=y&gt;"),
                                QStringLiteral("<td>COM3&amp;x</td>")})
        EXPECT_TRUE(dom.contains(text)) << qPrintable(text);

    // The failed station's row is the table's first.
    static const QRegularExpression rows(QStringLiteral("<tr class=\"(\\w+)\"><td>([^<]*)</td>"));
    QStringList order;
    for (auto it = rows.globalMatch(dom); it.hasNext();) {
        const QRegularExpressionMatch row = it.next();
        // Rows of class "changes" hold a station's changes and are skipped, leaving only station
        // names.
        if (row.captured(1) != QStringLiteral("changes"))
            order << row.captured(2);
    }
    // The failed station comes first, then the report's order.
    EXPECT_EQ(order, (QStringList {"South", "North-1", "East"}));
}
