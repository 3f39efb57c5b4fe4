/*
 * Owns the port object and the layers built on it: the engine works on the port, the command set
 * on the engine, and the Censtar adapter on the command set. SetPortSettings may swap the port
 * object and repoints the engine before doing so.
 */
#include "session/session.h"

#include "config/config_io.h"
#include "link/rate_follow.h"

#include <QSettings>

// Members are built in declaration order: the first port object is made for the port name of a
// default PortSettings, and each later member is bound to the one before it.
Session::Session(PortFactory factory)
    : m_factory(std::move(factory))
    , m_port(m_factory(PortSettings().Port))
    , m_engine(*m_port)
    , m_commands(m_engine)
    , m_censtar(m_commands, WaitClock::System())
{
    ResetSides(CurrentConfig.Sides);
    ResetSides(LastKnownSides);
}

Session::~Session()
{
    if (m_port->Connected())
        m_port->Close();
}

JobContext Session::MakeContext(ProgressReporter& progress, const CancelToken& cancel)
{
    // FollowRate captures this, so a context must not outlive its Session.
    return {.Commands = m_commands,
            .Progress = progress,
            .Cancel = cancel,
            .Clock = m_clock,
            .WaitDisplay = {},
            .FollowRate = [this](int baud) { return FollowLineRate(*m_port, baud); }};
}

void Session::SetClock(WaitClock& clock)
{
    m_clock = &clock;
    m_censtar.SetClock(clock);
}

QString Session::SetPortSettings(const PortSettings& settings)
{
    if (!m_port->Connected() && settings.Port != m_port->Settings().Port) {
        std::unique_ptr<Port> fresh = m_factory(settings.Port);
        const Port& made = *fresh;
        const Port& current = *m_port;
        // When the new port is of the same kind, the current object is kept with only its settings
        // changed, and the new one is dropped.
        if (typeid(made) != typeid(current)) {
            // The engine is repointed before the move frees the old port.
            m_engine.SetPort(*fresh);
            m_port = std::move(fresh);
        }
    }
    return m_port->TrySetSettings(settings);
}

QString Session::SetPortName(const QString& name)
{
    PortSettings settings = m_port->Settings();
    settings.Port = name;
    return SetPortSettings(settings);
}

void Session::LoadSettings(QSettings& store)
{
    // The reason for a refused setting is not used while loading.
    SetPortSettings(LoadPortSettings(store));
    m_engine.EchoEnabled = store.value(QStringLiteral("Echo"), false).toBool();
}

void Session::SaveSettings(QSettings& store) const
{
    SavePortSettings(m_port->Settings(), store);
    store.setValue(QStringLiteral("Echo"), m_engine.EchoEnabled);
}
