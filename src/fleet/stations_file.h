#pragma once
// The stations file: the fleet as a service company keeps it, one station a
// line of a CSV file (UTF-8, an optional byte order mark, a header line).
//
//     name;port;password;baud;echo
//     # north depot
//     North-1;rfc2217://10.0.4.20:4001;123456;9600;no
//     "Station ""7""";tcp://10.0.7.20:4001;;;
//
// The header line decides the separator (the first "," or ";" it holds) and
// the columns, named in any case: "name" and "port" are required,
// "password", "baud" and "echo" (yes or no) optional. Lines that are blank,
// hold empty values alone (";;;", as a spreadsheet leaves an emptied row) or
// whose first character other than a space is "#" are skipped wherever they
// stand. A value may be double-quoted, a quote inside it doubled; values are
// trimmed, a quoted value keeps the spaces inside its quotes. Empty optional
// values mean "not given".
//
// A file that breaks a rule is refused whole, before anything is sent to any
// station: one problem, "FILE:LINE:COLUMN: what is wrong", the column being
// the value's place in its line (1 = the first), 0 when the whole line is
// meant.
#include "fleet/fleet_types.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

struct StationsFile
{
    // In the file's order; empty when the file is refused.
    QList<FleetStation> Stations;
    // The header names a password column (the file is then kept from other
    // users' eyes).
    bool HasPasswordColumn = false;
    // Why the file is refused; empty when it is sound.
    QString Problem;

    bool Ok() const { return Problem.isEmpty(); }
};

// The largest stations file read: far above any fleet, small enough that a
// wrong file named by mistake is refused at once.
inline constexpr qint64 MaxStationsFileSize = 1024 * 1024;

// The stations of a file's bytes; fileName starts each problem.
StationsFile ParseStationsFile(QByteArrayView bytes, const QString& fileName);

// Reads a regular file of at most MaxStationsFileSize bytes and parses it.
// A file with a password column that others than its owner may read is
// refused, with the command that mends it.
StationsFile ReadStationsFile(const QString& path);

// Why a station's name cannot be its folder in the store, on this system or
// on a disk a Windows computer shares; empty when it can.
QString StationNameProblem(const QString& name);
