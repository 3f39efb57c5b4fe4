#pragma once
// Runs nm40-cli as a user does: a separate process with settings of its own,
// its output and exit status.
#include "sim/virtual_controller.h"

#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QVariant>

#include <functional>
#include <vector>

struct CliResult
{
    int Status = -1;
    QString Out;
    QString Err;
};

// Settings the window would have stored before the tool starts: key, value.
using StoredSettings = QList<QPair<QString, QVariant>>;

// Prepares process to run nm40-cli with its settings in configDir (holding
// stored, nothing of the user's own) and the environment changes env.
inline void PrepareCli(QProcess& process, const QString& configDir,
                       const QList<QPair<QString, QString>>& env = {}, const StoredSettings& stored = {})
{
    if (!stored.isEmpty()) {
        QSettings store(configDir + QStringLiteral("/Zarod/NM-40.conf"), QSettings::IniFormat);
        for (const auto& [key, value] : stored)
            store.setValue(key, value);
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configDir);
    environment.remove(QStringLiteral("NM40_PASSWORD"));
    for (const auto& [name, value] : env)
        environment.insert(name, value);
    process.setProcessEnvironment(environment);
    // CTest names the program; run by hand, it lies beside the test.
    QString program = qEnvironmentVariable("NM40_CLI");
    if (program.isEmpty())
        program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath() + QStringLiteral("/nm40-cli");
    process.setProgram(program);
}

inline CliResult RunCli(const QStringList& args, const QByteArray& input = {},
                        const QList<QPair<QString, QString>>& env = {}, const StoredSettings& stored = {})
{
    QTemporaryDir config; // no stored settings of the user leak in
    QProcess process;
    PrepareCli(process, config.path(), env, stored);
    process.setArguments(args);
    process.start();
    process.write(input);
    process.closeWriteChannel();
    // A tool that never ended (or never started) is no exit status.
    const bool ended = process.waitForFinished(60000);
    if (!ended)
        process.kill();
    return {ended && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())
                + (ended ? QString() : QStringLiteral("(the tool did not end: %1)").arg(process.errorString()))};
}

// Waits until the controller has seen what a test waits for while the tool
// still runs; false if the tool ended first.
inline bool WaitForRequests(QProcess& tool, const VirtualController& controller,
                            const std::function<bool(const std::vector<QByteArray>&)>& seen)
{
    for (int i = 0; i < 3000; ++i) {
        if (seen(controller.Requests()))
            return tool.state() == QProcess::Running;
        if (tool.waitForFinished(10))
            return false;
    }
    return false;
}
