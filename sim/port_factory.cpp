#include "sim/port_factory.h"

#include "link/serial_port.h"
#include "sim/demo_port.h"

std::unique_ptr<Port> PortForName(const QString& name)
{
    if (name.compare(DemoPort::Name(), Qt::CaseInsensitive) == 0)
        return std::make_unique<DemoPort>();
    return std::make_unique<SerialPort>();
}
