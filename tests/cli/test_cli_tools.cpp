// nm40-cli's service tools against the virtual controller (two sides of four
// hoses, addresses 1..8; hose n's counter is 123456 + 1000 n hundredths):
// the totalizer table and its file, the Censtar channels, and command lines
// refused before anything is sent.
#include "base/own_messages.h"
#include "base/text1251.h"
#include "link/commands.h"
#include "support/cli_job.h"
#include "support/cli_process.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

namespace {
QStringList Demo(const QStringList& args)
{
    return QStringList {QStringLiteral("--port"), QStringLiteral("DEMO")} + args;
}

// "1244,56" with this system's decimal separator, as the tool prints it.
QString Number(const char* text)
{
    return QString::fromLatin1(text).replace(QLatin1Char(','), QLocale::system().decimalPoint());
}
} // namespace

TEST(CliTools, TotalizersPrintTheTableAndSaveTheFile)
{
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("sums.csv"));
    const CliResult run = RunCli(Demo({"totalizers", "--csv", csv}));
    ASSERT_EQ(run.Status, 0) << qPrintable(run.Err);
    const QStringList lines = run.Out.split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 13);
    EXPECT_EQ(lines[0], QStringLiteral("\tРукав 1\tРукав 2\tРукав 3\tРукав 4\tРукав 5\tРукав 6\tРукав 7\tРукав 8"));
    EXPECT_EQ(lines[1], QStringLiteral("Сторона 1\t") + Number("1244,56\t1254,56\t1264,56\t1274,56") + QStringLiteral("\t\t\t\t"));
    EXPECT_EQ(lines[3], QStringLiteral("Сторона 3\t\t\t\t\t\t\t\t"));

    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const QString text = FromCp1251(bytes);
    EXPECT_TRUE(text.startsWith(QStringLiteral(";Рукав 1;Рукав 2;Рукав 3;Рукав 4;Рукав 5;Рукав 6;Рукав 7;Рукав 8;\r\n"
                                               "Сторона 1;")
                                + Number("1244,56;1254,56;1264,56;1274,56") + QStringLiteral(";;;;;\r\n")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("Сторона 12;;;;;;;;;\r\n")));
    EXPECT_EQ(bytes.count('\n'), 13);
}

TEST(CliTools, CenstarChannels)
{
    const struct { QStringList Args; const char* Out; } rows[] = {
        {{"censtar", "read", "2"}, "Канал 2: 2\n"},
        {{"censtar", "write", "3", "12", "--password", "1234"}, "Канал 3: 12\n"},
        {{"censtar", "read-all"}, "Канал 1: 1\nКанал 2: 2\nКанал 3: 3\nКанал 4: 4\nКанал 5: 5\nКанал 6: 6\n"},
        {{"censtar", "write-all", "6", "5", "4", "3", "2", "1", "--password", "1234"},
         "Канал 1: 6\nКанал 2: 5\nКанал 3: 4\nКанал 4: 3\nКанал 5: 2\nКанал 6: 1\n"},
    };
    for (const auto& row : rows) {
        const CliResult run = RunCli(Demo(row.Args));
        EXPECT_EQ(run.Status, 0) << qPrintable(row.Args.join(' ')) << qPrintable(run.Err);
        EXPECT_EQ(run.Out, QString::fromUtf8(row.Out)) << qPrintable(row.Args.join(' '));
    }
    // A wrong password stops a write run at its first channel.
    const CliResult wrong = RunCli(Demo({"censtar", "write-all", "1", "2", "3", "4", "5", "6", "--password", "99"}));
    EXPECT_EQ(wrong.Status, 14);
    EXPECT_EQ(wrong.Out, QStringLiteral("Канал 1: Не задан или неверный пароль для записи\n"));
}

TEST(CliTools, ALightingCommandPrintsItsResultAndNoProgress)
{
    // Followed until the dispenser reports it done: a wait with no steps,
    // so standard error stays empty.
    const CliResult run = RunCli(Demo({"light", "1", "5", "on"}));
    EXPECT_EQ(run.Status, 0) << qPrintable(run.Err);
    EXPECT_EQ(run.Out, QStringLiteral("Операция выполнена успешно\n"));
    EXPECT_EQ(run.Err, QString());
}

TEST(CliTools, WrongCommandLinesSendNothing)
{
    QTemporaryDir dir;
    const struct { QStringList Args; int Status; const char* Err; } rows[] = {
        {{"censtar"}, 64, "censtar takes"},
        {{"censtar", "read", "7"}, 64, "censtar takes"},
        {{"censtar", "read", "0"}, 64, "censtar takes"},
        {{"censtar", "write", "1", "33"}, 64, "censtar takes"},
        {{"censtar", "write", "1"}, 64, "censtar takes"},
        {{"censtar", "write-all", "1", "2", "3", "4", "5"}, 64, "censtar takes"},
        {{"censtar", "write-all", "1", "2", "3", "4", "5", "x"}, 64, "censtar takes"},
        {{"censtar", "erase"}, 64, "censtar takes"},
        {{"totalizers", "1"}, 64, "totalizers takes no arguments"},
        {{"totalizers", "--csv", dir.filePath(QStringLiteral("none/sums.csv"))}, 73, "none/sums.csv"},
        {{"totalizers", "--csv", dir.path()}, 73, ""},
        {{"test-link", "128"}, 64, "test-link takes"},
    };
    for (const auto& row : rows) {
        const CliResult run = RunCli(Demo(row.Args + QStringList {QStringLiteral("-v")}));
        EXPECT_EQ(run.Status, row.Status) << qPrintable(row.Args.join(' ')) << qPrintable(run.Err);
        EXPECT_TRUE(run.Err.contains(QString::fromUtf8(row.Err))) << qPrintable(run.Err);
        EXPECT_FALSE(run.Err.contains(QStringLiteral(">>"))) << "nothing may be sent: " << qPrintable(row.Args.join(' '));
    }
}

// Against a controller of the test's own.
TEST_F(CliJobTest, TotalizersExitWithTheFirstFailedReading)
{
    Controller.SetFaults(SimFaults {.SilentAddress = 3, .SilentCommand = '3'});
    Controller.WithState([](SimState& s) {
        s.Dispensers.At(2).Totalizer = 99900000;
        s.Dispensers.At(2).TotalizerValid = false;
        s.Dispensers.At(7).TotalizerError = 13;
    });
    Start({"totalizers"});
    const CliResult run = Finish();
    EXPECT_EQ(run.Status, 101) << qPrintable(run.Err);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("Устройство не отвечает"))) << qPrintable(run.Err);
    const QStringList lines = run.Out.split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[1], QStringLiteral("Сторона 1\t") + Number("1244,56\t1000,00") + QStringLiteral("\tErr: 101\t")
                            + Number("1274,56") + QStringLiteral("\t\t\t\t"));
    EXPECT_EQ(lines[2], QStringLiteral("Сторона 2\t") + Number("1284,56\t1294,56") + QStringLiteral("\tErr: 13\t")
                            + Number("1314,56") + QStringLiteral("\t\t\t\t"));
}

TEST_F(CliJobTest, TestLinkPrintsThePanelsTexts)
{
    Controller.WithState([](SimState& s) {
        SimDispenser& d = s.Dispensers.At(5);
        d.Link = false;
        d.NozzleLifted = true;
        d.Status = 1;
    });
    Start({"test-link", "5"});
    const CliResult run = Finish();
    EXPECT_EQ(run.Status, 0) << qPrintable(run.Err);
    EXPECT_EQ(run.Out, QStringLiteral("Связи контроллера с ТРК нет (адрес 5)\nГотовность к пуску\nКран снят\n"));
}

TEST_F(CliJobTest, CenstarRunsGoOnPastAnEmptyChannel)
{
    Controller.WithState([](SimState& s) {
        s.Censtar.Channels[1] = 255;
        s.Censtar.BusyReads = 1; // channel 1 answers busy once, after a pause the address
    });
    Start({"censtar", "read-all"});
    const CliResult run = Finish();
    EXPECT_EQ(run.Status, 101) << qPrintable(run.Err);
    EXPECT_EQ(run.Out, QStringLiteral("Канал 1: 1\nКанал 2: Устройство не отвечает\nКанал 3: 3\nКанал 4: 4\n"
                                      "Канал 5: 5\nКанал 6: 6\n"));
    EXPECT_TRUE(run.Err.contains(QStringLiteral("Канал 2: Устройство не отвечает"))) << qPrintable(run.Err);
    const std::vector<QByteArray> numbers = Controller.WithState([](SimState& s) { return s.Censtar.RequestNumbers; });
    ASSERT_EQ(numbers.size(), 7u);
    EXPECT_EQ(numbers[0], QByteArray("000001"));
    EXPECT_EQ(numbers[1], QByteArray("000001"));
    EXPECT_EQ(numbers[6], QByteArray("000006"));
}

// The adapter unplugged in the middle of a channel run: the run stops there
// with the port's failure, the system's reason told, and exits as every other
// lost port does (74), not with the tool's internal result number.
TEST_F(CliJobTest, APortLostMidCenstarRunExitsAsAFailedPort)
{
    Controller.SetFaults(SimFaults {.DelayMs = 10});
    Start({"censtar", "read-all"});
    ASSERT_TRUE(WaitForRequests([](const std::vector<QByteArray>& requests) { return requests.size() >= 2; }));
    Server.Stop();
    const CliResult run = Finish();

    EXPECT_EQ(run.Status, 74) << qPrintable(run.Err);
    const QString reason = QStringLiteral("(error code %1: ").arg(EIO) + QString::fromLocal8Bit(std::strerror(EIO));
    EXPECT_TRUE(run.Err.contains(reason)) << qPrintable(run.Err);
}

namespace {
enum class LineFault { PortLost, Silent };

// A run of the tool against a controller of its own on a pseudo-terminal,
// whose line fails once the controller has seen what the row waits for: the
// pseudo-terminal closed (an adapter pulled out), or the controller silent.
struct FaultyLineRun
{
    VirtualController Controller;
    PtyServer Server {Controller};
    QTemporaryDir Config;
    QProcess Process;

    ~FaultyLineRun()
    {
        if (Process.state() != QProcess::NotRunning) {
            Process.kill();
            Process.waitForFinished();
        }
    }
};

int CountCommand(const std::vector<QByteArray>& requests, char command)
{
    return int(std::count_if(requests.begin(), requests.end(),
                             [command](const QByteArray& r) { return r.size() > 3 && r[3] == command; }));
}
} // namespace

// Each long job, the line failing in the middle: what the job had done by
// then is kept and shown, and the run ends with the failure's status and
// message, never with one that hides it.
TEST_F(CliJobTest, ALineFailingMidJobEndsTheRunWithItsOwnStatus)
{
    QTemporaryDir files;
    const QString csv = files.filePath(QStringLiteral("sums.csv"));
    const QString image = files.filePath(QStringLiteral("dev.conf"));
    const QString reason = QStringLiteral("(error code %1: ").arg(EIO) + QString::fromLocal8Bit(std::strerror(EIO));
    using Requests = std::vector<QByteArray>;
    using Check = std::function<void(const CliResult&)>;
    const auto noOutput = [](const CliResult& run) { EXPECT_EQ(run.Out, QString()); };
    const auto noImage = [&](const CliResult&) { EXPECT_FALSE(QFile::exists(image)); };
    // Totalizers: the hoses read before the failure are printed and saved;
    // the one that met it shows its result, and those after are marked as
    // not read (the port gone) or failed (silence).
    const auto totalizers = [&](const QString& after) {
        return [&, after](const CliResult& run) {
            const QStringList lines = run.Out.split(QLatin1Char('\n'));
            ASSERT_GE(lines.size(), 3) << qPrintable(run.Out);
            EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Сторона 1\t") + Number("1244,56\t"))) << qPrintable(lines[1]);
            EXPECT_TRUE(lines[2].contains(QStringLiteral("Сторона 2\t") + after + QLatin1Char('\t') + after))
                << qPrintable(lines[2]);
            QFile saved(csv);
            ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
            const QString text = FromCp1251(saved.readAll());
            EXPECT_TRUE(text.contains(QStringLiteral("Сторона 1;") + Number("1244,56;"))) << qPrintable(text);
            EXPECT_TRUE(text.contains(QStringLiteral("Сторона 2;;;;;;;;;\r\n"))) << qPrintable(text);
            QFile::remove(csv);
        };
    };
    const struct
    {
        const char* Job;
        QStringList Args;
        std::function<bool(const Requests&)> FailWhen;
        LineFault Fault;
        int Status;
        QString Err; // what standard error must say
        Check Done;
        int DelayMs = 10; // the controller's pause before each reply
    } rows[] = {
        {"totalizers", {"totalizers", "--csv", csv}, [](const Requests& r) { return CountCommand(r, '3') >= 2; },
         LineFault::PortLost, 74, reason, totalizers(OwnMessage(503))},
        {"totalizers", {"totalizers", "--csv", csv}, [](const Requests& r) { return CountCommand(r, '3') >= 2; },
         LineFault::Silent, 101, ErrorText(Results::NoReply), totalizers(QStringLiteral("Err: 101"))},
        // Followed until the dispenser reports the command done: the port
        // gone meanwhile is no "command executing".
        {"light", {"light", "1", "5", "on"}, [](const Requests& r) { return CountCommand(r, ':') >= 3; },
         LineFault::PortLost, 74, reason, noOutput},
        // The controller silent while the command runs: the state it last
        // told, as the commands window shows it.
        {"light", {"light", "1", "5", "on"}, [](const Requests& r) { return CountCommand(r, ':') >= 3; },
         LineFault::Silent, 201, ErrorText(Results::CommandStateOf(1)), noOutput},
        // The port gone while the state's reply is awaited.
        {"command-status", {"command-status", "1"}, [](const Requests& r) { return !r.empty(); }, LineFault::PortLost,
         74, reason, noOutput, 1000},
        {"read-config", {"read-config"}, [](const Requests& r) { return r.size() >= 5; }, LineFault::PortLost, 74,
         reason, noOutput},
        {"read-config", {"read-config"}, [](const Requests& r) { return r.size() >= 5; }, LineFault::Silent, 101,
         ErrorText(Results::NoReply), noOutput},
        {"save-image", {"save-image", image}, [](const Requests& r) { return r.size() >= 40; }, LineFault::PortLost,
         74, reason, noImage},
        {"save-image", {"save-image", image}, [](const Requests& r) { return r.size() >= 40; }, LineFault::Silent,
         101, ErrorText(Results::NoReply), noImage},
        {"read-params", {"read-params"}, [](const Requests& r) { return r.size() >= 10; }, LineFault::PortLost, 74,
         reason,
         [](const CliResult& run) { EXPECT_TRUE(run.Out.startsWith(QStringLiteral("22=0"))) << qPrintable(run.Out); }},
        {"read-params", {"read-params"}, [](const Requests& r) { return r.size() >= 10; }, LineFault::Silent, 101,
         ErrorText(Results::NoReply),
         [](const CliResult& run) { EXPECT_TRUE(run.Out.startsWith(QStringLiteral("22=0"))) << qPrintable(run.Out); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.Job) + (row.Fault == LineFault::PortLost ? ", port lost" : ", silent"));
        FaultyLineRun line;
        line.Controller.SetFaults(SimFaults {.DelayMs = row.DelayMs});
        // A lighting command that runs until the line fails.
        line.Controller.WithState([](SimState& s) { s.Dispensers.Switches.CommandRunMs = 60000; });
        ASSERT_TRUE(line.Server.Start());
        PrepareCli(line.Process, line.Config.path());
        // Short time-outs: a silent controller ends each exchange soon.
        line.Process.setArguments(QStringList {"--port", line.Server.DevicePath(), "--read-interval", "20",
                                               "--read-timeout", "150", "--read-multiplier", "0"}
                                  + row.Args);
        line.Process.start();
        ASSERT_TRUE(line.Process.waitForStarted());
        line.Process.closeWriteChannel();
        const bool running = ::WaitForRequests(line.Process, line.Controller, row.FailWhen);
        if (row.Fault == LineFault::PortLost)
            line.Server.Stop();
        else
            line.Controller.SetFaults(SimFaults {.Silent = true});
        ASSERT_TRUE(running) << "the job ended before the fault";
        line.Process.waitForFinished(60000);
        const CliResult run {line.Process.exitStatus() == QProcess::NormalExit ? line.Process.exitCode() : -1,
                             QString::fromLocal8Bit(line.Process.readAllStandardOutput()),
                             QString::fromLocal8Bit(line.Process.readAllStandardError())};
        EXPECT_EQ(run.Status, row.Status) << qPrintable(run.Err);
        EXPECT_TRUE(run.Err.contains(row.Err)) << qPrintable(run.Err);
        row.Done(run);
    }
}
