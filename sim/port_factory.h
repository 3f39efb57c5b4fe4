#pragma once
// The port object for a port name: the in-process virtual controller for
// "DEMO", a line behind a device server for "rfc2217://HOST:PORT" and
// "tcp://HOST:PORT", an operating-system serial port for any other name.
#include "link/port.h"

#include <memory>

std::unique_ptr<Port> PortForName(const QString& name);
