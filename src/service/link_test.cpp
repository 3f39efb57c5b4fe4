/*
 * Builds the link test's texts from a TestLink result: a failure gives only its message in red and
 * leaves status and nozzle empty, while a success gives the link with its address, the status text
 * and the nozzle state. RunLinkTest runs the test and, for a lost port, puts the system's reason
 * in place of the generic message.
 */
#include "service/link_test.h"

#include "base/lang_table.h"
#include "base/message_format.h"
#include "link/commands.h"

LinkTestOutcome LinkTestTexts(ExchangeResult result, int address, bool link, bool nozzleInPlace, int statusDigit)
{
    LinkTestOutcome outcome;
    outcome.Result = result;
    if (result != Results::Ok) {
        // Nothing of an earlier test stays: a nozzle shown after a failure
        // would be taken for the current state.
        outcome.Connect = ErrorText(result);
        outcome.ConnectRed = true;
        outcome.Message = outcome.Connect;
        outcome.Kind = StatusKind::Error;
        return outcome;
    }
    outcome.Connect = FormatMessage(QStringLiteral("%s (%s %d)"), LangString(link ? 163 : 165), LangString(164), address);
    // Red also when the test itself succeeded but reported no link.
    outcome.ConnectRed = !link;
    outcome.Status = StatusText(std::uint8_t(statusDigit));
    outcome.Nozzle = LangString(nozzleInPlace ? 222 : 221);
    outcome.Message = LangString(166);
    return outcome;
}

LinkTestOutcome RunLinkTest(JobContext& context, int address)
{
    DeviceCommands& commands = context.Commands;
    bool link = false;
    bool nozzleInPlace = false;
    int digit = 0;
    const ExchangeResult result = commands.TestLink(address, link, nozzleInPlace, digit);
    LinkTestOutcome outcome = LinkTestTexts(result, address, link, nozzleInPlace, digit);
    // ErrorText gives only the generic text for a lost port; ResultText carries the system's
    // reason.
    if (result == Results::PortFailed) {
        outcome.Connect = commands.ResultText(result); // the system's reason
        outcome.Message = outcome.PortFailure = outcome.Connect;
    }
    return outcome;
}
