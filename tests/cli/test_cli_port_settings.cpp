// nm40-cli takes the window's stored port settings; its options override
// them for one run, and -v shows what is in effect.
#include "link/frame.h"
#include "sim/pty_server.h"
#include "support/cli_process.h"

#include <gtest/gtest.h>

TEST(CliPortSettings, StoredEchoCanBeSwitchedOffForTheRun)
{
    VirtualController controller;
    PtyServer server(controller); // a line without echo
    ASSERT_TRUE(server.Start());
    const StoredSettings echo {{QStringLiteral("Echo"), 1}};
    const QStringList read {QStringLiteral("--port"), server.DevicePath(), QStringLiteral("read-param"), QStringLiteral("12")};

    // The stored echo swallows the reply as if it were the echo.
    EXPECT_EQ(RunCli(read, {}, {}, echo).Status, 101);
    const CliResult off = RunCli(read + QStringList {QStringLiteral("--no-echo")}, {}, {}, echo);
    EXPECT_EQ(off.Status, 0) << qPrintable(off.Err);
    EXPECT_EQ(off.Out, QStringLiteral("0\n"));
}

TEST(CliPortSettings, VerboseTellsWhetherTheDriverTookLowLatency)
{
    VirtualController controller;
    PtyServer server(controller);
    ASSERT_TRUE(server.Start());
    const CliResult verbose = RunCli({"--port", server.DevicePath(), "-v", "read-param", "12"});
    EXPECT_EQ(verbose.Status, 0) << qPrintable(verbose.Err);
    EXPECT_TRUE(verbose.Err.contains(QLatin1String("low latency: not offered by the driver"))) << qPrintable(verbose.Err);
    const CliResult quiet = RunCli({"--port", server.DevicePath(), "read-param", "12"});
    EXPECT_FALSE(quiet.Err.contains(QLatin1String("low latency"))) << qPrintable(quiet.Err);
}

TEST(CliPortSettings, EchoOnATwoWireLine)
{
    VirtualController controller;
    PtyServer server(controller, LineOptions {.Echo = true});
    ASSERT_TRUE(server.Start());
    const CliResult run = RunCli({"--port", server.DevicePath(), "--echo", "read-param", "12"});
    EXPECT_EQ(run.Status, 0) << qPrintable(run.Err);
    EXPECT_EQ(run.Out, QStringLiteral("0\n"));
}

TEST(CliPortSettings, VerboseShowsTheSettingsInEffect)
{
    const StoredSettings stored {
        {QStringLiteral("Echo"), 1},
        {QStringLiteral("ComPort/BaudRate"), QStringLiteral("19200")},
        {QStringLiteral("ComPort/Parity"), QStringLiteral("Even")},
        {QStringLiteral("ComPort/Timeouts.ReadInterval"), 150},
        {QStringLiteral("ComPort/Timeouts.ReadTotalConstant"), 700},
    };
    const CliResult stored19200 = RunCli({"--port", "DEMO", "-v", "read-param", "12"}, {}, {}, stored);
    EXPECT_EQ(stored19200.Status, 101) << "the stored echo is in effect";
    for (const char* text : {"/Zarod/NM-40.conf", "port DEMO, 19200 baud, 8 data bits, parity even", "echo on",
                             "read interval 150 ms, read 700 ms + 50 ms per byte, write 200 ms + 50 ms per byte"})
        EXPECT_TRUE(stored19200.Err.contains(QLatin1String(text))) << text << "\n" << qPrintable(stored19200.Err);

    const CliResult overridden = RunCli({"--port", "DEMO", "-v", "--no-echo", "--baud", "4800", "--read-interval", "20",
                                         "--read-timeout", "900", "--read-multiplier", "3", "--write-timeout", "40",
                                         "--write-multiplier", "5", "read-param", "12"},
                                        {}, {}, stored);
    EXPECT_EQ(overridden.Status, 0) << qPrintable(overridden.Err);
    for (const char* text : {"port DEMO, 4800 baud", "echo off",
                             "read interval 20 ms, read 900 ms + 3 ms per byte, write 40 ms + 5 ms per byte"})
        EXPECT_TRUE(overridden.Err.contains(QLatin1String(text))) << text << "\n" << qPrintable(overridden.Err);
}

// A damaged stored time-out (a number far beyond any line's need) would make
// every exchange wait for weeks: it gives way to the default, as the same
// value on the command line is refused.
TEST(CliPortSettings, StoredTimeOutsBeyondTheLimitKeepTheDefaults)
{
    const StoredSettings stored {
        {QStringLiteral("ComPort/Timeouts.ReadInterval"), 2147483647},
        {QStringLiteral("ComPort/Timeouts.ReadTotalConstant"), 600001},
        {QStringLiteral("ComPort/Timeouts.ReadTotalMultiplier"), 600000},
        {QStringLiteral("ComPort/Timeouts.WriteTotalConstant"), -5},
    };
    const CliResult run = RunCli({"--port", "DEMO", "-v", "read-param", "12"}, {}, {}, stored);
    EXPECT_EQ(run.Status, 0) << qPrintable(run.Err);
    EXPECT_TRUE(run.Err.contains(
        QLatin1String("read interval 200 ms, read 800 ms + 600000 ms per byte, write 200 ms + 50 ms per byte")))
        << qPrintable(run.Err);
    const CliResult option = RunCli({"--port", "DEMO", "--read-interval", "600001", "read-param", "12"});
    EXPECT_EQ(option.Status, 64) << qPrintable(option.Err);
}

// The write password travels in field 2 of every read and write of
// parameter 500; the log under -v shows it masked, the rest of the frame as
// it went.
TEST(CliPortSettings, VerboseLogMasksThePassword)
{
    const CliResult run = RunCli({"--port", "DEMO", "-v", "--password", "4321", "write-param", "36", "17"});
    EXPECT_EQ(run.Status, 14) << "DEMO's password is another: " << qPrintable(run.Err);
    EXPECT_TRUE(run.Err.contains(QLatin1String(" >> 01 30 30 41 02    30 30 30 35 30 30    ** ** ** ** ** **    "
                                               "30 30 30 30    03 **")))
        << qPrintable(run.Err);
    EXPECT_FALSE(run.Err.contains(QLatin1String("34 33 32 31"))) << qPrintable(run.Err);
}

// Behind a raw device server the line is the server's: -v says its line
// settings are not applied from here; a port that sets its line says
// nothing of the kind. Nothing listens on port 1: the run stops at the open.
TEST(CliPortSettings, VerboseSaysARawServersLineSettingsAreNotApplied)
{
    const QLatin1String note("raw TCP: the rate, data bits, parity, stop bits and flow control are the device server's");
    const struct
    {
        const char* Port;
        bool Note;
    } cases[] = {
        {"tcp://127.0.0.1:1", true},
        {"TCP://127.0.0.1:1", true},
        {"rfc2217://127.0.0.1:1", false},
        {"DEMO", false},
    };
    for (const auto& c : cases) {
        const CliResult run = RunCli({"--port", c.Port, "-v", "read-param", "12"});
        EXPECT_EQ(run.Err.contains(note), c.Note) << c.Port << "\n" << qPrintable(run.Err);
        EXPECT_TRUE(run.Err.contains(QStringLiteral("port %1, 9600 baud").arg(QLatin1String(c.Port)))) << qPrintable(run.Err);
    }
}
