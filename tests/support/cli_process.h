#pragma once
// Runs nm40-cli as a user does: a separate process with settings of its own,
// its output and exit status.
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

struct CliResult
{
    int Status = -1;
    QString Out;
    QString Err;
};

inline CliResult RunCli(const QStringList& args, const QByteArray& input = {},
                        const QList<QPair<QString, QString>>& env = {})
{
    QTemporaryDir config; // no stored settings of the user leak in
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    environment.remove(QStringLiteral("NM40_PASSWORD"));
    for (const auto& [name, value] : env)
        environment.insert(name, value);
    process.setProcessEnvironment(environment);
    // CTest names the program; run by hand, it lies beside the test.
    QString program = qEnvironmentVariable("NM40_CLI");
    if (program.isEmpty())
        program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath() + QStringLiteral("/nm40-cli");
    process.start(program, args);
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(30000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}
