#pragma once
// The report of one fleet run, three ways: a JSON document for the
// company's own tools, an HTML page for the engineer and the office, and a
// table for the terminal. None of them holds a station's password.
#include "fleet/fleet_types.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

// The report as JSON, UTF-8, indented, its members in this order:
//
//     {"command", "started", "finished",
//      "stations": [{"name", "port", "outcome", "result", "message", "image",
//                    "changes": [{"level", "address", "code", "old", "new", "text"}],
//                    "exchanges", "seconds"}]}
//
// Times ISO 8601 UTC ("2026-12-14T08:10:00Z"), null when not known;
// "outcome" FleetOutcomeName; "result" the result's number; "image" the path
// or null. "changes" is empty unless the outcome is changed: a parameter
// value gives its level, address and code as numbers, old and new as text or
// null where an image lacks the value; a field of the configuration gives
// level "configuration", address null and its field name as the code.
// "seconds" has at most three decimals. Stations in the report's order.
QByteArray FleetReportJson(const FleetReport& report);

// The report as one HTML page (UTF-8): a heading with the command and the
// times, how many stations ended in each outcome, and one table of the
// stations, failed ones first, then in the report's order; the changes of a
// changed station listed under it with each parameter's name from the
// catalogue. Every text from a station, a file or a controller is escaped.
QByteArray FleetReportHtml(const FleetReport& report);

// The table for the terminal: a header line, then a line a station in the
// report's order, columns station, outcome, exchanges, seconds and the first
// line of the message, aligned.
QStringList FleetReportTable(const FleetReport& report);

// Rows as a terminal table: every column but the last as wide as its
// widest cell (the columns rightAligned to the right), two spaces apart; no
// line ends in spaces.
QStringList AlignedColumns(const QList<QStringList>& rows, const QList<int>& rightAligned = {});

// A report's time as ISO 8601 UTC ("2026-12-14T08:10:00Z"); empty when the
// time is not known.
QString FleetTimeText(const QDateTime& time);
