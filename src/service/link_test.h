#pragma once
// The link and status test of one hose address: the three texts the test
// dialog shows (link, dispenser status, nozzle) and the status message.
#include "link/frame.h"

#include <QString>

class DeviceCommands;

struct LinkTestOutcome
{
    ExchangeResult Result = Results::Ok;
    QString Connect;        // the link, or the failure's message
    bool ConnectRed = false; // no link, or a failure
    QString Status;         // the dispenser status; empty after a failure
    QString Nozzle;         // in place or lifted; empty after a failure
    QString StatusMessage;  // for the status bar (red when Result != 0)
};

// The texts for a test's result and, on success, what it reported.
LinkTestOutcome LinkTestTexts(ExchangeResult result, int address, bool link, bool nozzleInPlace, int statusDigit);

// Runs the test at the address (1..99).
LinkTestOutcome RunLinkTest(DeviceCommands& commands, int address);
