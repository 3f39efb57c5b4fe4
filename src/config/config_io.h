#pragma once
// Reading the sides-and-hoses configuration out of the controller and
// writing it back, phase by phase, and waiting for the controller to apply
// new settings (the wait itself is link/readiness.h).
#include "config/config_record.h"
#include "link/job.h"

#include <QString>

#include <functional>

// What a configuration write had the controller acknowledge, by kind: a run
// cut short tells what it changed before it stopped.
struct ConfigWritten
{
    int Counts = 0;        // hose counts (28)
    int SideAddresses = 0; // side addresses (200+n)
    int Hoses = 0;         // hose addresses and on/off states (100+n)

    int Total() const { return Counts + SideAddresses + Hoses; }
};

// What a configuration job works with besides the record itself.
struct ConfigJob : JobContext
{
    // The configuration as last read from or written to the controller.
    Sides& LastKnownSides;
    // Skip every count, side address and hose slot equal to LastKnownSides.
    bool SkipUnchanged = false;
    // A red status message (a read that finds no controller).
    std::function<void(const QString&)> ShowErrorStatus {};
    // A value of LastKnownSides changed: the cell (column, row) of the grid.
    std::function<void(int column, int row)> CellChanged {};
    // A read has filled side (1..12) of its target whole: address, count and
    // hoses. A face may show it while the line works on.
    std::function<void(int side)> SideRead {};
    // Filled by WriteConfiguration as the controller acknowledges each write.
    ConfigWritten Written {};
};

// Fills target and, always, LastKnownSides. Ok, Cancelled, or the failure
// that emptied both (its message the command set's text of it). Done counts
// the sides read. Only the controller's own "no such parameter" means that
// it lacks side addresses, counts or further sides; any other failure (a
// garbled reply as much as silence) fails the read.
JobOutcome ReadConfiguration(ConfigJob& job, ConfigRecord& target);

// Writes source: counts (in ascending order), apply, side addresses, hoses,
// then waits for the controller. Nothing is sent for a record that cannot be
// laid out on a controller. A side the controller does not have takes a
// count of 0 as it is. When the controller refuses counts, its counts are
// read back, and the write stops before the hose phase unless they are the
// ones asked for: hoses are numbered by the controller's counts.
// The outcome: Ok with "Операция выполнена успешно"; DataRefused for a record
// refused before anything was sent; the failed exchange's result with the
// complete message; ReadinessUnconfirmed (Kind Warning) when everything was
// written but the controller did not report ready before the wait ended.
// Done and job.Written count the writes acknowledged, also of a run that
// failed halfway.
JobOutcome WriteConfiguration(ConfigJob& job, const ConfigRecord& source);
