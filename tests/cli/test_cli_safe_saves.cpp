// nm40-cli on a disk that fails its writes: every command that saves a file
// ends with 74 and the file and the system's reason on standard error, and
// the old file stays byte for byte with no temporary beside it. The log
// file it creates is readable by its owner alone.
#include "base/message_format.h"
#include "base/own_messages.h"
#include "support/cli_process.h"
#include "support/failing_disk.h"
#include "support/test_files.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {
const QByteArray OldBytes = QByteArrayLiteral("[Old]\r\n01=1\r\n03=2\r\n05=3\r\n");

CliResult RunCliOn(FaultyFolder& folder, const QStringList& args)
{
    QTemporaryDir config;
    QProcess process;
    PrepareCli(process, config.path());
    folder.Prepare(process);
    process.setArguments(QStringList {QStringLiteral("--port"), QStringLiteral("DEMO")} + args);
    process.start();
    process.closeWriteChannel();
    process.waitForFinished(60000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

// The names in the folder of a file, the filler of a full disk left out.
QStringList NamesBeside(const QString& path)
{
    QStringList names = QFileInfo(path).dir().entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                        QDir::Name);
    names.removeAll(QStringLiteral("filler"));
    return names;
}
} // namespace

class CliSafeSaves : public ::testing::TestWithParam<DiskFault>
{
};

TEST_P(CliSafeSaves, EverySaveCommandEndsWith74AndKeepsTheOldFile)
{
    // An image to show, away from the failing disk.
    QTemporaryDir elsewhere;
    const QString image = elsewhere.filePath(QStringLiteral("dev.conf"));
    ASSERT_EQ(RunCli({"--port", "DEMO", "save-image", image}).Status, 0);

    struct Case
    {
        const char* Name;
        QString Target; // relative to the folder
        QStringList Args; // "%F" stands for the folder
    };
    const Case cases[] = {
        {"save-param-template", "ParamTemplates.ini", {"save-param-template", "T", "--data-dir", "%F"}},
        {"save-image", "dev.conf", {"save-image", "%F/dev.conf"}},
        {"save-config-template --overwrite", "ConfigTemplates/T.ini",
         {"save-config-template", "T", "--overwrite", "--data-dir", "%F"}},
        {"view-image", "page.html", {"view-image", image, "-o", "%F/page.html"}},
        {"totalizers --csv", "sums.csv", {"totalizers", "--csv", "%F/sums.csv"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        FaultyFolder folder(GetParam());
        NM40_SKIP_UNLESS_FAULTY(folder);
        const QString target = folder.FilePath(c.Target);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(target).path()));
        WriteAll(target, OldBytes);
        QStringList args = c.Args;
        args.replaceInStrings(QStringLiteral("%F"), folder.Path());

        const CliResult run = RunCliOn(folder, args);
        EXPECT_EQ(run.Status, 74) << qPrintable(run.Err);
        EXPECT_TRUE(run.Err.contains(target + QStringLiteral(": ") + DiskFaultReason(GetParam()))) << qPrintable(run.Err);
        EXPECT_FALSE(run.Out.contains(QStringLiteral("Шаблон сохранен"))) << qPrintable(run.Out);
        EXPECT_FALSE(run.Out.contains(QStringLiteral("Операция выполнена успешно"))) << qPrintable(run.Out);
        EXPECT_EQ(ReadAll(target), OldBytes);
        EXPECT_EQ(NamesBeside(target), QStringList {QFileInfo(target).fileName()}) << "a temporary was left";
    }
}

// The exchange log on a disk that fails: the loss is told in the run's
// language when it happens, before the command's own outcome, and the run
// goes on; the status is the command's own, or 74 for one that succeeded.
TEST_P(CliSafeSaves, ALogThatCannotBeWrittenIsToldWhenItFails)
{
    FaultyFolder folder(GetParam());
    NM40_SKIP_UNLESS_FAULTY(folder);
    const QString log = folder.FilePath(QStringLiteral("exchange.log"));
    const QString told = FormatMessage(OwnMessage(605), log, DiskFaultReason(GetParam()));
    const struct { QStringList Args; int Status; QString Outcome; } rows[] = {
        {{"read-config"}, 74, QString()},
        // No such parameter at the controller: its own status and message.
        {{"read-param", "999", "--direct"}, 10, QStringLiteral("Параметр не существует")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(qPrintable(row.Args.join(' ')));
        QFile::remove(log);
        const CliResult run = RunCliOn(folder, QStringList {QStringLiteral("--log"), log} + row.Args);
        EXPECT_EQ(run.Status, row.Status) << qPrintable(run.Err);
        const qsizetype at = run.Err.indexOf(told);
        ASSERT_GE(at, 0) << qPrintable(run.Err);
        EXPECT_EQ(run.Err.count(told), 1) << qPrintable(run.Err);
        if (!row.Outcome.isEmpty())
            EXPECT_GT(run.Err.indexOf(row.Outcome, at), at) << "the loss is told before the outcome: " << qPrintable(run.Err);
        else
            EXPECT_TRUE(run.Out.startsWith(QStringLiteral("side addresses: "))) << "the command ran on: " << qPrintable(run.Out);
    }
}

INSTANTIATE_TEST_SUITE_P(Disks, CliSafeSaves, ::testing::Values(DiskFault::Full, DiskFault::SizeLimit),
                         [](const auto& info) { return info.param == DiskFault::Full ? "Full" : "SizeLimit"; });

TEST(CliSafeReads, AnImageThatIsAPipeIsRefusedAtOnce)
{
    QTemporaryDir dir;
    const QString pipe = dir.filePath(QStringLiteral("dev.conf"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    for (const char* command : {"restore-image", "view-image"}) {
        SCOPED_TRACE(command);
        const CliResult run = RunCli({"--port", "DEMO", command, pipe, "--password", "1234"});
        EXPECT_EQ(run.Status, 66) << qPrintable(run.Err);
        EXPECT_TRUE(run.Err.contains(pipe + QStringLiteral(": "))) << qPrintable(run.Err);
        EXPECT_FALSE(run.Err.contains(QStringLiteral(">>"))) << "nothing was sent";
    }
}

TEST(CliLog, ALogFileTheRunCreatesIsReadableByItsOwnerAlone)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("exchange.log"));
    const CliResult run = RunCli({"--port", "DEMO", "--log", log, "read-config"});
    ASSERT_EQ(run.Status, 0) << qPrintable(run.Err);
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(log).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, mode_t(0600));
    EXPECT_GT(status.st_size, 0);
}
