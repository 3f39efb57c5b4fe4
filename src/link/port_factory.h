#pragma once
// The port object for a port name: a line behind a device server for
// "rfc2217://HOST:PORT" and "tcp://HOST:PORT", an operating-system serial
// port for any other name. The in-process virtual controller "DEMO" is not
// the link's to make: a program that offers it hands in its maker, and
// without one "DEMO" is a serial device name like any other.
#include "link/port.h"

#include <functional>
#include <memory>

// Makes the port a program offers under the name "DEMO".
using PortMaker = std::function<std::unique_ptr<Port>()>;

// The name of the in-process virtual controller's port (any case).
inline QString DemoPortName() { return QStringLiteral("DEMO"); }

std::unique_ptr<Port> PortForName(const QString& name, const PortMaker& demo = {});

// PortForName with demo bound: the factory a Session takes.
std::function<std::unique_ptr<Port>(const QString& name)> PortsByName(PortMaker demo = {});
