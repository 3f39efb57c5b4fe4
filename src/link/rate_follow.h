#pragma once
// The tool's port after the controller was given a new line rate (code 42):
// the controller answers at the new rate from then on, so the port must
// follow it or nothing more is heard. Every write of code 42 (a single
// write, write all, an image restore) follows through here.
#include "link/commands.h"

#include <QString>

class Port;

// The controller's line rate: a device parameter whose value is an option
// index (0 = 1200 ... 8 = 115200).
inline constexpr int LineRateCode = 42;

// The baud rate of an option of code 42; 0 for an index outside the list.
int Code42Rate(int optionIndex);
// After a write of code 42 that ended with this result, the controller may
// already talk at the new rate: it took the value, or the link failed after
// the request went out (101-104). A refusal or a closed port leaves it.
bool Code42MayHaveSwitched(ExchangeResult result);

// Sets the new rate on the port. Gives back why the port does not follow:
// the system's reason when it refused the rate, or, on a line that belongs
// to a device server (raw TCP), that the rate must now be set at the server
// (the rate is kept in the port's settings all the same, so the next run
// does not stop at it again). Empty when the port follows.
QString FollowLineRate(Port& port, int baud);

// After a write of code at address with the wire value that ended with
// result: when it gave the controller (address 0, where its line rate lives)
// a new rate it may now talk at, the port follows it (FollowLineRate).
// Empty when the port follows or nothing changed; else why it does not.
QString FollowWrittenRate(Port& port, int address, int code, const QString& wire, ExchangeResult result);
