#include "app/start_options.h"

#include "sim/port_factory.h"

StartOptions ParseStartOptions(const QStringList& arguments, const QString& programDir, QString* error)
{
    StartOptions options;
    options.DataDir = programDir;
    options.ProgramDir = programDir;
    static const QString DataDirOption = QStringLiteral("--data-dir");
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--demo")) {
            options.Demo = true;
        } else if (argument == DataDirOption) {
            if (i + 1 < arguments.size())
                options.DataDir = arguments[++i];
            else if (error)
                *error = QStringLiteral("--data-dir needs a folder");
        } else if (argument.startsWith(DataDirOption + QLatin1Char('='))) {
            options.DataDir = argument.mid(DataDirOption.size() + 1);
        }
    }
    return options;
}

Session::PortFactory MakePortFactory()
{
    return &PortForName;
}
