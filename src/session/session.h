#pragma once
// The state of one run of the configurator: the port object, the exchange
// engine, the command set with the write password, and the configuration. The window and the
// command-line tool each create one.
#include "config/config_record.h"
#include "link/commands.h"
#include "link/exchange.h"
#include "link/job.h"
#include "link/port.h"
#include "service/censtar.h"

#include <functional>
#include <memory>

class QSettings;

class Session
{
public:
    // Makes the port object for a port name (a serial port, or the virtual
    // controller for "DEMO").
    using PortFactory = std::function<std::unique_ptr<Port>(const QString& name)>;

    explicit Session(PortFactory factory);
    ~Session();

    Port& CurrentPort() const { return *m_port; }
    ExchangeEngine& Engine() { return m_engine; }
    DeviceCommands& Commands() { return m_commands; }
    // The adapter channels: their request counter lives for the run.
    CenstarAdapter& Censtar() { return m_censtar; }

    // What a long job of this session works with: its command set, the
    // face's display and token, the session's clock, and the port following
    // a new line rate the job gave the controller. The face's runner makes
    // it and may add its own hooks.
    JobContext MakeContext(ProgressReporter& progress, const CancelToken& cancel);
    // The time of the jobs' waits (the readiness wait, the adapter's busy
    // pauses); tests give a clock that does not sleep.
    void SetClock(WaitClock& clock);

    // Takes the settings for the port of that name; a closed port object is
    // replaced when the name needs another kind of port. Settings an open
    // port refuses are not kept: the system's reason comes back, empty when
    // they were taken.
    QString SetPortSettings(const PortSettings& settings);
    QString SetPortName(const QString& name);

    // The configuration shown and edited on the configuration page, and the
    // one last read from or written to the controller.
    ConfigRecord CurrentConfig;
    Sides LastKnownSides;

    // The port settings (group "ComPort") and "Echo".
    void LoadSettings(QSettings& store);
    void SaveSettings(QSettings& store) const;

private:
    PortFactory m_factory;
    std::unique_ptr<Port> m_port;
    ExchangeEngine m_engine;
    DeviceCommands m_commands;
    CenstarAdapter m_censtar;
    WaitClock* m_clock = &WaitClock::System();
};
