// nm40-sim: the virtual controller, served on the line this system offers
// (sim_serve_*.cpp) until the process is asked to stop.
#include "sim/sim_serve.h"

#include <QCommandLineParser>
#include <QCoreApplication>

int main(int argc, char* argv[])
{
    // The application object has to exist before the parser processes the arguments.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("nm40-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(ServingDescription());
    parser.addHelpOption();
    // Only baud, password and delay have defaults (0, 1234, 0); the other valued options carry N,
    // K or MS only when they are given.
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
    const QCommandLineOption listen(QStringLiteral("listen"), ListenOptionHelp(), QStringLiteral("HOST:PORT"));
    parser.addOptions({listen, baud, echo, echoOnly, password, silent, shortReply, wrongCheck, wrongAddress, wrongCommand, delay, fatal,
                       fatalAfterReply, fatalBehindReply, fatalInPlace, fatalInFront});
    // QCommandLineParser::process prints the help or an argument error and exits the process, so
    // the code below runs only with options it accepted.
    parser.process(app);

    VirtualController controller;
    // The password is handed on as Latin-1 bytes.
    controller.SetPassword(parser.value(password).toLatin1());
    SimFaults faults;
    faults.Silent = parser.isSet(silent);
    // -1 means replies are not cut short; --short 5 keeps the first five bytes of each reply.
    faults.ShortReply = parser.isSet(shortReply) ? parser.value(shortReply).toInt() : -1;
    faults.WrongCheck = parser.isSet(wrongCheck);
    faults.WrongAddress = parser.isSet(wrongAddress);
    faults.WrongCommand = parser.isSet(wrongCommand);
    faults.DelayMs = parser.value(delay).toInt();
    // Both options send the same critical-error report; AfterReplyOnly below carries the N of
    // --fatal-behind-reply, which tells the two apart.
    if (parser.isSet(fatalAfterReply) || parser.isSet(fatalBehindReply))
        faults.AfterReply = VirtualController::CriticalReport(SimReportCode, QByteArray("\x01\x02\x03", 3));
    faults.AfterReplyOnly = parser.value(fatalBehindReply).toInt();
    // ReportInPlaceOf and ReportInFrontOf take the request number N of their options.
    faults.ReportInPlaceOf = parser.value(fatalInPlace).toInt();
    faults.ReportInFrontOf = parser.value(fatalInFront).toInt();
    // The faults are set once, before the line starts serving.
    controller.SetFaults(faults);

    LineOptions line;
    line.Echo = parser.isSet(echo);
    // --echo repeats every request and --echo-only repeats just the Nth; the two are kept as
    // separate settings.
    line.EchoOnly = parser.value(echoOnly).toInt();
    line.PaceBaud = parser.value(baud).toInt();

    // Without --listen or --fatal-after these fields stay unset, and ServeLine then serves with no
    // TCP or no timed report, or refuses to start on Windows.
    ServeRequest request;
    if (parser.isSet(listen))
        request.ListenAt = parser.value(listen);
    if (parser.isSet(fatal))
        request.UnsolicitedAfterMs = parser.value(fatal).toInt();
    // ServeLine blocks until it is asked to stop and its result becomes the exit code; the Qt
    // event loop is never entered.
    return ServeLine(controller, line, request);
}
