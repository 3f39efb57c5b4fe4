/*
 * Turns a lighting command's or state request's result into the text and red flag the engineer
 * sees, and runs a lighting command as a job whose wait callback reports waiting and passes on the
 * job's cancel.
 */
#include "service/dispenser_commands.h"

#include "base/lang_table.h"
#include "base/progress_reporter.h"
#include "link/commands.h"

CommandMessage LightCommandMessage(ExchangeResult result, const QString& failure)
{
    // Ok and the result of command state 2 both count as success and give the same text.
    if (result == Results::Ok || result == Results::CommandStateOf(2))
        return {LangString(192), false};
    return {failure.isEmpty() ? ErrorText(result) : failure, true};
}

CommandMessage CommandStateMessage(ExchangeResult result, int state, const QString& failure)
{
    if (result != Results::Ok)
        return {failure.isEmpty() ? ErrorText(result) : failure, true};
    return {ErrorText(Results::CommandStateOf(state)), false};
}

JobOutcome RunLightCommand(JobContext& context, int address, char group, bool on)
{
    DeviceCommands& commands = context.Commands;
    const ExchangeResult result = commands.SendLightCommand(address, group, on, false, [&](int, bool& cancel) {
        context.Progress.Waiting();
        cancel = context.Cancelled();
    });
    // The command set's own text is passed so that a failed port shows the system's reason instead
    // of ErrorText's.
    const CommandMessage message = LightCommandMessage(result, commands.ResultText(result));
    if (message.Error)
        return FailedOutcome(commands, result, message.Text);
    return {.Message = message.Text};
}
