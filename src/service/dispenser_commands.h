#pragma once
// The dispenser commands of the service dialog: the four broadcast lighting
// commands to address 1, and what a command's or a state request's result
// tells the engineer.
#include "link/job.h"

#include <QString>

// The address every dispenser command of the dialog goes to.
inline constexpr int DispenserCommandAddress = 1;

struct LightButton
{
    const char* Name;  // the button's object name
    int Tag;
    char Group;        // '0' backlight, '5' lighting
    bool On;
};

// The four command buttons, by tag.
inline constexpr LightButton LightButtons[] = {
    {"bHighlightOn", 0, '0', true},
    {"bHighlightOff", 1, '0', false},
    {"bLightOn", 2, '5', true},
    {"bLightOff", 3, '5', false},
};

struct CommandMessage
{
    QString Text;
    bool Error = false;
};

// After a lighting command: 0 and 202 (it had completed when it was
// interrupted) are a success, anything else its message in red. failure,
// when given, is the failure's message as the command set tells it (a port
// that failed by the system's reason); else ErrorText.
CommandMessage LightCommandMessage(ExchangeResult result, const QString& failure = {});
// After a state request: the state's message, or the failure's in red.
CommandMessage CommandStateMessage(ExchangeResult result, int state, const QString& failure = {});

// Sends a lighting command to the address and follows it until the
// dispenser reports it finished; the job's token interrupts it there. The
// outcome: Result the command's (202, completed when it was interrupted, is
// a success and counts as Ok), Message LightCommandMessage's text, Kind Error
// for a failure.
JobOutcome RunLightCommand(JobContext& context, int address, char group, bool on);
