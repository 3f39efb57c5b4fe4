// Times whole operations against a virtual controller of 12 sides and 48
// hoses served on a pseudo-terminal that paces its bytes at the line's rate, and prints each as
// a ratio to the line time of the exchanges it made (2 x 23 bytes x 10 bits /
// baud per exchange): through the core as the command line runs them,
// through the window (offscreen), and as a plain pyserial script sending the
// same requests. Then a configuration read through a device server (ser2net)
// over RFC 2217 and raw TCP against pyserial's network clients, the window's
// start to shown and the peak memory of the window and the command line.
//
// Usage: nm40-bench [--network]
#include "app/main_window.h"
#include "app/start_options.h"
#include "base/lang_table.h"
#include "base/progress_reporter.h"
#include "bench_fleet.h"
#include "bench_network.h"
#include "bench_operations.h"
#include "config/config_io.h"
#include "link/rate_follow.h"
#include "link/serial_port.h"
#include "session/session.h"
#include "sim/demo_port.h"
#include "sim/pty_server.h"
#include "ui/common/message_dialogs.h"
#include "ui/link/terminal_page.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace {
using Clock = std::chrono::steady_clock;
// The best of this many runs: a few at a slow rate, where a run is long
// and steady; many at a fast one, where the machine's other work weighs
// more (with fewer, the window's few milliseconds over the core are lost
// in it).
int Runs(int baud)
{
    return baud > 19200 ? 21 : 3;
}

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The middle value (the mean of the two middle ones for an even count);
// 0 for none.
double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double ExchangeLineMs(int baud)
{
    return 2.0 * FrameLength * 10.0 * 1000.0 / baud;
}

} // namespace

void MakeFullController(VirtualController& controller, int baud)
{
    controller.WithState([](SimState& state) {
        for (int s = 0; s < 12; ++s)
            state.Sides.Sides[s] = SimSides::Side {s + 1, 4, 4};
        for (int h = 0; h < 48; ++h)
            state.Sides.Hoses[h] = SimSides::Hose {h + 1, true};
    });
    for (int index = 0; Code42Rate(index) > 0; ++index)
        if (Code42Rate(index) == baud)
            controller.SetParamValue(0, LineRateCode, QByteArray::number(index));
}

namespace {
// A paced controller on a pseudo-terminal.
struct PacedLine
{
    explicit PacedLine(int baud)
        : Server(Controller, LineOptions {false, baud})
    {
        MakeFullController(Controller, baud);
        if (!Server.Start()) {
            std::fprintf(stderr, "nm40-bench: cannot create a pseudo-terminal\n");
            std::exit(1);
        }
        Settings.Port = Server.DevicePath();
        Settings.BaudRate = baud;
    }
    VirtualController Controller;
    PtyServer Server;
    PortSettings Settings;
};

Session::PortFactory SerialFactory()
{
    return [](const QString&) { return std::make_unique<SerialPort>(); };
}

// One timed run: its time and the exchanges the controller saw.
struct Run
{
    double Ms = 0;
    std::vector<QByteArray> Requests;
};

Run TimeCore(const BenchOperation& operation, int baud)
{
    PacedLine line(baud);
    Session session(SerialFactory());
    session.SetPortSettings(line.Settings);
    session.CurrentPort().Open();
    // A few exchanges first, so both ends are awake as they are in use.
    for (int i = 0; i < 3; ++i)
        operation.Warm(session);
    line.Controller.ClearRequests();
    SilentProgress progress;
    const auto start = Clock::now();
    if (!operation.Core(session, session.MakeContext(progress, progress.Never))) {
        std::fprintf(stderr, "nm40-bench: %s failed through the core\n", operation.Name);
        std::exit(1);
    }
    return {MsSince(start), line.Controller.Requests()};
}

Run TimeWindow(const BenchOperation& operation, int baud, const QString& dataDir)
{
    PacedLine line(baud);
    StartOptions options;
    options.DataDir = dataDir;
    options.OpenPortDialogAtStart = false;
    ScriptedDialogService dialogs;
    TForm1 window(options);
    // The engineer is on the page the operation's button is on.
    auto* pages = window.findChild<QTabWidget*>();
    if (QWidget* page = window.findChild<QWidget*>(QLatin1String(operation.Page)); pages && page)
        pages->setCurrentWidget(page);
    window.show();
    QApplication::processEvents();
    Session& session = window.CurrentSession();
    session.SetPortSettings(line.Settings);
    session.CurrentPort().Open();
    window.UpdatePortControls();
    for (int i = 0; i < 3; ++i)
        operation.Warm(session);
    QApplication::processEvents();
    const std::function<bool()> click = operation.Window(window);
    QApplication::processEvents();
    line.Controller.ClearRequests();
    const auto start = Clock::now();
    if (!click()) {
        std::fprintf(stderr, "nm40-bench: %s failed through the window\n", operation.Name);
        std::exit(1);
    }
    // What the window still has to show of it (log lines, repaint).
    QApplication::processEvents();
    return {MsSince(start), line.Controller.Requests()};
}

// The same requests sent by a plain pyserial script: write, read 23 bytes.
double TimeScript(const std::vector<QByteArray>& requests, int baud, const QString& scriptDir)
{
    PacedLine line(baud);
    QTemporaryDir folder;
    QFile list(QDir(folder.path()).filePath(QStringLiteral("requests.txt")));
    if (!list.open(QIODevice::WriteOnly))
        return -1;
    for (const QByteArray& request : requests)
        list.write(request.toHex() + '\n');
    list.close();
    QProcess script;
    // Debian's own interpreter, which has Debian's python3-serial.
    script.start(QStringLiteral("/usr/bin/python3"), {QDir(scriptDir).filePath(QStringLiteral("reference_exchanges.py")),
                                             line.Server.DevicePath(), QString::number(baud), list.fileName()});
    if (!script.waitForFinished(600000) || script.exitCode() != 0) {
        std::fprintf(stderr, "nm40-bench: the pyserial script failed (Debian package python3-serial): %s\n",
                     script.readAllStandardError().constData());
        return -1;
    }
    return script.readAllStandardOutput().trimmed().toDouble() * 1000.0;
}

// Runs a program to its end: wall time and peak resident memory. The peak
// a process reports includes what the process it was started from had in
// use, so the program is started by a fresh, small copy of this one
// ("--measure"), never by this large process itself.
} // namespace

ProcessRun RunProgram(const QString& program, const QStringList& arguments, const QStringList& environment)
{
    QProcess measure;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& entry : environment)
        env.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
    measure.setProcessEnvironment(env);
    measure.start(QCoreApplication::applicationFilePath(), QStringList {QStringLiteral("--measure"), program} + arguments);
    if (!measure.waitForFinished(600000) || measure.exitCode() != 0)
        return {};
    const QList<QByteArray> fields = measure.readAllStandardOutput().trimmed().split(' ');
    if (fields.size() != 3)
        return {};
    return {fields[0].toDouble(), fields[1].toLong(), fields[2].toDouble()};
}

namespace {
// --measure PROGRAM ARGS...: runs it, prints "milliseconds peak-KiB
// processor-milliseconds" (user and system).
int Measure(char** argv)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const auto start = Clock::now();
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return 1;
    int status = 0;
    rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return 1;
    const double cpuMs = (double(usage.ru_utime.tv_sec) + double(usage.ru_stime.tv_sec)) * 1000.0
                         + (double(usage.ru_utime.tv_usec) + double(usage.ru_stime.tv_usec)) / 1000.0;
    std::printf("%.1f %ld %.1f\n", MsSince(start), usage.ru_maxrss, cpuMs);
    return 0;
}

void PrintRatio(const char* what, double ms, double lineMs, double target)
{
    if (ms < 0) {
        std::printf("  %-40s %10s\n", what, "n/a");
        return;
    }
    const double ratio = ms / lineMs;
    std::printf("  %-40s %10.1f %8.3f%s\n", what, ms, ratio, ratio <= target ? "" : "  over target");
}
} // namespace

int main(int argc, char* argv[])
{
    if (argc > 2 && std::strcmp(argv[1], "--measure") == 0)
        return Measure(argv + 2);
    // The window is measured offscreen: no display is needed, and a
    // display's own costs stay out of the figures.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Zarod"));
    QApplication::setApplicationName(QStringLiteral("NM-40 bench"));
    const QString binDir = QApplication::applicationDirPath();
    const QString scriptDir = QStringLiteral(NM40_BENCH_DIR);
    QTemporaryDir data;
    FillDefaultLangTable();
    // --fleet: the fleet rows alone.
    if (argc > 1 && std::strcmp(argv[1], "--fleet") == 0) {
        BenchFleet(data.path(), binDir);
        return 0;
    }
    // --network: the network rows alone.
    if (argc > 1 && std::strcmp(argv[1], "--network") == 0) {
        BenchNetwork(data.path(), scriptDir);
        return 0;
    }

    // --baud N: the rows of one rate alone.
    const int onlyBaud = argc > 2 && std::strcmp(argv[1], "--baud") == 0 ? std::atoi(argv[2]) : 0;
    const struct { int Baud; double Target; } rates[] = {{9600, 1.03}, {115200, 1.05}};
    std::printf("Operations against a controller pacing its bytes at the line's rate.\n"
                "ms: measured; ratio: measured / line time of the operation's exchanges.\n");
    for (const auto& rate : rates) {
        if (onlyBaud != 0 && rate.Baud != onlyBaud)
            continue;
        std::printf("\n%d baud (target ratio <= %.2f, never slower than the script)\n", rate.Baud, rate.Target);
        std::printf("  %-40s %10s %8s\n", "operation", "ms", "ratio");
        for (const BenchOperation& operation : BenchOperations(data.path())) {
            // The best of a few runs each: the machine's other work only
            // ever adds time.
            const bool inWindow = bool(operation.Window);
            // What the window adds is also taken run by run: a core run and
            // the window's run right after it see the machine alike, so the
            // median of their differences is not moved by a slow spell that
            // made only one side's best run.
            Run core = TimeCore(operation, rate.Baud);
            Run window = inWindow ? TimeWindow(operation, rate.Baud, data.path()) : Run {};
            std::vector<double> added;
            if (inWindow)
                added.push_back(window.Ms - core.Ms);
            double script = TimeScript(core.Requests, rate.Baud, scriptDir);
            for (int i = 1; i < Runs(rate.Baud); ++i) {
                const double coreMs = TimeCore(operation, rate.Baud).Ms;
                core.Ms = std::min(core.Ms, coreMs);
                if (inWindow) {
                    const double windowMs = TimeWindow(operation, rate.Baud, data.path()).Ms;
                    window.Ms = std::min(window.Ms, windowMs);
                    added.push_back(windowMs - coreMs);
                }
                script = std::min(script, TimeScript(core.Requests, rate.Baud, scriptDir));
            }
            const double lineMs = double(core.Requests.size()) * ExchangeLineMs(rate.Baud);
            std::printf("  %s: %zu exchanges, line time %.1f ms\n", operation.Name, core.Requests.size(), lineMs);
            PrintRatio("core (as nm40-cli runs it)", core.Ms, lineMs, rate.Target);
            if (inWindow) {
                PrintRatio("window (offscreen)",
                           window.Ms, double(window.Requests.size()) * ExchangeLineMs(rate.Baud), rate.Target);
                // What the window adds to the core's work (target: 2 ms).
                std::printf("  %-40s %+10.1f\n", "window - core", window.Ms - core.Ms);
                std::printf("  %-40s %+10.1f\n", "window - core, median of paired runs", Median(added));
            }
            PrintRatio("pyserial script, same requests", script, lineMs, 1e9);
            if (script > 0 && core.Ms > script)
                std::printf("  the core is slower than the script\n");
        }
    }

    BenchNetwork(data.path(), scriptDir);

    std::printf("\nThe terminal log\n");
    {
        DemoPort port;
        ExchangeEngine engine(port);
        TerminalPage page(engine);
        page.show();
        const QString line = QStringLiteral("12:00:00:000 >> 01 30 30 41 02 30 30 30 30 30 33 30 30 30 30 30 30 30 30 30 30 03 31");
        const auto start = Clock::now();
        constexpr int Lines = 50000;
        for (int i = 0; i < Lines; ++i) {
            page.AppendLine(line);
            if (i % 50 == 49) // an exchange's worth of lines a turn, as in use
                QApplication::processEvents();
        }
        QApplication::processEvents();
        std::printf("  %-34s %10.1f ms (%d lines in the view)\n", "50 000 lines added, shown", MsSince(start),
                    page.Log().blockCount());
    }

    std::printf("\nStart and memory\n");
    const ProcessRun shown = RunProgram(QDir(binDir).filePath(QStringLiteral("nm40")),
                                        {QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("--demo"),
                                         QStringLiteral("--data-dir"), data.path()},
                                        {QStringLiteral("NM40_QUIT_WHEN_SHOWN=1")});
    std::printf("  %-34s %10.1f ms, peak %ld KiB\n", "window: start to shown", shown.Ms, shown.PeakKb);
    const ProcessRun cli = RunProgram(QDir(binDir).filePath(QStringLiteral("nm40-cli")),
                                      {QStringLiteral("--port"), QStringLiteral("DEMO"), QStringLiteral("read-config")},
                                      {QStringLiteral("XDG_CONFIG_HOME=") + data.path()});
    std::printf("  %-34s %10.1f ms, peak %ld KiB\n", "nm40-cli read-config (DEMO)", cli.Ms, cli.PeakKb);
    return 0;
}
