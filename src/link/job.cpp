/*
 * Supplies the real wait clock jobs use, and the failure ending of a job outcome that
 * FailedOutcome applies to a fresh one.
 */
#include "link/job.h"

#include <QElapsedTimer>
#include <QThread>

namespace {
class SystemClock : public WaitClock
{
public:
    SystemClock() { m_timer.start(); }
    qint64 NowMs() override { return m_timer.elapsed(); }
    void SleepMs(int ms) override { QThread::msleep(ulong(ms)); }

private:
    QElapsedTimer m_timer;
};
} // namespace

WaitClock& WaitClock::System()
{
    // One clock for the whole run: its timer starts at the first call, so NowMs counts from then.
    static SystemClock clock;
    return clock;
}

JobOutcome& JobOutcome::Fail(const DeviceCommands& commands, ExchangeResult result, const QString& message)
{
    Result = result;
    Kind = StatusKind::Error;
    Message = message.isEmpty() ? commands.ResultText(result) : message;
    // PortFailure takes the command set's text of the result even when a message was given.
    if (result == Results::PortFailed)
        PortFailure = commands.ResultText(result);
    return *this;
}

JobOutcome FailedOutcome(const DeviceCommands& commands, ExchangeResult result, const QString& message)
{
    return JobOutcome().Fail(commands, result, message);
}
