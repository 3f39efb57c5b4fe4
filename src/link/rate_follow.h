#pragma once
// The tool's port after the controller was given a new line rate (code 42):
// the controller answers at the new rate from then on, so the port must
// follow it or nothing more is heard.
#include <QString>

class Port;

// Sets the new rate on the port. Gives back why the port does not follow:
// the system's reason when it refused the rate, or, on a line that belongs
// to a device server (raw TCP), that the rate must now be set at the server
// (the rate is kept in the port's settings all the same, so the next run
// does not stop at it again). Empty when the port follows.
QString FollowLineRate(Port& port, int baud);
