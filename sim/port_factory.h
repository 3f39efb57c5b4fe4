#pragma once
// The port object for a port name: the in-process virtual controller for
// "DEMO", an operating-system serial port for any other name.
#include "link/port.h"

#include <memory>

std::unique_ptr<Port> PortForName(const QString& name);
