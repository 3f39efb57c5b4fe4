// nm40-cli's parameter list commands against the virtual controller on a
// pseudo-terminal: what goes out, what is printed, the exit statuses.
#include "link/frame.h"
#include "sim/pty_server.h"
#include "support/cli_process.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {
class CliParams : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(Server.Start()); }

    CliResult Run(const QStringList& args)
    {
        return RunCli(QStringList {QStringLiteral("--port"), Server.DevicePath()} + args);
    }
    bool Sent(int address, const QByteArray& code) const
    {
        const auto requests = Controller.Requests();
        const QByteArray frame = BuildFrame(std::uint8_t(address), 'A', code, "0", "00", "00");
        return std::find(requests.begin(), requests.end(), frame) != requests.end();
    }

    VirtualController Controller;
    PtyServer Server {Controller};
};
} // namespace

TEST_F(CliParams, ReadParamsPrintsEveryRowAsATemplateKeepsIt)
{
    Controller.SetParamValue(3, 22, "000255");
    Controller.ForgetParam(14);
    const CliResult run = Run({"read-params", "--side", "3", "--hose", "17"});
    ASSERT_EQ(run.Status, 0) << qPrintable(run.Err);
    const QStringList lines = run.Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 44);
    EXPECT_EQ(lines[0], QStringLiteral("22=2,55"));
    EXPECT_EQ(lines[3], QStringLiteral("03=2"));
    EXPECT_EQ(lines[7], QStringLiteral("07=9600"));
    EXPECT_TRUE(lines.contains(QStringLiteral("14=< не поддерживается >")));
    EXPECT_TRUE(lines.contains(QStringLiteral("33=2 / 2")));
    EXPECT_TRUE(lines.contains(QStringLiteral("500="))); // never read
    // Each parameter at its own address.
    EXPECT_TRUE(Sent(3, "22"));
    EXPECT_TRUE(Sent(17, "579"));
    EXPECT_TRUE(Sent(17, "3"));
    EXPECT_TRUE(Sent(0, "12"));
    EXPECT_FALSE(Sent(0, "500"));
    // Messages and the end status on standard error.
    EXPECT_TRUE(run.Err.contains(QStringLiteral("Параметр 14 не считан: Параметр не существует"))) << qPrintable(run.Err);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("Параметры считаны"))) << qPrintable(run.Err);
}

TEST_F(CliParams, ReadParamsExitsWithWhatFailed)
{
    SimFaults faults;
    // Sides are silent: their two rows fail, the run goes on.
    faults.SilentAddress = 1;
    Controller.SetFaults(faults);
    CliResult run = Run({"read-params"});
    EXPECT_EQ(run.Status, 1) << qPrintable(run.Err);
    EXPECT_TRUE(run.Out.startsWith(QStringLiteral("22=< нет ответа >\n32=< нет ответа >\n"))) << qPrintable(run.Out);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("Не все параметры считаны"))) << qPrintable(run.Err);

    // The last row fails: its result is the exit status.
    faults = {};
    faults.Silent = true;
    faults.OnlyCode = 581;
    Controller.SetFaults(faults);
    run = Run({"read-params"});
    EXPECT_EQ(run.Status, 101) << qPrintable(run.Err);
    EXPECT_TRUE(run.Out.contains(QStringLiteral("581=< нет ответа >\n")));

    // The hose's reply to code 03 is lost and the controller's own address,
    // asked again, lacks the code: the row failed on the line.
    faults = {};
    faults.SilentAddress = 1;
    faults.OnlyCode = 3;
    Controller.SetFaults(faults);
    Controller.ForgetParam(3);
    run = Run({"read-params"});
    EXPECT_EQ(run.Status, 1) << qPrintable(run.Err);
    EXPECT_TRUE(run.Out.contains(QStringLiteral("\n03=< нет ответа >\n"))) << qPrintable(run.Out);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("Параметр 03 не считан: "))) << qPrintable(run.Err);
    EXPECT_FALSE(run.Err.contains(QStringLiteral("Параметр 03 не считан: Параметр не существует"))) << qPrintable(run.Err);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("Не все параметры считаны"))) << qPrintable(run.Err);
}

TEST_F(CliParams, WrongSidesAndHosesExit64AndSendNothing)
{
    const QStringList rows[] = {
        {"read-params", "--side", "13"},
        {"read-params", "--side", "0"},
        {"read-params", "--hose", "128"},
        {"read-params", "--hose", "1x"},
        {"read-params", "extra"},
    };
    for (const QStringList& args : rows) {
        SCOPED_TRACE(qPrintable(args.join(' ')));
        const CliResult run = Run(args);
        EXPECT_EQ(run.Status, 64) << qPrintable(run.Err);
        EXPECT_TRUE(run.Out.isEmpty());
        EXPECT_TRUE(Controller.Requests().empty());
    }
}
