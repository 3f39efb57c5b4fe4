// nm40-cli: the configurator's operations from the command line, on the same
// core as the window.
#include "app/lang_table.h"
#include "cli/cli_context.h"
#include "link/port_error.h"
#include "link/terminal_request.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

namespace {
// "send HEX": the terminal's free request. The check byte is recomputed, the
// exchange awaits a reply, the log goes to standard output.
int RunSend(CliContext& context, const QStringList& args)
{
    if (args.size() != 1) {
        std::fprintf(stderr, "nm40-cli: send takes one argument: the request bytes in hexadecimal\n");
        return 2;
    }
    QByteArray request;
    const RequestTextError error = ParseRequestHex(args[0], request);
    if (error != RequestTextError::None) {
        std::fprintf(stderr, "nm40-cli: %s\n", qPrintable(LangString(RequestTextErrorMessage(error))));
        return 2;
    }
    if (request.size() < 2) {
        std::fprintf(stderr, "nm40-cli: the request needs at least two bytes\n");
        return 2;
    }
    SetRequestCheckByte(request);
    if (!context.OpenPort())
        return 100;
    context.Engine().LogHeader(LangString(43));
    const int result = context.Engine().Exchange(request, true);
    if (result != 0)
        PrintResultError(result);
    return result;
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Zarod"));
    QCoreApplication::setApplicationName(QStringLiteral("nm40-cli"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("M-40 controller configurator, command line.\n\n"
                                                    "Commands:\n"
                                                    "  send \"HEX BYTES\"   send a request (check byte recomputed)"));
    parser.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Serial port name or device path; DEMO for the virtual controller."), QStringLiteral("NAME"));
    const QCommandLineOption baud(QStringLiteral("baud"), QStringLiteral("Baud rate."), QStringLiteral("N"));
    const QCommandLineOption echo(QStringLiteral("echo"), QStringLiteral("The line echoes each request (two-wire line)."));
    parser.addOptions({port, baud, echo});
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("The operation to run."));
    parser.process(app);

    FillDefaultLangTable();
    QStringList args = parser.positionalArguments();
    if (args.isEmpty()) {
        parser.showHelp(2);
    }
    const QString command = args.takeFirst();

    CliOptions options;
    options.PortName = parser.value(port);
    options.BaudRate = parser.value(baud).toInt();
    options.Echo = parser.isSet(echo);
    CliContext context(options);
    try {
        if (command == QLatin1String("send"))
            return RunSend(context, args);
    } catch (const PortError& error) {
        std::fprintf(stderr, "nm40-cli: %s\n", qPrintable(error.Text()));
        return 1;
    }
    std::fprintf(stderr, "nm40-cli: unknown command \"%s\"\n", qPrintable(command));
    return 2;
}
