// nm40-cli as a user runs it: a separate process, its output and exit status.
#include "link/frame.h"
#include "sim/pty_server.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
struct CliRun
{
    int Status = -1;
    QString Out;
    QString Err;
};

CliRun RunCli(const QStringList& args)
{
    QTemporaryDir config; // no stored settings of the user leak in
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    process.setProcessEnvironment(env);
    // CTest names the program; run by hand, it lies beside this test.
    QString program = qEnvironmentVariable("NM40_CLI");
    if (program.isEmpty())
        program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath() + QStringLiteral("/nm40-cli");
    process.start(program, args);
    process.waitForFinished(20000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

const QString DefaultRequest = QStringLiteral("01 30 30 41 02 30 30 30 30 31 32 30 30 30 30 30 30 30 30 30 30 03 00");
} // namespace

TEST(CliSend, DemoAnswersAndTheLogGoesToStandardOutput)
{
    const CliRun run = RunCli({QStringLiteral("--port"), QStringLiteral("DEMO"), QStringLiteral("send"), DefaultRequest});
    EXPECT_EQ(run.Status, 0) << qPrintable(run.Err);
    const QStringList lines = run.Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << qPrintable(run.Out);
    EXPECT_EQ(lines[0], QStringLiteral("----- Произвольный запрос -----"));
    // The check byte (00 as typed) is recomputed: 0x43.
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" >> 01 30 30 41 02    30 30 30 30 31 32    30 30 30 30 30 30    30 30 30 30    03 43")))
        << qPrintable(lines[1]);
    EXPECT_TRUE(lines[2].contains(QStringLiteral(" << 01 30 30 41 02    30 30 30 30 31 32")));
}

TEST(CliSend, BadHexIsRefusedBeforeAnythingIsSent)
{
    const struct { const char* Hex; const char* Message; } rows[] = {
        {"01 30 3", "Неверная длина команды"},
        {"01 30 3G", "Некорректное значение"},
    };
    for (const auto& row : rows) {
        const CliRun run = RunCli({QStringLiteral("--port"), QStringLiteral("DEMO"), QStringLiteral("send"), QLatin1String(row.Hex)});
        EXPECT_NE(run.Status, 0);
        EXPECT_TRUE(run.Err.contains(QString::fromUtf8(row.Message))) << qPrintable(run.Err);
        EXPECT_TRUE(run.Out.isEmpty());
    }
}

TEST(CliSend, SilentControllerGivesResult101)
{
    VirtualController controller;
    controller.SetFaults(SimFaults {.Silent = true});
    PtyServer server(controller);
    ASSERT_TRUE(server.Start());
    const CliRun run = RunCli({QStringLiteral("--port"), server.DevicePath(), QStringLiteral("send"), DefaultRequest});
    EXPECT_EQ(run.Status, 101);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("101")));
    ASSERT_EQ(controller.Requests().size(), 1u);
    EXPECT_EQ(controller.Requests()[0], BuildFrame(0, 'A', "12", "0", "00", "00"));
}

TEST(CliSend, MissingPortIsAClearError)
{
    const CliRun run = RunCli({QStringLiteral("--port"), QStringLiteral("/dev/nm40-none"), QStringLiteral("send"), DefaultRequest});
    EXPECT_NE(run.Status, 0);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("Не могу открыть COM порт"))) << qPrintable(run.Err);
}
