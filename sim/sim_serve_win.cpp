// nm40-sim on Windows: no pseudo-terminal to serve on, so the controller is
// served over raw TCP only (--listen) and prints the port name to reach it
// ("tcp://HOST:PORT"); then serves until the console asks it to stop
// (Ctrl+C, Ctrl+Break, the window closed).
#include "sim/line_server.h"
#include "sim/sim_serve.h"
#include "sim/tcp_line_end.h"

#include <cstdio>

#include <windows.h>

namespace {
HANDLE StopAsked = nullptr;

BOOL WINAPI OnConsoleStop(DWORD)
{
    ::SetEvent(StopAsked);
    return TRUE;
}
} // namespace

QString ServingDescription()
{
    return QStringLiteral("Virtual M-40 controller over raw TCP (--listen); the pseudo-terminal is served on Linux only.");
}

QString ListenOptionHelp()
{
    return QStringLiteral("Serve the line over raw TCP on HOST:PORT (port 0: any free one); required on Windows.");
}

int ServeLine(VirtualController& controller, const LineOptions& line, const ServeRequest& request)
{
    if (!request.ListenAt) {
        std::fprintf(stderr, "nm40-sim: no pseudo-terminal on Windows (Linux only): serve the line over raw TCP with --listen HOST:PORT\n");
        return 1;
    }
    TcpLineEnd end;
    QString why;
    if (!end.Listen(*request.ListenAt, &why)) {
        std::fprintf(stderr, "nm40-sim: cannot listen on %s: %s\n", qPrintable(*request.ListenAt), qPrintable(why));
        return 1;
    }
    StopAsked = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ::SetConsoleCtrlHandler(OnConsoleStop, TRUE);

    LineServer server(controller, line);
    server.Start(end);
    std::printf("tcp://%s\n", qPrintable(end.Address()));
    std::fflush(stdout);
    if (request.UnsolicitedAfterMs)
        server.SendUnsolicited(VirtualController::CriticalReport(SimReportCode, QByteArray("\x01\x02\x03", 3)),
                               *request.UnsolicitedAfterMs);
    ::WaitForSingleObject(StopAsked, INFINITE);
    server.Stop();
    return 0;
}
