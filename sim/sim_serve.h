#pragma once
// How nm40-sim serves the controller's line on this system: on a
// pseudo-terminal (and over raw TCP as well), or, where the system has no
// pseudo-terminal (Windows), over raw TCP only.
#include "sim/line_timing.h"
#include "sim/virtual_controller.h"

#include <QString>

#include <optional>

// The program's description and the --listen option's text for --help.
QString ServingDescription();
QString ListenOptionHelp();

struct ServeRequest
{
    std::optional<QString> ListenAt;        // HOST:PORT given with --listen
    std::optional<int> UnsolicitedAfterMs; // a critical-error report after this long
};

// Prints where the line is served, serves until the process is asked to
// stop, and returns the process's exit code.
int ServeLine(VirtualController& controller, const LineOptions& line, const ServeRequest& request);
