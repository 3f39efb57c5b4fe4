// nm40-cli: the configurator's operations from the command line, on the same
// core as the window.
#include "base/lang_table.h"
#include "cli/cli_console.h"
#include "cli/cli_interrupt.h"
#include "cli/cli_run.h"

#include <QCoreApplication>

#include <cstdio>

namespace {
// Writes the error and a pointer to --help on standard error, then gives exit status 64
// (ExitUsage); the callers use it before any command runs.
int UsageError(const QString& text)
{
    std::fprintf(stderr, "nm40-cli: %s\nTry 'nm40-cli --help' for more information.\n", qPrintable(text));
    return ExitUsage;
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    PrepareStandardStreams();
    QCoreApplication::setOrganizationName(QStringLiteral("Zarod"));
    QCoreApplication::setApplicationName(QStringLiteral("NM-40"));

    QCommandLineParser parser;
    parser.setApplicationDescription(CliDescription());
    const QCommandLineOption help = parser.addHelpOption();
    // Not addVersionOption: its "-v" is the verbose option here.
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Show the version and exit."));
    parser.addOption(version);
    AddCliOptions(parser);
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("The operation to run, with its arguments."),
                                 QStringLiteral("COMMAND [ARGUMENTS...]"));
    // parse() rather than process(), so a wrong option ends through UsageError with status 64
    // instead of Qt's own exit.
    if (!parser.parse(QCoreApplication::arguments()))
        return UsageError(parser.errorText());
    // --help and --version are answered before a command is required, so either one alone exits 0.
    if (parser.isSet(help)) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("nm40-cli %s\n", NM40_VERSION);
        return 0;
    }

    QStringList args = parser.positionalArguments();
    if (args.isEmpty())
        return UsageError(QStringLiteral("no command given"));
    // The language table is filled before the run so its messages have texts. The interrupt
    // handler is installed before the run so Ctrl+C during a job reaches the run's cancel token.
    FillDefaultLangTable();
    InstallInterruptHandler();
    const QString command = args.takeFirst();
    CliRun run(parser);
    // Run checks the whole command line before the port is opened, and its result is the process
    // exit status.
    return run.Run(command, args);
}
