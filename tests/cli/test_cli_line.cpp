// nm40-cli on a pseudo-terminal whose line misbehaves the way real lines do:
// a stray echo of one request, replies equal to their requests, a critical-
// error report of the controller in the middle of a job.
#include "base/own_messages.h"
#include "base/lang_table.h"
#include "link/frame.h"
#include "sim/pty_server.h"
#include "support/cli_process.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
CliResult RunOn(const LineOptions& line, const SimFaults& faults, const QStringList& args)
{
    VirtualController controller;
    controller.SetFaults(faults);
    PtyServer server(controller, line);
    if (!server.Start())
        return {};
    return RunCli(QStringList {QStringLiteral("--port"), server.DevicePath()} + args);
}

// Short read time-outs of the same meaning as the defaults: a silent line
// costs a test little.
const QStringList QuickLine {"--baud", "9600", "--read-interval", "20", "--read-timeout", "60",
                             "--read-multiplier", "2", "--password", "1234"};

// Files a long job reads, made by the tool itself from a controller that
// answers: an image, a parameter template, a configuration template.
struct JobFiles
{
    QTemporaryDir Dir;
    QString Image = Dir.filePath(QStringLiteral("good.nmi"));

    JobFiles()
    {
        VirtualController controller;
        PtyServer server(controller);
        if (!server.Start())
            return;
        const QStringList port {QStringLiteral("--port"), server.DevicePath()};
        RunCli(port + QStringList {"save-image", Image});
        RunCli(port + QStringList {"save-param-template", "Good", "--data-dir", Dir.path()});
        RunCli(port + QStringList {"save-config-template", "Good", "--data-dir", Dir.path()});
    }
    QString Path(const char* name) const { return Dir.filePath(QString::fromUtf8(name)); }
};

// Every long job and the single commands, with what each leaves behind when
// it succeeds.
struct JobRow
{
    const char* Name;
    QStringList Args;
    const char* Creates; // a file the job writes on success, in the job folder
};

QList<JobRow> EveryJob(const JobFiles& files, const QString& out)
{
    const QString data = files.Dir.path();
    return {
        {"write-param", {"write-param", "36", "000777", "--raw"}, nullptr},
        {"read-param", {"read-param", "36"}, nullptr},
        {"read-config", {"read-config"}, nullptr},
        {"read-params", {"read-params"}, nullptr},
        {"save-image", {"save-image", out + QStringLiteral("/new.nmi")}, "new.nmi"},
        {"restore-image", {"restore-image", files.Image}, nullptr},
        {"write-params", {"write-params", "Good", "--data-dir", data}, nullptr},
        {"write-config", {"write-config", data + QStringLiteral("/ConfigTemplates/Good.ini")}, nullptr},
        {"save-config-template", {"save-config-template", "New", "--data-dir", out}, "ConfigTemplates/New.ini"},
        {"save-param-template", {"save-param-template", "New", "--data-dir", out}, "ParamTemplates.ini"},
        {"totalizers", {"totalizers", "--csv", out + QStringLiteral("/sums.csv")}, "sums.csv"},
        {"test-link", {"test-link", "1"}, nullptr},
        {"censtar read-all", {"censtar", "read-all"}, nullptr},
    };
}
} // namespace

// A controller that never answers, on a two-wire line paced at 9600 that
// brings every request back, echo suppression off: no job takes the echo
// for the controller's confirmation or value. None succeeds, none prints or
// stores a value, and the line's echo is told once.
TEST(CliLine, OnAnEchoingLineASilentControllerFailsEveryJob)
{
    const JobFiles files;
    ASSERT_TRUE(QFile::exists(files.Image));
    FillDefaultLangTable();
    const QString echoTold = OwnMessage(227);
    for (const JobRow& row : EveryJob(files, QStringLiteral("%OUT%"))) {
        QTemporaryDir out;
        QStringList args = row.Args;
        args.replaceInStrings(QStringLiteral("%OUT%"), out.path());
        VirtualController controller;
        controller.SetFaults({.Silent = true});
        PtyServer server(controller, LineOptions {.Echo = true, .PaceBaud = 9600});
        ASSERT_TRUE(server.Start());
        const CliResult run = RunCli(QStringList {"--port", server.DevicePath()} + QuickLine + args);
        EXPECT_NE(run.Status, 0) << row.Name << ": " << qPrintable(run.Err);
        EXPECT_NE(run.Status, -1) << row.Name << ": the tool did not end";
        EXPECT_EQ(run.Err.count(echoTold), 1) << row.Name << ": " << qPrintable(run.Err);
        EXPECT_FALSE(run.Err.contains(LangString(100))) << row.Name << ": " << qPrintable(run.Err);
        EXPECT_FALSE(run.Out.contains(QLatin1String("777")) || run.Out.contains(QLatin1String("999")))
            << row.Name << ": " << qPrintable(run.Out);
        if (row.Creates) {
            EXPECT_FALSE(QFile::exists(out.filePath(QString::fromUtf8(row.Creates)))) << row.Name;
        }
        EXPECT_EQ(controller.ParamValue(0, 36), QByteArray("000999")) << row.Name;
    }
}

// Writes, reads and the image when the line echoes and the controller
// answers: the echo is passed over and each job does its work.
TEST(CliLine, OnAnEchoingLineTheJobsTakeTheControllersReply)
{
    const JobFiles files;
    ASSERT_TRUE(QFile::exists(files.Image));
    const QList<QByteArray> jobs {"write-param", "read-config", "save-image", "restore-image"};
    for (const JobRow& row : EveryJob(files, QStringLiteral("%OUT%"))) {
        if (!jobs.contains(QByteArray(row.Name)))
            continue;
        QTemporaryDir out;
        QStringList args = row.Args;
        args.replaceInStrings(QStringLiteral("%OUT%"), out.path());
        VirtualController controller;
        PtyServer server(controller, LineOptions {.Echo = true, .PaceBaud = 9600});
        ASSERT_TRUE(server.Start());
        const CliResult run = RunCli(QStringList {"--port", server.DevicePath(), "--baud", "9600", "--password", "1234"} + args);
        EXPECT_EQ(run.Status, 0) << row.Name << ": " << qPrintable(run.Err);
        if (row.Creates) {
            EXPECT_TRUE(QFile::exists(out.filePath(QString::fromUtf8(row.Creates)))) << row.Name;
        }
        if (QByteArray(row.Name) == "write-param") {
            EXPECT_EQ(controller.ParamValue(0, 36), QByteArray("000777")) << qPrintable(run.Err);
        }
    }
}

// A critical-error report in place of a reply, in front of one, or behind
// the password's reply: the job ends there with the report alone (exit 69),
// and nothing more is sent to the controller. The line brings each reply
// and report whole, whatever the machine's load.
TEST(CliLine, ACriticalReportWhileAReplyIsAwaitedEndsTheJob)
{
    FillDefaultLangTable();
    struct Row
    {
        const char* Name;
        SimFaults Faults;
        QStringList Args;
        std::size_t Requests; // what the controller heard in all
    };
    const Row rows[] = {
        {"in place of the password's reply", {.ReportInPlaceOf = 1}, {"write-param", "36", "17"}, 1},
        {"behind the password's reply", {.AfterReply = VirtualController::CriticalReport(SimReportCode, "\x01"), .AfterReplyOnly = 1},
         {"write-param", "36", "17"}, 1},
        {"in front of a reply mid-read", {.ReportInFrontOf = 4}, {"read-config"}, 4},
        {"in place of a reply mid-read", {.ReportInPlaceOf = 6}, {"read-params"}, 6},
        {"in place of a reply of the image", {.ReportInPlaceOf = 9}, {"save-image", "%OUT%/x.nmi"}, 9},
    };
    for (const Row& row : rows) {
        QTemporaryDir out;
        QStringList args = row.Args;
        args.replaceInStrings(QStringLiteral("%OUT%"), out.path());
        VirtualController controller;
        controller.SetFaults(row.Faults);
        PtyServer server(controller);
        ASSERT_TRUE(server.Start());
        const CliResult run = RunCli(QStringList {"--port", server.DevicePath()} + QuickLine + args);
        EXPECT_EQ(run.Status, 69) << row.Name << ": " << qPrintable(run.Err);
        EXPECT_EQ(run.Err.count(QLatin1String("0x1234")), 1) << row.Name << ": " << qPrintable(run.Err);
        EXPECT_FALSE(run.Err.contains(LangString(218))) << row.Name << ": " << qPrintable(run.Err);
        EXPECT_EQ(controller.RequestCount(), row.Requests) << row.Name;
        EXPECT_EQ(controller.ParamValue(0, 36), QByteArray("000999")) << row.Name;
        EXPECT_FALSE(QFile::exists(out.filePath(QStringLiteral("x.nmi")))) << row.Name;
    }
}

// The configuration read over a line that echoes one request once: the
// echo is never taken for the controller's answer, whichever request it is.
TEST(CliLine, AStrayEchoChangesNothingRead)
{
    const CliResult clean = RunOn({}, {}, {"read-config"});
    ASSERT_EQ(clean.Status, 0) << qPrintable(clean.Err);
    for (const int echoed : {1, 2, 5, 9}) {
        const CliResult run = RunOn(LineOptions {.EchoOnly = echoed}, {}, {"read-config"});
        EXPECT_EQ(run.Status, 0) << "echo of request " << echoed << ": " << qPrintable(run.Err);
        EXPECT_EQ(run.Out, clean.Out) << "echo of request " << echoed;
    }
}

// The controller confirms a write with the request's very bytes, on a line
// without delay and on one paced at its rate: the write is confirmed.
TEST(CliLine, WritesConfirmedWithTheirOwnBytes)
{
    for (const int baud : {0, 9600}) {
        VirtualController controller;
        PtyServer server(controller, LineOptions {.PaceBaud = baud});
        ASSERT_TRUE(server.Start());
        const CliResult run = RunCli({"--port", server.DevicePath(), "--baud", "9600", "--password", "1234",
                                      "write-param", "36", "17"});
        EXPECT_EQ(run.Status, 0) << "paced at " << baud << ": " << qPrintable(run.Err);
        EXPECT_EQ(controller.ParamValue(0, 36), QByteArray("000017")) << "paced at " << baud;
    }
}

// A report sent right behind the fifth reply of a configuration read stops
// the read and ends the run with the report, not with success.
TEST(CliLine, ACriticalReportMidJobEndsTheRun)
{
    SimFaults faults;
    faults.AfterReply = VirtualController::CriticalReport(0x4321, "\x09");
    faults.AfterReplyOnly = 5;
    const CliResult run = RunOn({}, faults, {"read-config"});
    EXPECT_EQ(run.Status, 69) << qPrintable(run.Err);
    EXPECT_TRUE(run.Err.contains(QLatin1String("0x4321"))) << qPrintable(run.Err);
}
