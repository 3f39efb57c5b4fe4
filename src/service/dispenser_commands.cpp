#include "service/dispenser_commands.h"

#include "base/lang_table.h"
#include "link/commands.h"

CommandMessage LightCommandMessage(ExchangeResult result)
{
    if (result == 0 || result == 202)
        return {LangString(192), false};
    return {ErrorText(result), true};
}

CommandMessage CommandStateMessage(ExchangeResult result, int state)
{
    if (result != 0)
        return {ErrorText(result), true};
    return {ErrorText(200 + state), false};
}
