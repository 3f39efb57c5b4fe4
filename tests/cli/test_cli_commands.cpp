// nm40-cli commands over the in-process virtual controller.
#include "base/text1251.h"
#include "support/cli_process.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {
QStringList Demo(const QStringList& args)
{
    // The port name DEMO puts every run on the virtual controller, so no serial device is needed.
    return QStringList {QStringLiteral("--port"), QStringLiteral("DEMO")} + args;
}
} // namespace

TEST(CliCommands, PrintResultsAndExitWithTheResultCode)
{
    // Out is an expected start of standard output, and an empty Out requires no output at all. Err
    // must appear somewhere in standard error.
    const struct { QStringList Args; int Status; const char* Out; const char* Err; } rows[] = {
        {{"read-param", "33"}, 0, "2 / 2\n", ""},
        {{"read-param", "33", "--raw"}, 0, "000022\n", ""},
        {{"read-param", "999"}, 10, "", "Параметр не существует"},
        {{"read-param", "x"}, 64, "", "read-param takes a parameter code"},
        {{"command-status", "4"}, 0, "0\tнет команды, готов принять команду\n", ""},
        {{"interface-mode"}, 0, "Подана команда перехода в режим сопряжения\n", ""},
        {{"test-link", "4"}, 0, "Связь контроллера с ТРК есть (адрес 4)\nГотовность к пуску\nКран установлен\n", ""},
        {{"frobnicate"}, 64, "", "unknown command"},
    };
    for (const auto& row : rows) {
        const CliResult run = RunCli(Demo(row.Args));
        EXPECT_EQ(run.Status, row.Status) << qPrintable(row.Args.join(' ')) << qPrintable(run.Err);
        const QString out = QString::fromUtf8(row.Out);
        // Only the start of the output is compared, so extra lines after the expected ones do not
        // fail a row.
        EXPECT_TRUE(out.isEmpty() ? run.Out.isEmpty() : run.Out.startsWith(out)) << qPrintable(run.Out);
        // An empty Err is contained in any text, so rows with "" place no demand on standard
        // error.
        EXPECT_TRUE(run.Err.contains(QString::fromUtf8(row.Err))) << qPrintable(run.Err);
    }
}

TEST(CliCommands, WritePasswordFromOptionEnvironmentOrTerminal)
{
    // The virtual controller's password is 1234.
    EXPECT_EQ(RunCli(Demo({"write-param", "12", "30", "--password", "1234"})).Status, 0);
    // The second argument is fed to standard input and the third is added to the environment.
    EXPECT_EQ(RunCli(Demo({"write-param", "12", "30"}), {}, {{"NM40_PASSWORD", "1234"}}).Status, 0);
    EXPECT_EQ(RunCli(Demo({"write-param", "12", "30"}), "1234\n").Status, 0);
    const CliResult wrong = RunCli(Demo({"write-param", "12", "30", "--password", "99"}));
    EXPECT_EQ(wrong.Status, 14);
    EXPECT_TRUE(wrong.Err.contains(QStringLiteral("Не задан или неверный пароль для записи")));
    // An empty line typed for the password ends the run with status 16, not 14.
    const CliResult none = RunCli(Demo({"write-param", "12", "30"}), "\n");
    EXPECT_EQ(none.Status, 16);
    // A refused password is asked for once more on the terminal, saying why.
    const CliResult again = RunCli(Demo({"write-param", "12", "30", "--password", "99"}), "1234\n");
    EXPECT_EQ(again.Status, 0) << qPrintable(again.Err);
    EXPECT_TRUE(again.Err.contains(QStringLiteral("Устройство не приняло пароль"))) << qPrintable(again.Err);
    // The second typed password is never read: the refused "98" ends the run with the controller's
    // 14.
    const CliResult twice = RunCli(Demo({"write-param", "12", "30", "--password", "99"}), "98\n1234\n");
    EXPECT_EQ(twice.Status, 14) << "asked once, not until it fits";
    // A seven-digit password is refused by the tool itself with 64, before the controller is
    // asked.
    const CliResult tooLong = RunCli(Demo({"write-param", "12", "30", "--password", "1234567"}));
    EXPECT_EQ(tooLong.Status, 64);
    EXPECT_TRUE(tooLong.Err.contains(QStringLiteral("Неверная длина пароля")));
}

TEST(CliCommands, TypedValuesAreCheckedBeforeAnythingIsSent)
{
    // -v would log every sent frame with ">>", so the absence of ">>" shows that the bad value
    // stopped the run before sending.
    const CliResult run = RunCli(Demo({"write-param", "12", "abc", "--password", "1234", "-v"}));
    EXPECT_EQ(run.Status, 64);
    EXPECT_FALSE(run.Err.contains(QStringLiteral(">>"))) << "nothing may be sent";
}

TEST(CliCommands, ExchangeLogToStandardErrorOrAFile)
{
    const CliResult verbose = RunCli(Demo({"read-param", "12", "-v"}));
    EXPECT_EQ(verbose.Out, QStringLiteral("0\n"));
    EXPECT_TRUE(verbose.Err.contains(QStringLiteral("----- Чтение параметра -----")));
    EXPECT_TRUE(verbose.Err.contains(QStringLiteral(" >> 01 30 30 41 02    30 30 30 30 31 32")));

    // The temporary directory and the log in it are removed when the test ends.
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("exchange.log"));
    ASSERT_EQ(RunCli(Demo({"totalizer", "5", "--log", log})).Status, 0);
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The log file is written in code page 1251 with CRLF line ends, unlike the UTF-8 text that -v
    // writes to standard error.
    const QString text = FromCp1251(file.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("----- Чтение суммарного счетчика -----\r\n"))) << qPrintable(text);
}
