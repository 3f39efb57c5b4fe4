#include "link/port_factory.h"

#include "link/network_address.h"
#include "link/serial_port.h"

#ifndef Q_OS_WIN
#include "link/network_port.h"
#endif

std::unique_ptr<Port> PortForName(const QString& name, const PortMaker& demo)
{
    if (demo && name.compare(DemoPortName(), Qt::CaseInsensitive) == 0)
        return demo();
#ifndef Q_OS_WIN
    if (IsNetworkPortName(name))
        return std::make_unique<NetworkPort>();
#endif
    return std::make_unique<SerialPort>();
}

std::function<std::unique_ptr<Port>(const QString& name)> PortsByName(PortMaker demo)
{
    return [demo = std::move(demo)](const QString& name) { return PortForName(name, demo); };
}
