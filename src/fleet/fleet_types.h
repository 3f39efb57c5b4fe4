#pragma once
// A fleet: the stations a service company looks after, each a controller
// behind a line of its own (mostly a serial device server on the station's
// network), and what one run of a fleet command found at each of them.
#include "image/image_compare.h"
#include "link/result.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One line of the stations file.
struct FleetStation
{
    // The station's name: its folder in the store, its row in the reports.
    QString Name;
    // rfc2217://HOST:PORT, tcp://HOST:PORT or a serial device.
    QString Port;
    // The write password (a restore's); empty: none given.
    QString Password;
    // The line rate and echo, when the file gives them; else the stored
    // settings' (or the command line's).
    std::optional<int> Baud;
    std::optional<bool> Echo;
    // The station's line in the stations file (1 = the header).
    int Line = 0;
};

// How a station's job ended: an image read for the first time, the same as
// the station's last one, different from it; written back to the controller
// (restore); or failed (refused, silent, lost, cancelled).
enum class FleetOutcome { New, Unchanged, Changed, Restored, Failed };

// "new", "unchanged", "changed", "restored", "failed": the outcome as the
// reports and the terminal table name it.
QString FleetOutcomeName(FleetOutcome outcome);

struct FleetStationResult
{
    FleetStation Station;
    FleetOutcome Outcome = FleetOutcome::Failed;
    // What ended a failed job (Cancelled for a station cut by Ctrl+C, or
    // never started by then); Ok otherwise.
    ExchangeResult Result = ExchangeResult::Ok;
    // The failure's message, or what else there is to say (values that did
    // not answer, the new line rate after a restore).
    QString Message;
    // The image file: the one stored (backup), the station's last one when
    // the image read equals it, the one written (restore); empty when none.
    QString Image;
    // What differs from the station's last image (Changed only).
    QList<ImageChange> Changes;
    int Exchanges = 0;
    double Seconds = 0;
    // Values of the image read that did not answer, stored as "-//-" (the
    // message lists them): a backup with holes.
    int Unanswered = 0;
    // The station was stopped by Ctrl+C before its job ended.
    bool Cut = false;

    bool Succeeded() const { return Outcome != FleetOutcome::Failed; }
};

// One run of a fleet command over its stations, in the stations file's order.
struct FleetReport
{
    // "backup", "check", "restore".
    QString Command;
    QDateTime Started;  // UTC
    QDateTime Finished; // UTC
    QList<FleetStationResult> Stations;
};
