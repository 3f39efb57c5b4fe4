#include "link/port.h"

#include "link/port_error.h"

#include <QAbstractEventDispatcher>
#include <QThread>

bool Port::ThreadServesEvents() const
{
    return QAbstractEventDispatcher::instance(thread()) != nullptr;
}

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

namespace {
// The system's reason when the port refuses the action; empty when done.
template <class Action>
QString Refusal(Action&& action)
{
    try {
        action();
    } catch (const PortError& error) {
        return error.Text();
    }
    return {};
}
} // namespace

QString Port::TrySetSettings(const PortSettings& settings)
{
    return Refusal([&] { SetSettings(settings); });
}

QString Port::TryOpen()
{
    return Refusal([this] { Open(); });
}

QString Port::TryClose()
{
    return Refusal([this] { Close(); });
}
