#include "link/port.h"

#include "link/port_error.h"

void Port::SetSettings(const PortSettings& settings)
{
    const PortSettings working = m_settings;
    m_settings = settings;
    if (!Connected())
        return;
    try {
        ApplySettings();
    } catch (const PortError&) {
        // Keeping the refused settings would store them at exit, and every
        // later start would fail to open the port with them.
        m_settings = working;
        try {
            ApplySettings();
        } catch (const PortError&) {
            // The port refuses even what worked: the first error tells why.
        }
        throw;
    }
}

QString Port::TrySetSettings(const PortSettings& settings)
{
    try {
        SetSettings(settings);
    } catch (const PortError& error) {
        return error.Text();
    }
    return {};
}

QString Port::TryOpen()
{
    try {
        Open();
    } catch (const PortError& error) {
        return error.Text();
    }
    return {};
}

QString Port::TryClose()
{
    try {
        Close();
    } catch (const PortError& error) {
        return error.Text();
    }
    return {};
}
