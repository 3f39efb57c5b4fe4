#pragma once
// Reading the sides-and-hoses configuration out of the controller and
// writing it back, phase by phase, and waiting for the controller to apply
// new settings (the wait itself is link/readiness.h).
#include "config/config_record.h"
#include "link/frame.h"
#include "link/readiness.h"

#include <QString>

#include <functional>

class DeviceCommands;
class ProgressReporter;

// What a configuration job works with besides the record itself.
struct ConfigJob
{
    DeviceCommands& Commands;
    ProgressReporter& Progress;
    // The configuration as last read from or written to the controller.
    Sides& LastKnownSides;
    // Skip every count, side address and hose slot equal to LastKnownSides.
    bool SkipUnchanged = false;
    WaitClock* Clock = &WaitClock::System();
    // A red status message (a read that finds no controller).
    std::function<void(const QString&)> ShowErrorStatus;
    // A value of LastKnownSides changed: the cell (column, row) of the grid.
    std::function<void(int column, int row)> CellChanged;
    // The readiness wait shows the progress display while it runs (true)
    // and gives it back afterwards (false).
    std::function<void(bool waiting)> WaitDisplay;
};

// Fills target and, always, LastKnownSides. 0, 107 when cancelled, or the
// failure that emptied both. Only the controller's own "no such parameter"
// means that it lacks side addresses, counts or further sides; any other
// failure (a garbled reply as much as silence) fails the read.
ExchangeResult ReadConfiguration(ConfigJob& job, ConfigRecord& target);

// How a configuration write ended.
struct ConfigWriteResult
{
    // Empty when everything was written; else the complete message to show.
    QString Error;
    // The failed exchange's result; 0 when the record was refused before
    // anything was sent (or nothing failed).
    ExchangeResult Result = 0;
    // False when everything was written but the controller did not report
    // ready before the wait ended (polled out or cancelled).
    bool ReadinessConfirmed = true;

    bool Written() const { return Error.isEmpty(); }
    // The message for the user: the error, or the unconfirmed readiness.
    QString Message() const;
};

// Writes source: counts (in ascending order), apply, side addresses, hoses,
// then waits for the controller. Nothing is sent for a record that cannot be
// laid out on a controller. A side the controller does not have takes a
// count of 0 as it is. When the controller refuses counts, its counts are
// read back, and the write stops before the hose phase unless they are the
// ones asked for: hoses are numbered by the controller's counts.
ConfigWriteResult WriteConfiguration(ConfigJob& job, const ConfigRecord& source);
