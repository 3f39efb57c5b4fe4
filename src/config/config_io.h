#pragma once
// Reading the sides-and-hoses configuration out of the controller and
// writing it back, phase by phase, and waiting for the controller to apply
// new settings.
#include "config/config_record.h"
#include "link/frame.h"

#include <QString>

#include <functional>

class DeviceCommands;
class ProgressReporter;

// Time for the readiness wait; tests replace it so a 25-second wait takes no
// real time.
class WaitClock
{
public:
    virtual ~WaitClock() = default;
    virtual qint64 NowMs() = 0;
    virtual void SleepMs(int ms) = 0;
    static WaitClock& System();
};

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
// link failure that emptied both.
ExchangeResult ReadConfiguration(ConfigJob& job, ConfigRecord& target);

// Writes source: counts (in ascending order), apply, side addresses, hoses,
// then waits for the controller. Empty on success, else the message to show.
QString WriteConfiguration(ConfigJob& job, const ConfigRecord& source);

// Waits until parameter 530 reports ready ("000001"): 25 s without polling
// when the controller lacks it (or at once with skipIfUnsupported), at most
// 40 s polling when it reports busy. Empty, or the message of a failure.
QString WaitForDevice(ConfigJob& job, bool skipIfUnsupported);
