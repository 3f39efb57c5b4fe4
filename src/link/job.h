#pragma once
// The contract of every long job with the controller (configuration read and
// write, read all and write all, image create and restore, totalizers, the
// adapter channels, the readiness wait): what it works with, and how it ends.
// The window and nm40-cli each have one runner that shows a job's progress
// and its outcome.
#include "base/cancel_token.h"
#include "link/commands.h"

#include <QString>
#include <QStringList>

#include <functional>

class ProgressReporter;

// Time for the waits of a job (the readiness wait, the adapter's busy
// pauses); tests replace it so a 25-second wait takes no real time.
class WaitClock
{
public:
    virtual ~WaitClock() = default;
    virtual qint64 NowMs() = 0;
    virtual void SleepMs(int ms) = 0;
    static WaitClock& System();
};

// The colour a message is shown in: plain, yellow, red.
enum class StatusKind { Info, Warning, Error };

// What a long job works with. The command set carries the write password
// and the prompt that asks for a missing one. The session makes it
// (Session::MakeContext) for the face's runner, which owns the display and
// the token.
struct JobContext
{
    DeviceCommands& Commands;
    // The gauge and its label.
    ProgressReporter& Progress;
    // Asked between exchanges: the job stops there, its own way.
    const CancelToken& Cancel;
    WaitClock* Clock = &WaitClock::System();
    // The readiness wait shows its own progress while it runs (true) and
    // gives the display back afterwards (false); empty: the job's display
    // stays up through the wait.
    std::function<void(bool waiting)> WaitDisplay {};
    // The controller now talks at another rate (code 42 written): the tool's
    // port follows, in baud. Gives back the port's refusal (the system's
    // reason), empty when the port follows. Empty: the port stays.
    std::function<QString(int baud)> FollowRate {};

    bool Cancelled() const { return Cancel.Requested(); }
};

// How a long job ended.
struct JobOutcome
{
    // What ended or failed the job: Ok, a controller's code, an exchange
    // result (Cancelled when the user stopped it, PortFailed when the port
    // went), or one of the tool's own outcomes.
    ExchangeResult Result = Results::Ok;
    StatusKind Kind = StatusKind::Info;
    // What the user is told at the end; may be empty when there is nothing
    // to say beyond what the page shows.
    QString Message {};
    // The lines done: rows, values, hoses or channels.
    int Done = 0;
    // The lines that failed, one problem each, in the order they failed.
    QStringList Failed {};
    // The system's reason when the port failed (Result PortFailed): the job
    // stopped there, and Done and Failed tell how far it had come.
    QString PortFailure {};

    bool Succeeded() const { return Result == Results::Ok && Failed.isEmpty(); }
    bool PortLost() const { return Results::LinkLost(Result); }
    // Ends the outcome with a failure: the result, Kind Error, the message
    // (the command set's text of the result when none is given; the
    // system's reason for a port that failed, kept in PortFailure too).
    // Done and Failed stay as they are.
    JobOutcome& Fail(const DeviceCommands& commands, ExchangeResult result, const QString& message = {});
};

// An outcome that failed with result: its message is the command set's
// text of it (the system's reason for a port that failed).
JobOutcome FailedOutcome(const DeviceCommands& commands, ExchangeResult result, const QString& message = {});
