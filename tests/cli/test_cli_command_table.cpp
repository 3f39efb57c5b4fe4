// nm40-cli's command list in --help and the commands it runs are one list:
// every command --help names reaches its own handler, and every command the
// tool runs is named there.
#include "cli/cli_commands.h"
#include "support/cli_process.h"

#include <gtest/gtest.h>

namespace {
// The command names of the command list of --help, in its order, each once
// (a command with several usage lines opens each of them).
QStringList HelpCommandNames(const QString& help)
{
    QStringList names;
    bool inList = false;
    for (const QString& line : help.split(QLatin1Char('\n'))) {
        if (line == QLatin1String("Commands:")) {
            inList = true;
            continue;
        }
        if (!inList)
            continue;
        if (!line.startsWith(QLatin1String("  ")))
            break;
        if (line.at(2) == QLatin1Char(' '))
            continue; // a continuation line
        const QString name = line.mid(2).section(QLatin1Char(' '), 0, 0);
        if (names.isEmpty() || names.last() != name)
            names << name;
    }
    return names;
}
} // namespace

TEST(CliCommandTable, HelpNamesEveryCommandTheToolRuns)
{
    const CliResult help = RunCli({QStringLiteral("--help")});
    ASSERT_EQ(help.Status, 0) << qPrintable(help.Err);
    const QStringList listed = HelpCommandNames(help.Out);
    EXPECT_EQ(listed.join(QLatin1Char(' ')).toStdString(), CliCommandNames().join(QLatin1Char(' ')).toStdString());

    // Wrong arguments for every command: each one's own check refuses them
    // by its name, before anything is opened; a name the tool does not run
    // is told as unknown.
    const QStringList wrong(8, QStringLiteral("x"));
    for (const QString& name : listed) {
        SCOPED_TRACE(qPrintable(name));
        const CliResult run = RunCli(QStringList {QStringLiteral("--port"), QStringLiteral("DEMO"), name} + wrong);
        EXPECT_NE(run.Status, 0);
        EXPECT_TRUE(run.Err.contains(name + QStringLiteral(" takes"))) << qPrintable(run.Err);
    }
    EXPECT_TRUE(RunCli({QStringLiteral("--port"), QStringLiteral("DEMO"), QStringLiteral("frobnicate")})
                    .Err.contains(QStringLiteral("unknown command")));
}
