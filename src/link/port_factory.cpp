/*
 * Chooses the port class for a name: the demo maker for "DEMO" in any case when a maker is given,
 * a network port for network names, and otherwise a serial port.
 */
#include "link/port_factory.h"

#include "link/network_address.h"
#include "link/network_port.h"
#include "link/serial_port.h"

std::unique_ptr<Port> PortForName(const QString& name, const PortMaker& demo)
{
    if (demo && name.compare(DemoPortName(), Qt::CaseInsensitive) == 0)
        return demo();
    if (IsNetworkPortName(name))
        return std::make_unique<NetworkPort>();
    return std::make_unique<SerialPort>();
}

std::function<std::unique_ptr<Port>(const QString& name)> PortsByName(PortMaker demo)
{
    return [demo = std::move(demo)](const QString& name) { return PortForName(name, demo); };
}
