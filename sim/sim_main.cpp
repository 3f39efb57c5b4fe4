// nm40-sim: the virtual controller on a pseudo-terminal. Prints the device
// path, then serves until interrupted. With --listen it serves the same line
// over raw TCP as well and prints the port name to reach it on a second line
// ("tcp://HOST:PORT").
#include "sim/pty_server.h"
#include "sim/tcp_listener.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <csignal>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("nm40-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Virtual M-40 controller on a pseudo-terminal (and over raw TCP with --listen)."));
    parser.addHelpOption();
    const QCommandLineOption baud(QStringLiteral("baud"), QStringLiteral("Pace bytes at this rate (0: instant)."), QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption echo(QStringLiteral("echo"), QStringLiteral("Echo each request back (a two-wire line), at the pace of --baud; with --silent the echo is all that comes back."));
    const QCommandLineOption password(QStringLiteral("password"), QStringLiteral("Write password (default 1234)."), QStringLiteral("P"), QStringLiteral("1234"));
    const QCommandLineOption silent(QStringLiteral("silent"), QStringLiteral("Never answer."));
    const QCommandLineOption shortReply(QStringLiteral("short"), QStringLiteral("Send only the first K bytes of each reply."), QStringLiteral("K"));
    const QCommandLineOption wrongCheck(QStringLiteral("wrong-check"), QStringLiteral("Spoil the check character of each reply."));
    const QCommandLineOption wrongAddress(QStringLiteral("wrong-address"), QStringLiteral("Answer from the next address."));
    const QCommandLineOption wrongCommand(QStringLiteral("wrong-command"), QStringLiteral("Answer with another command character."));
    const QCommandLineOption delay(QStringLiteral("delay"), QStringLiteral("Wait MS milliseconds before each reply."), QStringLiteral("MS"), QStringLiteral("0"));
    const QCommandLineOption fatal(QStringLiteral("fatal-after"), QStringLiteral("Send a critical-error report after MS milliseconds."), QStringLiteral("MS"));
    const QCommandLineOption echoOnly(QStringLiteral("echo-only"), QStringLiteral("Echo only the Nth request back (a one-off echo)."), QStringLiteral("N"));
    const QCommandLineOption fatalAfterReply(QStringLiteral("fatal-after-reply"), QStringLiteral("Send a critical-error report right behind every reply."));
    const QCommandLineOption fatalBehindReply(QStringLiteral("fatal-behind-reply"), QStringLiteral("Send a critical-error report right behind the reply to the Nth request."), QStringLiteral("N"));
    const QCommandLineOption fatalInPlace(QStringLiteral("fatal-instead-of-reply"), QStringLiteral("Send a critical-error report in place of the reply to the Nth request."), QStringLiteral("N"));
    const QCommandLineOption fatalInFront(QStringLiteral("fatal-before-reply"), QStringLiteral("Send a critical-error report right in front of the reply to the Nth request."), QStringLiteral("N"));
    const QCommandLineOption listen(QStringLiteral("listen"), QStringLiteral("Serve the line over raw TCP on HOST:PORT as well (port 0: any free one)."), QStringLiteral("HOST:PORT"));
    parser.addOptions({listen, baud, echo, echoOnly, password, silent, shortReply, wrongCheck, wrongAddress, wrongCommand, delay, fatal,
                       fatalAfterReply, fatalBehindReply, fatalInPlace, fatalInFront});
    parser.process(app);

    VirtualController controller;
    controller.SetPassword(parser.value(password).toLatin1());
    SimFaults faults;
    faults.Silent = parser.isSet(silent);
    faults.ShortReply = parser.isSet(shortReply) ? parser.value(shortReply).toInt() : -1;
    faults.WrongCheck = parser.isSet(wrongCheck);
    faults.WrongAddress = parser.isSet(wrongAddress);
    faults.WrongCommand = parser.isSet(wrongCommand);
    faults.DelayMs = parser.value(delay).toInt();
    if (parser.isSet(fatalAfterReply) || parser.isSet(fatalBehindReply))
        faults.AfterReply = VirtualController::CriticalReport(SimReportCode, QByteArray("\x01\x02\x03", 3));
    faults.AfterReplyOnly = parser.value(fatalBehindReply).toInt();
    faults.ReportInPlaceOf = parser.value(fatalInPlace).toInt();
    faults.ReportInFrontOf = parser.value(fatalInFront).toInt();
    controller.SetFaults(faults);

    LineOptions line;
    line.Echo = parser.isSet(echo);
    line.EchoOnly = parser.value(echoOnly).toInt();
    line.PaceBaud = parser.value(baud).toInt();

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
    if (parser.isSet(listen)) {
        QString why;
        if (!listener.Start(parser.value(listen), &why)) {
            std::fprintf(stderr, "nm40-sim: cannot listen on %s: %s\n", qPrintable(parser.value(listen)), qPrintable(why));
            server.Stop();
            return 1;
        }
        std::printf("tcp://%s\n", qPrintable(listener.Address()));
    }
    std::fflush(stdout);
    if (parser.isSet(fatal))
        server.SendUnsolicited(VirtualController::CriticalReport(SimReportCode, QByteArray("\x01\x02\x03", 3)),
                               parser.value(fatal).toInt());
    int received = 0;
    sigwait(&stopSignals, &received);
    listener.Stop();
    server.Stop();
    return 0;
}
