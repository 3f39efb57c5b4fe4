// A configuration read through ser2net in front of a virtual controller of
// 12 sides and 48 hoses that paces its bytes at 9600 baud on a
// pseudo-terminal: through the core over rfc2217:// and tcp://, and through
// pyserial's rfc2217:// and socket:// clients sending the same requests, each
// in the same run and with opening the port included. The server runs with
// its default settings (Nagle's algorithm, a character delay), which is what
// a client meets most, and with the ones that send each byte at once.
#include "bench_network.h"

#include "bench_operations.h"
#include "link/frame.h"
#include "link/port_factory.h"
#include "session/session.h"
#include "sim/pty_server.h"
#include "support/ser2net.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {
using Clock = std::chrono::steady_clock;
constexpr int Baud = 9600;
constexpr int Runs = 5; // the server's own timing varies from run to run

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// How the device server is reached and set up.
struct ServerSetup
{
    Ser2net::Mode Mode;
    Ser2net::Sending Sending;
};

// The paced controller behind a device server.
struct ServedLine
{
    explicit ServedLine(ServerSetup setup)
        : Server(Controller, LineOptions {false, Baud})
    {
        MakeFullController(Controller, Baud);
        if (!Server.Start())
            Failure = QStringLiteral("cannot create a pseudo-terminal");
        else
            Failure = DeviceServer.Start(Server.DevicePath(), setup.Mode, QStringLiteral("%1n81").arg(Baud), setup.Sending);
    }
    VirtualController Controller;
    PtyServer Server;
    Ser2net DeviceServer;
    QString Failure;
};

struct Run
{
    double Ms = -1;
    std::vector<QByteArray> Requests;
};

Run TimeCore(const BenchOperation& operation, ServerSetup setup)
{
    ServedLine line(setup);
    if (!line.Failure.isEmpty()) {
        std::fprintf(stderr, "nm40-bench: %s\n", qPrintable(line.Failure));
        return {};
    }
    Session session(PortsByName());
    PortSettings settings;
    settings.Port = line.DeviceServer.PortName();
    settings.BaudRate = Baud;
    session.SetPortSettings(settings);
    SilentProgress progress;
    const auto start = Clock::now();
    try {
        session.CurrentPort().Open();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "nm40-bench: %s: %s\n", qPrintable(settings.Port), error.what());
        return {};
    }
    if (!operation.Core(session, session.MakeContext(progress, progress.Never))) {
        std::fprintf(stderr, "nm40-bench: %s failed through %s\n", operation.Name, qPrintable(settings.Port));
        return {};
    }
    const double ms = MsSince(start);
    session.CurrentPort().Close();
    return {ms, line.Controller.Requests()};
}

double TimeScript(const std::vector<QByteArray>& requests, ServerSetup setup, const QString& scriptDir)
{
    ServedLine line(setup);
    if (!line.Failure.isEmpty())
        return -1;
    QTemporaryDir folder;
    QFile list(QDir(folder.path()).filePath(QStringLiteral("requests.txt")));
    if (!list.open(QIODevice::WriteOnly))
        return -1;
    for (const QByteArray& request : requests)
        list.write(request.toHex() + '\n');
    list.close();
    // pyserial's own names for the two kinds of server. Its RFC 2217 client
    // waits for an answer to every modem line set, which a device server
    // without modem lines (ser2net on a pseudo-terminal) never gives: it is
    // told not to wait for those.
    QString url = line.DeviceServer.PortName();
    if (setup.Mode == Ser2net::Mode::Raw)
        url.replace(QStringLiteral("tcp://"), QStringLiteral("socket://"));
    else
        url += QStringLiteral("?ign_set_control");
    QProcess script;
    script.start(QStringLiteral("/usr/bin/python3"), {QDir(scriptDir).filePath(QStringLiteral("reference_exchanges.py")), url,
                                                      QString::number(Baud), list.fileName(), QStringLiteral("--with-open")});
    if (!script.waitForFinished(600000) || script.exitCode() != 0) {
        std::fprintf(stderr, "nm40-bench: the pyserial script failed on %s: %s\n", qPrintable(url),
                     script.readAllStandardError().constData());
        return -1;
    }
    return script.readAllStandardOutput().trimmed().toDouble() * 1000.0;
}

void PrintRow(const char* what, double ms, double lineMs)
{
    if (ms < 0) {
        std::printf("  %-40s %10s\n", what, "n/a");
        return;
    }
    std::printf("  %-40s %10.1f %8.3f\n", what, ms, ms / lineMs);
}
} // namespace

void BenchNetwork(const QString& folder, const QString& scriptDir)
{
    std::printf("\nNetwork ports: a configuration read through ser2net (its default settings, then tcp(nodelay)\n"
                "and chardelay: false) in front of the controller at %d baud, opening the port included\n"
                "(target: never slower than pyserial)\n",
                Baud);
    if (Ser2net::Program().isEmpty()) {
        std::printf("  n/a: ser2net is not installed (Debian package ser2net)\n");
        return;
    }
    const std::vector<BenchOperation> operations = BenchOperations(folder);
    const auto read = std::find_if(operations.begin(), operations.end(),
                                   [](const BenchOperation& o) { return std::strcmp(o.Name, "configuration read") == 0; });
    if (read == operations.end())
        return;
    std::printf("  %-40s %10s %8s\n", "client", "ms", "ratio");
    const struct
    {
        Ser2net::Mode Mode;
        const char* Title;
        const char* Core;
        const char* Script;
    } modes[] = {
        {Ser2net::Mode::Rfc2217, "RFC 2217", "core, rfc2217://", "pyserial rfc2217://, same requests"},
        {Ser2net::Mode::Raw, "raw TCP", "core, tcp://", "pyserial socket://, same requests"},
    };
    const struct
    {
        Ser2net::Sending Sending;
        const char* Title;
    } sendings[] = {
        {Ser2net::Sending::Defaults, ""},
        {Ser2net::Sending::AtOnce, ", tcp(nodelay), chardelay: false"},
    };
    for (const auto& sending : sendings)
        for (const auto& mode : modes) {
            const ServerSetup setup {mode.Mode, sending.Sending};
            // The best of a few runs each, the two clients taking turns.
            Run core = TimeCore(*read, setup);
            if (core.Ms < 0) {
                std::printf("  %s%s\n", mode.Title, sending.Title);
                PrintRow(mode.Core, -1, 1);
                continue;
            }
            double script = TimeScript(core.Requests, setup, scriptDir);
            for (int i = 1; i < Runs; ++i) {
                const Run again = TimeCore(*read, setup);
                if (again.Ms >= 0)
                    core.Ms = std::min(core.Ms, again.Ms);
                const double scriptAgain = TimeScript(core.Requests, setup, scriptDir);
                if (scriptAgain >= 0)
                    script = script < 0 ? scriptAgain : std::min(script, scriptAgain);
            }
            const double lineMs = double(core.Requests.size()) * 2.0 * FrameLength * 10.0 * 1000.0 / Baud;
            std::printf("  %s%s: %zu exchanges, line time %.1f ms\n", mode.Title, sending.Title, core.Requests.size(), lineMs);
            PrintRow(mode.Core, core.Ms, lineMs);
            PrintRow(mode.Script, script, lineMs);
            if (script > 0 && core.Ms > script)
                std::printf("  the core is slower than pyserial\n");
        }
}
