// nm40-sim on a pseudo-terminal: prints the device path, and with --listen
// serves the same line over raw TCP as well and prints the port name to
// reach it on a second line ("tcp://HOST:PORT"); then serves until a stop
// signal comes.
#include "sim/pty_server.h"
#include "sim/sim_serve.h"
#include "sim/tcp_listener.h"

#include <csignal>
#include <cstdio>

QString ServingDescription()
{
    return QStringLiteral("Virtual M-40 controller on a pseudo-terminal (and over raw TCP with --listen).");
}

QString ListenOptionHelp()
{
    return QStringLiteral("Serve the line over raw TCP on HOST:PORT as well (port 0: any free one).");
}

int ServeLine(VirtualController& controller, const LineOptions& line, const ServeRequest& request)
{
    // Block the stop signals before any thread starts, then wait for one.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    PtyServer server(controller, line);
    if (!server.Start()) {
        std::fprintf(stderr, "nm40-sim: cannot create a pseudo-terminal\n");
        return 1;
    }
    std::printf("%s\n", qPrintable(server.DevicePath()));
    TcpListener listener(server.DevicePath());
    if (request.ListenAt) {
        QString why;
        if (!listener.Start(*request.ListenAt, &why)) {
            std::fprintf(stderr, "nm40-sim: cannot listen on %s: %s\n", qPrintable(*request.ListenAt), qPrintable(why));
            server.Stop();
            return 1;
        }
        std::printf("tcp://%s\n", qPrintable(listener.Address()));
    }
    std::fflush(stdout);
    if (request.UnsolicitedAfterMs)
        server.SendUnsolicited(VirtualController::CriticalReport(SimReportCode, QByteArray("\x01\x02\x03", 3)),
                               *request.UnsolicitedAfterMs);
    int received = 0;
    sigwait(&stopSignals, &received);
    listener.Stop();
    server.Stop();
    return 0;
}
