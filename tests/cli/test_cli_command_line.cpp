// nm40-cli's command line: what it refuses before the port is touched, what
// it sends for what it accepts, and its exit statuses.
#include "link/frame.h"
#include "sim/pty_server.h"
#include "support/cli_process.h"

#include <gtest/gtest.h>

#include <span>

namespace {
struct RefusedRow
{
    QStringList Args;
    const char* Message;
};

// Every row is a wrong command line: exit 64, the reason on standard error,
// nothing on standard output and not one byte to the controller.
void ExpectRefused(const RefusedRow& row, const CliResult& run, const VirtualController& controller)
{
    EXPECT_EQ(run.Status, 64) << qPrintable(run.Err);
    EXPECT_TRUE(run.Err.contains(QString::fromUtf8(row.Message))) << qPrintable(run.Err);
    EXPECT_TRUE(run.Out.isEmpty()) << qPrintable(run.Out);
    EXPECT_TRUE(controller.Requests().empty());
}

// The virtual controller on a pseudo-terminal: every request the tool sends
// is recorded there.
class CliCommandLine : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(Server.Start()); }

    CliResult Run(const QStringList& args)
    {
        return RunCli(QStringList {QStringLiteral("--port"), Server.DevicePath()} + args);
    }

    // Runs every row, with extra arguments behind its own: each one a
    // wrong command line (ExpectRefused).
    void ExpectAllRefused(std::span<const RefusedRow> rows, const QStringList& extra = {})
    {
        for (const RefusedRow& row : rows) {
            SCOPED_TRACE(qPrintable(row.Args.join(' ')));
            ExpectRefused(row, Run(row.Args + extra), Controller);
            Controller.ClearRequests();
        }
    }

    VirtualController Controller;
    PtyServer Server {Controller};
};
} // namespace

TEST_F(CliCommandLine, AddressesOutsideTheDeviceRangeAreRefused)
{
    const RefusedRow rows[] = {
        {{"read-param", "12", "--addr", "300"}, "--addr"},
        {{"read-param", "12", "--addr", "128"}, "--addr"},
        {{"read-param", "12", "--addr", "abc"}, "--addr"},
        {{"read-param", "12", "--addr=-1"}, "--addr"},
        {{"write-param", "12", "30", "--addr", "", "--password", "1234"}, "--addr"},
        {{"totalizer", "300"}, "totalizer takes"},
        {{"test-link", "0x10"}, "test-link takes"},
        {{"light", "256", "0", "on"}, "light takes"},
        {{"command-status", "-3"}, "Unknown option"},
    };
    ExpectAllRefused(rows);
}

// A device server's address that cannot be used is a wrong command line,
// told before any port is opened (the last --port given is the one used).
TEST_F(CliCommandLine, AnUnusableDeviceServerAddressIsAWrongCommandLine)
{
    const RefusedRow rows[] = {
        {{"read-config", "--port", "tcp://127.0.0.1"}, "--port"},
        {{"read-config", "--port", "rfc2217://:2000"}, "--port"},
        {{"read-config", "--port", "tcp://127.0.0.1:70000"}, "--port"},
        {{"read-config", "--port", "TCP://[::1:2000"}, "--port"},
    };
    ExpectAllRefused(rows);
}

TEST_F(CliCommandLine, TheHighestAddressIsSentAsItIs)
{
    const CliResult run = Run({"read-param", "12", "--addr", "127", "--direct", "--raw"});
    EXPECT_EQ(run.Status, 0) << qPrintable(run.Err);
    ASSERT_EQ(Controller.Requests().size(), 1u);
    EXPECT_EQ(Controller.Requests()[0], BuildFrame(127, 'A', "12", "0", "00", "00"));
}

TEST_F(CliCommandLine, ValuesTheWindowRefusesAreRefusedWithItsMessage)
{
    const RefusedRow rows[] = {
        // Digit pairs: the range of the catalogue, both digits typed.
        {{"write-param", "33", "0 / 9"}, "Веденное значение выходит за пределы допустимого диапазона. Допустимо: от 1 / 0 до 6 / 0"},
        {{"write-param", "39", "9"}, "Введено некорректное значение"},
        {{"write-param", "40", " / "}, "Не задано новое значение параметра"},
        // Read-only parameters get no editor, as typed or as on the wire.
        {{"write-param", "15", "5"}, "Параметр только для чтения"},
        {{"write-param", "579", "5", "--raw", "--direct"}, "Параметр только для чтения"},
        // The write password is never read.
        {{"read-param", "500"}, "Параметр только для записи"},
        {{"read-param", "500", "--raw", "--direct"}, "Параметр только для записи"},
        // Typed numbers.
        {{"write-param", "12", "2"}, "Веденное значение выходит за пределы допустимого диапазона. Допустимо: 0 или от 3 до 60"},
        {{"write-param", "32", "0,12"}, "Дискретность должна быть 0.05"},
        {{"write-param", "12", " "}, "Не задано новое значение параметра"},
        // Options: the chosen text must be one of them.
        {{"write-param", "5", "xx"}, "Введено некорректное значение: "},
        // As on the wire, and any code the catalogue lacks: one to six digits.
        {{"write-param", "12", "1a", "--raw"}, "Введено некорректное значение"},
        {{"write-param", "999", "1234567"}, "Значение 1234567 длиннее 6 символов"},
        {{"write-param", "12", "0000030", "--raw"}, "Значение 0000030 длиннее 6 символов"},
        // ...but a new password is not echoed on standard error.
        {{"write-param", "500", "7654321", "--raw"}, "Значение длиннее 6 символов"},
        {{"write-param", "999", ""}, "Не задано новое значение параметра"},
    };
    ExpectAllRefused(rows, {QStringLiteral("--password"), QStringLiteral("1234")});
}

TEST_F(CliCommandLine, AcceptedValuesGoOutAsTheWindowSendsThem)
{
    const struct { QStringList Args; QByteArray Code; QByteArray Wire; } rows[] = {
        {{"write-param", "33", "6 / 0"}, "33", "60"},
        {{"write-param", "33", "1/5"}, "33", "15"},
        {{"write-param", "30", "0.15"}, "30", "15"},
        {{"write-param", "12", "30"}, "12", "30"},
        {{"write-param", "999", "000042", "--direct"}, "999", "000042"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(qPrintable(row.Args.join(' ')));
        Controller.ClearRequests();
        Run(QStringList(row.Args) << "--password" << "1234");
        const std::vector<QByteArray> requests = Controller.Requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0], BuildFrame(0, 'A', "500", "1234", "00", "00"));
        EXPECT_EQ(requests[1], BuildFrame(0, 'B', row.Code, row.Wire, "00", "00"));
    }
}

// A write of the controller's line rate (code 42) at its own address that
// the controller took: the port follows it and says so; a refused write, a
// rate the port has already, or code 42 at another address leave the port.
TEST_F(CliCommandLine, AWriteOfTheLineRateMovesThePort)
{
    const QString written = QStringLiteral("Нет ошибок\n");
    const struct
    {
        QStringList Args;
        int Status;
        int Address;
        QString Out;
    } rows[] = {
        {{"write-param", "42", "19200", "--password", "1234"}, 0, 0,
         written + QStringLiteral("Порт программы теперь работает на 19200 бод.\n")},
        {{"write-param", "42", "8", "--raw", "--password", "1234"}, 0, 0,
         written + QStringLiteral("Порт программы теперь работает на 115200 бод.\n")},
        {{"write-param", "42", "9600", "--password", "1234"}, 0, 0, written},
        {{"write-param", "42", "5", "--raw", "--direct", "--addr", "3", "--password", "1234"}, 0, 3, written},
        {{"write-param", "42", "19200", "--password", "9999"}, 14, 0, QString()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(qPrintable(row.Args.join(' ')));
        Controller.ClearRequests();
        const CliResult run = Run(QStringList(row.Args) << "--baud" << "9600");
        EXPECT_EQ(run.Status, row.Status) << qPrintable(run.Err);
        EXPECT_EQ(run.Out, row.Out);
        const std::vector<QByteArray> requests = Controller.Requests();
        ASSERT_GE(requests.size(), 2u);
        EXPECT_EQ(requests[1].mid(0, 11), BuildFrame(std::uint8_t(row.Address), 'B', "42", "0", "00", "00").mid(0, 11));
    }
}

TEST_F(CliCommandLine, SideAndHoseParametersNeedTheirSideOrHose)
{
    // Address 0 is the controller itself: a side or hose parameter with no
    // address given would change the controller's own value.
    const RefusedRow rows[] = {
        {{"write-param", "22", "2,5"}, "parameter 22 is a side parameter"},
        {{"read-param", "32"}, "parameter 32 is a side parameter"},
        {{"read-param", "32", "--hose", "5"}, "parameter 32 is a side parameter"},
        {{"read-param", "579"}, "parameter 579 is a hose parameter"},
        {{"read-param", "579", "--side", "2"}, "parameter 579 is a hose parameter"},
        // The codes below 5 are answered at the hose address.
        {{"read-param", "4"}, "parameter 4 is a hose parameter"},
        {{"write-param", "22", "2,5", "--direct"}, "parameter 22 is a side parameter"},
        {{"write-param", "22", "2,5", "--side", "13"}, "--side takes a side number from 1 to 12"},
        {{"read-param", "579", "--hose", "0"}, "--hose takes a hose address from 1 to 127"},
        {{"read-param", "22", "--side", "2", "--addr", "2"}, "either --addr or --side/--hose"},
        {{"read-param", "22", "--side", "2", "--direct"}, "--direct sends to the address --addr gives"},
        {{"read-param", "999", "--hose", "5"}, "parameter 999 is not in the catalogue"},
    };
    ExpectAllRefused(rows, {QStringLiteral("--password"), QStringLiteral("1234")});
}

TEST_F(CliCommandLine, SideAndHoseParametersGoWhereTheOptionsSay)
{
    const struct
    {
        QStringList Args;
        int Address;
    } rows[] = {
        {{"read-param", "22", "--side", "2"}, 2},
        {{"read-param", "22", "--side", "2", "--hose", "40"}, 2},
        {{"read-param", "22", "--addr", "7"}, 7},
        {{"read-param", "579", "--hose", "17"}, 17},
        {{"read-param", "579", "--side", "3", "--hose", "17"}, 17},
        {{"read-param", "4", "--hose", "120"}, 120},
        {{"read-param", "22", "--addr", "9", "--direct"}, 9},
        // A controller parameter goes to the controller, wherever the options point.
        {{"read-param", "12", "--side", "3", "--hose", "40"}, 0},
        {{"read-param", "999"}, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(qPrintable(row.Args.join(' ')));
        Controller.ClearRequests();
        const CliResult run = Run(QStringList(row.Args) << "--raw");
        const std::vector<QByteArray> requests = Controller.Requests();
        ASSERT_FALSE(requests.empty()) << qPrintable(run.Err);
        const QByteArray code = row.Args[1].toLatin1();
        EXPECT_EQ(requests[0], BuildFrame(std::uint8_t(row.Address), 'A', code, "0", "00", "00"));
    }

    // The write of a side parameter: the password and the value both go to the side.
    Controller.ClearRequests();
    const CliResult written = Run({"write-param", "22", "2,5", "--side", "2", "--password", "1234"});
    EXPECT_EQ(written.Status, 0) << qPrintable(written.Err);
    const std::vector<QByteArray> requests = Controller.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], BuildFrame(2, 'A', "500", "1234", "00", "00"));
    EXPECT_EQ(requests[1], BuildFrame(2, 'B', "22", "250", "00", "00"));
}

TEST_F(CliCommandLine, ANewWritePasswordAboveFourDigitsIsProbed)
{
    const QByteArray A = "A", B = "B";
    const struct
    {
        const char* Name;
        QByteArray ControllerPassword;
        QStringList Args;
        int Status;
        std::vector<std::pair<QByteArray, QByteArray>> Sent; // command, field 2 of code 500
    } rows[] = {
        {"four digits need no probe", "1234", {"write-param", "500", "4321", "--password", "1234"}, 0,
         {{A, "1234"}, {B, "4321"}}},
        // The probe writes the old password back with the new number modulo
        // 65536 as the password: a controller that keeps the whole number
        // refuses it when that differs from the number...
        {"probe refused", "1234", {"write-param", "500", "70000", "--password", "1234"}, 0,
         {{A, "1234"}, {B, "70000"}, {A, "4464"}, {B, "1234"}}},
        // ...and takes it below 65536, where the two are the same: such a
        // password cannot be told from one kept in 16 bits and is taken back.
        {"below 65536 the probe is the password", "1234", {"write-param", "500", "20000", "--password", "1234"}, 12,
         {{A, "1234"}, {B, "20000"}, {A, "20000"}, {B, "1234"}}},
        // Taken: the controller holds the old password again.
        {"probe taken", "20000", {"write-param", "500", "20000", "--password", "20000"}, 12,
         {{A, "20000"}, {B, "20000"}, {A, "20000"}, {B, "20000"}}},
        {"as on the wire", "1234", {"write-param", "500", "20000", "--password", "1234", "--raw"}, 0,
         {{A, "1234"}, {B, "20000"}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        Controller.SetPassword(row.ControllerPassword);
        Controller.SetParamValue(0, 500, PadLeft6(row.ControllerPassword));
        Controller.ClearRequests();
        const CliResult run = Run(row.Args);
        EXPECT_EQ(run.Status, row.Status) << qPrintable(run.Err);
        if (row.Status == 12) {
            EXPECT_TRUE(run.Err.contains(QStringLiteral("Неверное значение параметра"))) << qPrintable(run.Err);
        }
        const std::vector<QByteArray> requests = Controller.Requests();
        ASSERT_EQ(requests.size(), row.Sent.size());
        for (size_t i = 0; i < requests.size(); ++i)
            EXPECT_EQ(requests[i], BuildFrame(0, row.Sent[i].first[0], "500", row.Sent[i].second, "00", "00")) << i;
    }
}

TEST_F(CliCommandLine, WrongCommandLinesExit64AndSendNothing)
{
    const RefusedRow rows[] = {
        {{"--frobnicate", "read-param", "12"}, "Unknown option 'frobnicate'"},
        {{}, "no command given"},
        {{"frobnicate"}, "unknown command"},
        {{"read-param"}, "read-param takes a parameter code"},
        {{"read-param", "12", "--baud", "fast"}, "--baud"},
        {{"read-param", "12", "--echo", "--no-echo"}, "--echo and --no-echo"},
        {{"read-param", "12", "--read-timeout", "soon"}, "--read-timeout"},
        {{"write-param", "12", "30", "--password", "1234567"}, "Неверная длина пароля"},
        {{"send", "01 30 3G"}, "Некорректное значение"},
    };
    ExpectAllRefused(rows);
}

TEST_F(CliCommandLine, ResultCodesOfTheControllerAreTheExitStatus)
{
    // Error 14 from the controller is the exit status, not taken for
    // anything of the tool's own.
    const CliResult wrong = Run({"write-param", "12", "30", "--password", "99"});
    EXPECT_EQ(wrong.Status, 14);
    EXPECT_TRUE(wrong.Err.contains(QStringLiteral("Не задан или неверный пароль для записи"))) << qPrintable(wrong.Err);
}

TEST(CliExitStatus, PortAndLogFailuresAreInputOutputErrors)
{
    const CliResult noPort = RunCli({"--port", "/dev/nm40-none", "read-param", "12"});
    EXPECT_EQ(noPort.Status, 74);
    EXPECT_TRUE(noPort.Err.contains(QStringLiteral("Не могу открыть COM порт"))) << qPrintable(noPort.Err);

    VirtualController controller;
    PtyServer server(controller);
    ASSERT_TRUE(server.Start());
    // A log that cannot be created: nothing is sent.
    const CliResult noFolder = RunCli({"--port", server.DevicePath(), "--log", "/nonexistent/x.log", "read-param", "12"});
    EXPECT_EQ(noFolder.Status, 74);
    EXPECT_TRUE(noFolder.Err.contains(QStringLiteral("/nonexistent/x.log"))) << qPrintable(noFolder.Err);
    EXPECT_TRUE(controller.Requests().empty());

    // A log whose lines cannot be written: the operation ran, the loss is reported.
    const CliResult full = RunCli({"--port", server.DevicePath(), "--log", "/dev/full", "read-param", "12"});
    EXPECT_EQ(full.Status, 74);
    EXPECT_EQ(full.Out, QStringLiteral("0\n"));
    EXPECT_TRUE(full.Err.contains(QStringLiteral("/dev/full"))) << qPrintable(full.Err);
}

TEST(CliHelp, HelpAndVersionAreConventional)
{
    const CliResult help = RunCli({"--help"});
    EXPECT_EQ(help.Status, 0);
    EXPECT_TRUE(help.Err.isEmpty()) << qPrintable(help.Err);
    EXPECT_TRUE(help.Out.startsWith(QStringLiteral("Usage: "))) << qPrintable(help.Out);
    for (const char* text : {"Exit status:", "64    wrong command line", "74    the port or the log file failed",
                             "--no-echo", "--read-timeout", "stored settings", "Ctrl+C"})
        EXPECT_TRUE(help.Out.contains(QLatin1String(text))) << text;

    const CliResult version = RunCli({"--version"});
    EXPECT_EQ(version.Status, 0);
    EXPECT_EQ(version.Out, QStringLiteral("nm40-cli " NM40_VERSION "\n"));
}
