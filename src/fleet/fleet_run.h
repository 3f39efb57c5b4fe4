#pragma once
// A fleet command's run: every station's job on a line of its own, several
// at once, each in a session of its own on a thread of its own, so one
// station's fault (refused, silent, reset, a critical report) never touches
// another's result. The command line and any other face run this code.
#include "fleet/fleet_store.h"
#include "fleet/fleet_types.h"
#include "image/image_file.h"
#include "link/port_settings.h"
#include "session/session.h"

#include <atomic>
#include <functional>

enum class FleetCommand { Backup, Check, Restore };

// "backup", "check", "restore".
QString FleetCommandName(FleetCommand command);

// How far a station's job has come, for the face's display. Reported from
// the station's own thread.
struct FleetProgress
{
    int Station = 0;  // its index in the run's list
    QString Step;     // the job's step ("Чтение конфигурации", ...)
    int Percent = 0;  // of the step
    // The station's job has ended: its outcome ("new", "failed", ...) and
    // message's first line; the whole result is in the run's report.
    bool Ended = false;
    QString Outcome;
};

struct FleetRunOptions
{
    FleetCommand Command = FleetCommand::Backup;
    // Where the images are (restore, check) and go (backup).
    QString Store;
    // Lines at once: at least 1.
    int Jobs = 1;
    // Makes each station's port from its name.
    Session::PortFactory Ports;
    // The line settings every station starts from (time-outs, data bits, a
    // rate): each station's port and its own rate replace theirs.
    PortSettings Line;
    bool Echo = false;
    // The write password of a station that has none of its own.
    QString Password;
    // The process's stop (Ctrl+C): every station stops after its current
    // exchange; one not yet started does not start. None: never.
    const std::atomic_bool* Stop = nullptr;
    // Called from the stations' threads, never two at once.
    std::function<void(const FleetProgress&)> Progress;
    // The time now, UTC; tests give a fixed one.
    std::function<QDateTime()> Now;
};

// What a restore would write to a station: its last stored image, read and
// checked as restore-image checks a file before anything is sent.
struct PlannedRestore
{
    QString Image;        // the file; empty when the station has none
    DeviceImage Contents;
    int Values = 0;       // the values it would write
    ExchangeResult Result = ExchangeResult::Ok; // FileUnreadable, DataRefused: refused
    QString Problem;
};
PlannedRestore PlanRestore(const FleetStation& station, const FleetStore& store);

// Runs the command over the stations; the report lists them in the same
// order. A station cut by the stop, or never started, is failed with
// Cancelled and Cut.
FleetReport RunFleet(const QList<FleetStation>& stations, const FleetRunOptions& options);
