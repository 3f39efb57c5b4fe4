/*
 * Reads and writes the dispenser address of each adapter channel, using one device parameter per
 * channel through DeviceCommands. A read sends a request carrying a running number held in
 * m_requestNo. A busy reply (254) pauses and asks again under the same number until
 * CenstarReadAttempts is used up, and 255 marks a channel with no dispenser. A write is checked by
 * reading the channel back. RunAll walks channels 1 to CenstarChannelCount, records every outcome
 * and failure line, and stops early on faults that concern the whole line. It then builds the
 * summary message and its kind.
 */
#include "service/censtar.h"

#include "base/lang_table.h"
#include "base/progress_reporter.h"
#include "config/config_io.h"
#include "link/commands.h"

namespace {
constexpr int AdapterBusy = 254;
constexpr int NoDispenserValue = 255;

// The value as a whole number: -1 unless it is digits only.
int ChannelValue(const QString& value)
{
    const QString text = value.trimmed();
    // More than six characters counts as bad, which also keeps the digits within int range for
    // toInt.
    if (text.isEmpty() || text.size() > 6)
        return -1;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
    return text.toInt();
}

// Password, port and cancel faults end the run; other faults only mark their channel. An empty
// channel's NoReply does not stop it, and running out of attempts stops it only while reading.
bool StopsRun(const ChannelOutcome& outcome, bool reading)
{
    switch (outcome.Result) {
    case Results::WrongPassword:
    case Results::NoPassword:
    case Results::PortClosed:
    case Results::PortFailed:
    case Results::Cancelled:
        return true;
    case Results::NoReply:
        return !outcome.NoDispenser; // silence on the line, not an empty channel
    case Results::TooManyAttempts:
        return reading;
    default:
        return false;
    }
}
} // namespace

CenstarAdapter::CenstarAdapter(DeviceCommands& commands, WaitClock& clock)
    : m_commands(commands)
    , m_clock(&clock)
{
}

ChannelOutcome CenstarAdapter::Failed(ChannelOutcome outcome) const
{
    // Only a port failure gets a text from DeviceCommands; other results are described later from
    // the result alone.
    if (outcome.Result == Results::PortFailed)
        outcome.PortFailure = m_commands.ResultText(outcome.Result);
    return outcome;
}

ChannelOutcome CenstarAdapter::ReadChannel(int channel)
{
    return ReadAttempt(channel, 0);
}

ChannelOutcome CenstarAdapter::ReadAttempt(int channel, int attempt)
{
    ChannelOutcome outcome;
    // attempt starts at 0, so with CenstarReadAttempts of N at most N requests are sent; call N +
    // 1 returns TooManyAttempts without sending.
    if (++attempt > CenstarReadAttempts) {
        outcome.Result = Results::TooManyAttempts;
        return outcome;
    }
    ++m_requestNo;
    QString value;
    outcome.Result = m_commands.ReadParamSending(0, CenstarParamCode(channel), QString::number(m_requestNo), value,
                                                 false, false);
    if (outcome.Result != Results::Ok)
        return Failed(outcome);
    const int number = ChannelValue(value);
    // A value from 1 to CenstarAddressMax is the channel's address; non-digit replies come back
    // from ChannelValue as -1 and end up as BadData below.
    if (number >= 1 && number <= CenstarAddressMax) {
        outcome.Address = number;
        return outcome;
    }
    if (number == AdapterBusy) {
        --m_requestNo; // the retry asks again under the same number
        m_clock->SleepMs(CenstarBusyPauseMs);
        // The recursion ends because attempt grows by one on each call.
        return ReadAttempt(channel, attempt);
    }
    if (number == NoDispenserValue) {
        outcome.Result = Results::NoReply;
        outcome.NoDispenser = true;
        return outcome;
    }
    outcome.Result = Results::BadData;
    return outcome;
}

ChannelOutcome CenstarAdapter::WriteChannel(int channel, int address)
{
    ChannelOutcome outcome;
    outcome.Result = m_commands.WriteParam(0, CenstarParamCode(channel), QString::number(address), QString(), false,
                                           true);
    if (outcome.Result != Results::Ok)
        return Failed(outcome);
    // The read-back decides the result: a failed read is returned as it is, and an address that
    // differs from the one written becomes NotWritten.
    outcome = ReadChannel(channel);
    if (outcome.Result == Results::Ok && outcome.Address != address)
        outcome.Result = Results::NotWritten;
    return outcome;
}

ChannelRun CenstarAdapter::RunAll(bool reading, const std::function<ChannelOutcome(int)>& one, JobContext& context)
{
    ProgressReporter& progress = context.Progress;
    ChannelRun run;
    progress.SetProgressRange(CenstarChannelCount, QString());
    for (int channel = 1; channel <= CenstarChannelCount; ++channel) {
        // Progress shows the channels already done, 0 before the first.
        progress.ReportProgress(channel - 1, QString());
        ChannelOutcome outcome;
        // Cancellation is checked before each channel; the Cancelled outcome then stops the run
        // through StopsRun.
        if (context.Cancelled())
            outcome.Result = Results::Cancelled;
        else
            outcome = one(channel);
        run.Channels[channel - 1] = outcome;
        run.Done = channel;
        if (outcome.Result != Results::Ok) {
            bool error = false;
            // Every failed channel gets a line, the one that stops the run included.
            run.Failed << LangString(73) + QLatin1Char(' ') + QString::number(channel) + QStringLiteral(": ")
                              + ChannelMessage(outcome, reading, error);
        }
        if (StopsRun(outcome, reading)) {
            run.Stopped = true;
            run.StopChannel = channel;
            break;
        }
        // Only the first failure that did not stop the run is kept; a stopping fault takes
        // precedence in the summary below.
        if (outcome.Result != Results::Ok && run.FailedChannel == 0)
            run.FailedChannel = channel;
    }
    // With no stop and no failure, run.Result and run.PortFailure keep their defaults.
    if (const int failed = run.Stopped ? run.StopChannel : run.FailedChannel) {
        run.Result = run.Channels[failed - 1].Result;
        run.PortFailure = run.Channels[failed - 1].PortFailure;
    }
    bool error = false;
    run.Message = ChannelRunMessage(run, reading, error);
    run.Kind = error ? StatusKind::Error : StatusKind::Info;
    return run;
}

ChannelRun CenstarAdapter::ReadAll(JobContext& context)
{
    return RunAll(true, [this](int channel) { return ReadChannel(channel); }, context);
}

ChannelRun CenstarAdapter::WriteAll(const std::array<int, CenstarChannelCount>& addresses, JobContext& context)
{
    // addresses is captured by reference, which holds because RunAll calls the lambda before
    // WriteAll returns.
    return RunAll(
        false, [this, &addresses](int channel) { return WriteChannel(channel, addresses[channel - 1]); }, context);
}

QString ChannelMessage(const ChannelOutcome& outcome, bool reading, bool& error)
{
    error = outcome.Result != Results::Ok;
    if (error)
        return ErrorText(outcome.Result, outcome.PortFailure);
    return LangString(reading ? 70 : 71);
}

QString ChannelRunMessage(const ChannelRun& run, bool reading, bool& error)
{
    error = true;
    // A stopped run reports the fault alone, without a channel number, while a failed channel is
    // named with message 73 and its number.
    if (run.Stopped)
        return ErrorText(run.Channels[run.StopChannel - 1].Result, run.Channels[run.StopChannel - 1].PortFailure);
    if (run.FailedChannel != 0)
        return LangString(73) + QLatin1Char(' ') + QString::number(run.FailedChannel) + QStringLiteral(": ")
               + ErrorText(run.Channels[run.FailedChannel - 1].Result, run.Channels[run.FailedChannel - 1].PortFailure);
    error = false;
    return LangString(reading ? 72 : 74);
}
