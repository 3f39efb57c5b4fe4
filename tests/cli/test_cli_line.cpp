// nm40-cli on a pseudo-terminal whose line misbehaves the way real lines do:
// a stray echo of one request, replies equal to their requests, a critical-
// error report of the controller in the middle of a job.
#include "link/frame.h"
#include "sim/pty_server.h"
#include "support/cli_process.h"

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
} // namespace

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
