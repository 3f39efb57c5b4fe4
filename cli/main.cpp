// nm40-cli: the configurator's operations from the command line, on the same
// core as the window.
#include "base/lang_table.h"
#include "cli/cli_run.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Zarod"));
    QCoreApplication::setApplicationName(QStringLiteral("NM-40"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "M-40 controller configurator, command line.\n\n"
        "Commands:\n"
        "  send \"HEX BYTES\"              send a request (check byte recomputed); log on standard output\n"
        "  read-param CODE              read a parameter (--addr, --direct, --raw)\n"
        "  write-param CODE VALUE       write a parameter (--addr, --direct, --raw, --password)\n"
        "  info CODE                    read the information block of a parameter\n"
        "  totalizer ADDR               read the totalizer of a hose\n"
        "  test-link ADDR               test the link, nozzle and dispenser status\n"
        "  light ADDR GROUP on|off      lighting command (GROUP 0 backlight, 5 lighting)\n"
        "  command-status ADDR          state of the dispenser command\n"
        "  interface-mode               switch the controller to interface-conversion mode\n"
        "  read-config                  read and print the sides-and-hoses configuration\n"
        "  save-config-template NAME    read the configuration and save it as a template (--data-dir)\n"
        "  write-config FILE.ini        read the controller, then write the template's configuration\n"
        "                               (--skip-unchanged: only what differs from the controller)\n\n"
        "Exit status: 0 on success, else the result code (2: wrong command line)."));
    parser.addHelpOption();
    AddCliOptions(parser);
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("The operation to run."));
    parser.process(app);

    FillDefaultLangTable();
    QStringList args = parser.positionalArguments();
    if (args.isEmpty())
        parser.showHelp(2);
    const QString command = args.takeFirst();
    CliRun run(parser);
    return run.Run(command, args);
}
