/*
 * Picks the port type from its name: "DEMO" in any letter case gives DemoPort, a network name
 * gives NetworkPort except on Windows, and any other name gives SerialPort.
 */
#include "sim/port_factory.h"

#include "link/network_address.h"
#include "link/serial_port.h"
#include "sim/demo_port.h"

#ifndef Q_OS_WIN
#include "link/network_port.h"
#endif

std::unique_ptr<Port> PortForName(const QString& name)
{
    if (name.compare(DemoPort::Name(), Qt::CaseInsensitive) == 0)
        return std::make_unique<DemoPort>();
#ifndef Q_OS_WIN
    if (IsNetworkPortName(name))
        return std::make_unique<NetworkPort>();
#endif
    return std::make_unique<SerialPort>();
}
