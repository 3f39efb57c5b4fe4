/*
 * Turns the command line into StartOptions, supplies the help text and builds the port factory.
 * Parsing starts with both folders set to the program's folder, and only --data-dir changes the
 * data folder. Problems go to the optional error string, which keeps the first one while parsing
 * still runs to the end of the list.
 */
#include "app/start_options.h"

#include "link/port_factory.h"
#include "sim/demo_port.h"

StartOptions ParseStartOptions(const QStringList& arguments, const QString& programDir, QString* error)
{
    StartOptions options;
    options.DataDir = programDir;
    options.ProgramDir = programDir;
    static const QString DataDirOption = QStringLiteral("--data-dir");
    // Only the first problem is recorded: later ones leave a set message alone, and a null pointer
    // drops them all.
    auto fail = [error](const QString& text) {
        if (error && error->isEmpty())
            *error = text;
    };
    // Index 0 is skipped because it holds the program itself.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--demo")) {
            options.Demo = true;
        } else if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            options.Help = true;
        } else if (argument == QLatin1String("--version")) {
            options.Version = true;
        } else if (argument == DataDirOption) {
            // The folder is the next argument, consumed by ++i. At the end of the list the option
            // is an error, and DataDir keeps the program folder.
            if (i + 1 < arguments.size()) {
                options.DataDir = arguments[++i];
                options.DataDirGiven = true;
            } else
                fail(QStringLiteral("--data-dir needs a folder"));
        } else if (argument.startsWith(DataDirOption + QLatin1Char('='))) {
            // For "--data-dir=/x", mid(11) gives "/x". An empty value after "=" still counts as
            // given.
            options.DataDir = argument.mid(DataDirOption.size() + 1);
            options.DataDirGiven = true;
        } else if (argument.startsWith(QLatin1Char('-'))) {
            fail(QStringLiteral("unknown option '%1'").arg(argument));
        } else {
            fail(QStringLiteral("unexpected argument '%1'").arg(argument));
        }
    }
    return options;
}

QString StartOptionsHelp()
{
    return QStringLiteral(
        "Usage: nm40 [options]\n"
        "M-40 controller configurator.\n"
        "\n"
        "Options:\n"
        "  --demo            offer the built-in virtual controller as the port DEMO and select it\n"
        "  --data-dir DIR    folder of the language files, templates and images\n"
        "                    (default: the program's folder; when that cannot be written,\n"
        "                    as for an installed program, ~/.local/share/Zarod/NM-40)\n"
        "  -h, --help        show this help and exit\n"
        "  --version         show the version and exit\n"
        "\n"
        "Qt's own options (-platform NAME, -style NAME, -reverse, ...) are accepted as well.\n"
        "The port settings, the echo setting and the language are stored per user and\n"
        "shared with nm40-cli.\n"
        "\n"
        "Exit status: 0, or 64 for a wrong command line.\n");
}

Session::PortFactory MakePortFactory()
{
    return PortsByName(&DemoPort::Make);
}
