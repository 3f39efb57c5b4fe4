/*
 * Builds each command's port and exchange engine from the stored settings, with command-line
 * options taking precedence, and opens the port, reporting failure on standard error. The engine
 * logs every exchange to standard output through m_log.
 */
#include "cli/cli_context.h"

#include "link/port_error.h"
#include "link/serial_port.h"
#include "sim/demo_port.h"

#include <QSettings>

#include <cstdio>

CliContext::CliContext(const CliOptions& options)
{
    QSettings store(QStringLiteral("Zarod"), QStringLiteral("NM-40"));
    PortSettings settings = LoadPortSettings(store);
    if (!options.PortName.isEmpty())
        settings.Port = options.PortName;
    if (options.BaudRate > 0)
        settings.BaudRate = options.BaudRate;
    if (settings.Port.compare(DemoPort::Name(), Qt::CaseInsensitive) == 0)
        m_port = std::make_unique<DemoPort>();
    else
        m_port = std::make_unique<SerialPort>();
    m_port->SetSettings(settings);
    m_engine = std::make_unique<ExchangeEngine>(*m_port);
    // Echo is on when either the option or the stored Echo value asks for it, so the option cannot
    // switch a stored true off.
    m_engine->EchoEnabled = options.Echo || store.value(QStringLiteral("Echo"), false).toBool();
    m_engine->SetLogSink(&m_log);
}

bool CliContext::OpenPort()
{
    try {
        m_port->Open();
        return true;
    } catch (const PortError& error) {
        std::fprintf(stderr, "nm40-cli: %s: %s\n", qPrintable(m_port->Settings().Port), qPrintable(error.Text()));
        return false;
    }
}

void PrintResultError(int result)
{
    std::fprintf(stderr, "nm40-cli: result %d\n", result);
}
