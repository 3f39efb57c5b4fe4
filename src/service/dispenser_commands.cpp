#include "service/dispenser_commands.h"

#include "base/lang_table.h"
#include "link/commands.h"

CommandMessage LightCommandMessage(ExchangeResult result, const QString& failure)
{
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
