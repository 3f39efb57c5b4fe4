#include "link/port.h"

void Port::SetSettings(const PortSettings& settings)
{
    m_settings = settings;
    if (Connected())
        ApplySettings();
}
