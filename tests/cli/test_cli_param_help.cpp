// nm40-cli param-help: the help of a parameter without any port.
#include "support/cli_process.h"

#include <gtest/gtest.h>

TEST(CliParamHelp, PrintsTheHelpOrTheFallbackAndRefusesWhatItCannotKnow)
{
    // Each row gives the arguments, the expected exit status, a prefix that standard output must
    // start with, and a piece of text that standard error must contain.
    const struct { QStringList Args; int Status; const char* Out; const char* Err; } rows[] = {
        {{"param-help", "22"}, 0,
         "Минимальная доза отпуска, л\n\nДопустимые значения:\nОт 0,01 до 2,55 л.\n\nОписание:\n", ""},
        {{"param-help", "7"}, 0, "Скорость обмена в режиме преобразования интерфейсов, бод\n\nДопустимые значения:\n• 1200\n", ""},
        // No document: the name, the allowed values and the description as
        // the parameters page shows them.
        {{"param-help", "14"}, 0,
         "Параметр \"Режим совместимости с ПО АЗС ПЛЮС\"\nДопустимые значения: отключен; включен\n\n"
         "Только для ТРК NuovoPignone и Ливны КУП-20\n", ""},
        {{"param-help", "547"}, 1, "", "Справки по параметру 547 нет"},
        {{"param-help", "26"}, 0, "Автоматически посылать разрешение кнопки ПУСК в начале обмена\n", ""},
        {{"param-help"}, 64, "", "param-help takes a parameter code"},
        {{"param-help", "22", "23"}, 64, "", "param-help takes a parameter code"},
        {{"param-help", "abc"}, 64, "", "param-help takes a parameter code"},
        {{"param-help", "-5"}, 64, "", ""},
        {{"param-help", "1000000"}, 64, "", "param-help takes a parameter code"},
    };
    for (const auto& row : rows) {
        const CliResult run = RunCli(row.Args);
        EXPECT_EQ(run.Status, row.Status) << qPrintable(row.Args.join(' ')) << qPrintable(run.Err);
        const QString out = QString::fromUtf8(row.Out);
        // Only a prefix of the help is compared, so long descriptions need not be spelled out; an
        // empty expected text instead demands that nothing at all was printed.
        EXPECT_TRUE(out.isEmpty() ? run.Out.isEmpty() : run.Out.startsWith(out)) << qPrintable(run.Out);
        // Standard error is matched by substring, so a row with an empty expected text, such as
        // "-5", checks only the status and output.
        EXPECT_TRUE(run.Err.contains(QString::fromUtf8(row.Err))) << qPrintable(run.Err);
    }
}

TEST(CliParamHelp, EndsWithOneLineBreak)
{
    const CliResult run = RunCli({"param-help", "581"});
    ASSERT_EQ(run.Status, 0);
    EXPECT_TRUE(run.Out.endsWith(QStringLiteral("номер стороны и адрес рукава для него не важны.\n"))) << qPrintable(run.Out);
    // The help ends with exactly one line break: a second one would make the text end with two.
    EXPECT_FALSE(run.Out.endsWith(QStringLiteral("\n\n")));
}

// The port is never opened and nothing is sent: the help is there without a
// controller.
TEST(CliParamHelp, OpensNoPort)
{
    // The device path does not exist, yet the run succeeds, so the port is never opened.
    const CliResult missing = RunCli({"--port", "/dev/nm40-no-such-port", "param-help", "22"});
    EXPECT_EQ(missing.Status, 0) << qPrintable(missing.Err);
    const CliResult demo = RunCli({"--port", "DEMO", "-v", "param-help", "22"});
    EXPECT_EQ(demo.Status, 0);
    // Under -v each frame sent is logged with ">>", so its absence shows nothing went out on the
    // line.
    EXPECT_FALSE(demo.Err.contains(QStringLiteral(">>"))) << qPrintable(demo.Err);
}
