// nm40-cli while a job runs on the controller: Ctrl+C cancels it as the
// window's Cancel button does, and a critical-error report of the controller
// ends the run.
#include "base/lang_table.h"
#include "link/commands.h"
#include "link/exchange.h"
#include "link/frame.h"
#include "sim/pty_server.h"
#include "support/cli_job.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

namespace {
// True when the frame has the full frame length, a ':' as its fourth byte and the given
// two-character code at offset 19; shorter or longer frames never match.
bool IsDispenserCommand(const QByteArray& frame, const char* code)
{
    return frame.size() == FrameLength && frame[3] == ':' && frame.mid(19, 2) == code;
}
} // namespace

TEST_F(CliJobTest, CtrlCInterruptsTheDispenserCommandBeingFollowed)
{
    // The simulated command runs for 600000 ms, so the tool is still following it when the signal
    // arrives rather than having seen it finish.
    Controller.WithState([](SimState& s) { s.Dispensers.Switches.CommandRunMs = 600000; });
    Start({"light", "3", "5", "on"});
    // The lighting command went out and the tool asks for its state.
    ASSERT_TRUE(WaitForRequests([](const std::vector<QByteArray>& requests) {
        const auto command = std::find_if(requests.begin(), requests.end(),
                                          [](const QByteArray& r) { return IsDispenserCommand(r, "02"); });
        // Requires at least one request after the lighting command, which shows the tool has moved
        // on to polling the command's state.
        return command != requests.end() && std::next(command) != requests.end();
    }));
    ::kill(pid_t(Process.processId()), SIGINT);
    const CliResult run = Finish();

    const std::vector<QByteArray> requests = Controller.Requests();
    ASSERT_FALSE(requests.empty());
    // The very last frame the controller heard must be the cancel with code "99", so nothing is
    // sent after the cancel.
    EXPECT_EQ(requests.back(), BuildFrame(3, ':', "0", "0", "00", "99"));
    // Exactly one cancel frame: the interrupt must not make the tool repeat it.
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(), [](const QByteArray& r) { return IsDispenserCommand(r, "99"); }), 1);
    // The dispenser reports the command cancelled.
    EXPECT_EQ(run.Status, 203) << qPrintable(run.Err);
    EXPECT_TRUE(run.Err.contains(ErrorText(Results::CommandStateOf(3)))) << qPrintable(run.Err);
    EXPECT_TRUE(run.Out.isEmpty()) << qPrintable(run.Out);
}

TEST_F(CliJobTest, CtrlCCancelsAConfigurationRead)
{
    // Slow replies keep the read going long after the first request.
    Controller.SetFaults(SimFaults {.DelayMs = 50});
    Start({"read-config"});
    // Any first request is enough, because the 50 ms delay per reply keeps the rest of the read
    // pending.
    ASSERT_TRUE(WaitForRequests([](const std::vector<QByteArray>& requests) { return !requests.empty(); }));
    ::kill(pid_t(Process.processId()), SIGINT);
    const CliResult run = Finish();
    // 107 is the exit status these cancelled jobs end with, unlike the 203 of a cancelled
    // dispenser command.
    EXPECT_EQ(run.Status, 107) << qPrintable(run.Err);
    EXPECT_TRUE(run.Err.contains(ErrorText(Results::Cancelled))) << qPrintable(run.Err);
    EXPECT_TRUE(run.Out.isEmpty()) << qPrintable(run.Out);
}

TEST_F(CliJobTest, CtrlCStopsTheTotalizersAndTheChannelRunsBetweenExchanges)
{
    // Command is the byte at offset 3 that marks the requests to count, and Total is how many such
    // requests a finished run would send.
    struct Row { QStringList Args; char Command; int Total; };
    const Row rows[] = {
        {{"totalizers"}, '3', 8},            // eight hoses switched on
        {{"censtar", "read-all"}, 'A', 6},   // six channels
    };
    for (const Row& row : rows) {
        // Requests from the previous row are dropped so each row counts only its own run.
        Controller.ClearRequests();
        Controller.SetFaults(SimFaults {.DelayMs = 100});
        const auto count = [&row](const std::vector<QByteArray>& requests) {
            return std::count_if(requests.begin(), requests.end(), [&row](const QByteArray& r) {
                // For 'A' only frames with "00015" at offset 5 are counted; the other row counts
                // every frame with its command byte.
                return r.size() == FrameLength && r[3] == row.Command && (row.Command != 'A' || r.mid(5, 5) == "00015");
            });
        };
        Start(row.Args);
        ASSERT_TRUE(WaitForRequests([&](const std::vector<QByteArray>& requests) { return count(requests) >= 1; }));
        ::kill(pid_t(Process.processId()), SIGINT);
        const CliResult run = Finish();
        EXPECT_EQ(run.Status, 107) << qPrintable(run.Err);
        // Fewer than Total, for example under 8 for the totalizers, shows the loop stopped between
        // exchanges instead of running to its end.
        EXPECT_LT(count(Controller.Requests()), row.Total) << qPrintable(row.Args.join(' '));
    }
}

TEST_F(CliJobTest, CtrlCCancelsAParameterListRead)
{
    Controller.SetFaults(SimFaults {.DelayMs = 50});
    Start({"read-params"});
    ASSERT_TRUE(WaitForRequests([](const std::vector<QByteArray>& requests) { return !requests.empty(); }));
    ::kill(pid_t(Process.processId()), SIGINT);
    const CliResult run = Finish();
    EXPECT_EQ(run.Status, 107) << qPrintable(run.Err);
    EXPECT_TRUE(run.Err.contains(ErrorText(Results::Cancelled))) << qPrintable(run.Err);
    // Fewer than 43 requests in all shows the list read stopped before its end.
    EXPECT_LT(Controller.Requests().size(), 43u);
    // What was read is printed all the same; the rest stays empty.
    EXPECT_TRUE(run.Out.endsWith(QStringLiteral("581=\n"))) << qPrintable(run.Out);
}

TEST_F(CliJobTest, CriticalErrorReportIsShownAndEndsTheRun)
{
    QTemporaryDir data;
    // A first, uninterrupted run writes the template file that write-config reads below, in the
    // same data folder.
    ASSERT_EQ(RunCli({"--port", Server.DevicePath(), "save-config-template", "T", "--data-dir", data.path()}).Status, 0);
    // Without the readiness parameter the tool waits for the controller
    // after writing, and sends nothing meanwhile.
    Controller.WithState([](SimState& s) { s.Sides.Switches.Readiness = false; });
    Controller.ClearRequests();
    Start({"write-config", QDir(data.path()).filePath(QStringLiteral("ConfigTemplates/T.ini")), "--password", "1234"});
    const QByteArray readiness = BuildFrame(0, 'A', "530", "0", "00", "00");
    ASSERT_TRUE(WaitForRequests([&](const std::vector<QByteArray>& requests) {
        // The tool is waiting once this readiness request is the last one heard, so the report
        // arrives during the wait.
        return !requests.empty() && requests.back() == readiness;
    })) << qPrintable(Finish().Err);
    const QByteArray report = VirtualController::CriticalReport(0x0A1B, QByteArray("\x01\xFE", 2));
    Server.SendUnsolicited(report);
    const CliResult run = Finish();

    EXPECT_EQ(run.Status, 69) << qPrintable(run.Err);
    // Bytes 7 to 10 of the report are what the text is built from; CRLF is turned into LF to match
    // the tool's error output.
    const QString text = ExchangeEngine::FatalReportText(report.mid(7, 4)).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    EXPECT_TRUE(run.Err.contains(text)) << qPrintable(run.Err);
    EXPECT_FALSE(run.Out.contains(LangString(18))) << "no success after a critical error";
    EXPECT_EQ(Controller.Requests().back(), readiness) << "nothing sent after the report";
}

TEST_F(CliJobTest, CtrlCCancelsAnImageBeingSavedAndTheOldFileStays)
{
    QTemporaryDir data;
    const QString image = QDir(data.path()).filePath(QStringLiteral("dev.conf"));
    // The old backup is written first so the test can tell whether the interrupted save replaced
    // it.
    QFile old(image);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the old backup");
    old.close();
    Controller.SetFaults(SimFaults {.DelayMs = 50});
    Start({"save-image", image});
    // Well into the device values.
    ASSERT_TRUE(WaitForRequests([](const std::vector<QByteArray>& requests) {
        return std::any_of(requests.begin(), requests.end(), [](const QByteArray& r) { return r.mid(5, 6) == "000012"; });
    }));
    ::kill(pid_t(Process.processId()), SIGINT);
    const CliResult run = Finish();
    EXPECT_EQ(run.Status, 107) << qPrintable(run.Err);
    EXPECT_TRUE(run.Out.isEmpty()) << qPrintable(run.Out);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    // The content is unchanged, so the cancelled save left the existing image file untouched
    // rather than truncating or replacing it.
    EXPECT_EQ(old.readAll(), QByteArray("the old backup"));
}
