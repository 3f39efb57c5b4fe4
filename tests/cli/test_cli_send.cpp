// nm40-cli as a user runs it: a separate process, its output and exit status.
#include "link/frame.h"
#include "support/cli_process.h"
#include "sim/pty_server.h"


#include <gtest/gtest.h>

namespace {
// One request shared by three tests, given as one argument of space-separated hex bytes. The
// silent-controller test compares what reaches the controller with BuildFrame(0, 'A', "12", "0",
// "00", "00"), so this text and that call must change together.
const QString DefaultRequest = QStringLiteral("01 30 30 41 02 30 30 30 30 31 32 30 30 30 30 30 30 30 30 30 30 03 00");
} // namespace

TEST(CliSend, DemoAnswersAndTheLogGoesToStandardOutput)
{
    // The port name DEMO makes the tool answer from its own virtual controller, so no device or
    // pseudo-terminal is needed.
    const CliResult run = RunCli({QStringLiteral("--port"), QStringLiteral("DEMO"), QStringLiteral("send"), DefaultRequest});
    EXPECT_EQ(run.Status, 0) << qPrintable(run.Err);
    const QStringList lines = run.Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Exactly three lines are expected: the heading, the request and the reply. Any extra line the
    // tool prints on standard output fails here.
    ASSERT_EQ(lines.size(), 3) << qPrintable(run.Out);
    EXPECT_EQ(lines[0], QStringLiteral("----- Произвольный запрос -----"));
    // The check byte (00 as typed) is recomputed: 0x43.
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" >> 01 30 30 41 02    30 30 30 30 31 32    30 30 30 30 30 30    30 30 30 30    03 43")))
        << qPrintable(lines[1]);
    // Only the reply's opening bytes are fixed here; the rest of the reply and its check byte come
    // from the controller.
    EXPECT_TRUE(lines[2].contains(QStringLiteral(" << 01 30 30 41 02    30 30 30 30 31 32")));
}

TEST(CliSend, BadHexIsRefusedBeforeAnythingIsSent)
{
    // One row has an incomplete last byte and the other a digit that is not hex. Each row is
    // paired with the message that only that refusal gives.
    const struct { const char* Hex; const char* Message; } rows[] = {
        {"01 30 3", "Неверная длина команды"},
        {"01 30 3G", "Некорректное значение"},
    };
    for (const auto& row : rows) {
        const CliResult run = RunCli({QStringLiteral("--port"), QStringLiteral("DEMO"), QStringLiteral("send"), QLatin1String(row.Hex)});
        EXPECT_NE(run.Status, 0);
        EXPECT_TRUE(run.Err.contains(QString::fromUtf8(row.Message))) << qPrintable(run.Err);
        // An empty standard output shows that no log line was printed, so nothing reached the
        // port.
        EXPECT_TRUE(run.Out.isEmpty());
    }
}

TEST(CliSend, SilentControllerGivesResult101)
{
    VirtualController controller;
    controller.SetFaults(SimFaults {.Silent = true});
    PtyServer server(controller);
    ASSERT_TRUE(server.Start());
    const CliResult run = RunCli({QStringLiteral("--port"), server.DevicePath(), QStringLiteral("send"), DefaultRequest});
    // Status 101 is how the tool exits when the device does not answer.
    EXPECT_EQ(run.Status, 101);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("Устройство не отвечает"))) << qPrintable(run.Err);
    // Exactly one request means the silent controller got no repeat. It also means the typed check
    // byte was recomputed before sending.
    ASSERT_EQ(controller.Requests().size(), 1u);
    EXPECT_EQ(controller.Requests()[0], BuildFrame(0, 'A', "12", "0", "00", "00"));
}

TEST(CliSend, MissingPortIsAClearError)
{
    // A device path that does not exist: opening the port fails before any request is built.
    const CliResult run = RunCli({QStringLiteral("--port"), QStringLiteral("/dev/nm40-none"), QStringLiteral("send"), DefaultRequest});
    EXPECT_NE(run.Status, 0);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("Не могу открыть COM порт"))) << qPrintable(run.Err);
}
