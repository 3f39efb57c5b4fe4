#include "link/readiness.h"

#include "base/lang_table.h"
#include "base/own_messages.h"
#include "base/progress_reporter.h"
#include "link/commands.h"

namespace {
// A failed readiness read: introduced as coming from the wait, except a port
// that failed, which is told by the system's reason alone.
JobOutcome Failure(const DeviceCommands& commands, ExchangeResult result)
{
    if (result == Results::PortFailed)
        return FailedOutcome(commands, result);
    return FailedOutcome(commands, result, OwnMessage(307) + QLatin1Char(' ') + commands.ResultText(result));
}
} // namespace

JobOutcome WaitForDevice(JobContext& context, bool skipIfUnsupported)
{
    DeviceCommands& commands = context.Commands;
    ProgressReporter& progress = context.Progress;
    WaitClock& clock = *context.Clock;
    const auto& waitDisplay = context.WaitDisplay;
    QString value;
    const ExchangeResult first = commands.ReadParam(0, 530, value, false, false);
    const QByteArray ready = "000001";
    int waitMs = 0;
    bool polling = false;
    if (first == Results::NoSuchParameter) {
        if (skipIfUnsupported)
            return {};
        waitMs = 25000;
    } else if (first != Results::Ok) {
        return Failure(commands, first);
    } else if (value == QLatin1String(ready)) {
        return {};
    } else {
        waitMs = 40000;
        polling = true;
    }

    // A controller without readiness is given the time it needs; one that
    // reports busy has to report ready before the wait ends.
    JobOutcome result;
    if (polling)
        result = {.Result = Results::ReadinessUnconfirmed, .Kind = StatusKind::Warning};
    progress.SetProgressRange(waitMs, LangString(17));
    if (waitDisplay)
        waitDisplay(true);
    const qint64 start = clock.NowMs();
    for (;;) {
        const qint64 elapsed = clock.NowMs() - start;
        if (elapsed >= waitMs || context.Cancelled())
            break;
        if (polling) {
            const ExchangeResult r = commands.ReadParam(0, 530, value, false, false);
            if (r != Results::Ok) {
                result = Failure(commands, r);
                // Without a port no later poll can answer either.
                if (Results::LinkLost(r))
                    break;
            } else if (value == QLatin1String(ready)) {
                result = {}; // ready in the end: an earlier failed poll is no error
                break;
            }
        }
        // The face serves its events here (the Cancel) through a wait
        // without exchanges.
        progress.ReportProgress(int(clock.NowMs() - start), LangString(17));
        clock.SleepMs(10);
    }
    if (waitDisplay)
        waitDisplay(false);
    return result;
}
