// nm40-cli configuration commands over the in-process virtual controller.
#include "support/cli_process.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {
QStringList Demo(const QStringList& args)
{
    return QStringList {QStringLiteral("--port"), QStringLiteral("DEMO")} + args;
}
} // namespace

TEST(CliConfig, ReadConfigPrintsTheGrid)
{
    const CliResult run = RunCli(Demo({"read-config"}));
    ASSERT_EQ(run.Status, 0) << qPrintable(run.Err);
    const QStringList lines = run.Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 14);
    EXPECT_EQ(lines[0], QStringLiteral("side addresses: yes, counts writable: yes, hoses: 8"));
    EXPECT_EQ(lines[2], QStringLiteral("1\t1\t4\t1+ 2+ 3+ 4+"));
    EXPECT_EQ(lines[4], QStringLiteral("3\t-\t0\t"));
    EXPECT_TRUE(run.Err.contains(QStringLiteral("%"))) << "progress on standard error";
}

TEST(CliConfig, TemplateRoundTripAndSkipUnchanged)
{
    QTemporaryDir data;
    const CliResult saved = RunCli(Demo({"save-config-template", "A/B", "--data-dir", data.path()}));
    ASSERT_EQ(saved.Status, 0) << qPrintable(saved.Err);
    const QString file = QDir(data.path()).filePath(QStringLiteral("ConfigTemplates/A%2F%B.ini"));
    ASSERT_TRUE(QFile::exists(file));

    // The same configuration again: only the readiness is asked.
    const CliResult same = RunCli(Demo({"write-config", file, "--skip-unchanged", "-v", "--password", "1234"}));
    ASSERT_EQ(same.Status, 0) << qPrintable(same.Err);
    EXPECT_EQ(same.Out, QStringLiteral("Конфигурация успешно сохранена\n"));
    EXPECT_FALSE(same.Err.contains(QStringLiteral("----- Запись"))) << qPrintable(same.Err);

    // Without skipping every value is written.
    const CliResult all = RunCli(Demo({"write-config", file, "-v", "--password", "1234"}));
    ASSERT_EQ(all.Status, 0) << qPrintable(all.Err);
    EXPECT_EQ(all.Err.count(QStringLiteral("----- Запись конфигурации рукава -----")), 8);
    EXPECT_EQ(all.Err.count(QStringLiteral("----- Запись нового количества рукавов на стороне -----")), 12);
}

TEST(CliConfig, BadTemplateFileIsAClearError)
{
    const CliResult run = RunCli(Demo({"write-config", "/nonexistent/x.ini"}));
    EXPECT_EQ(run.Status, 66);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("При чтении файла шаблона возникла ошибка"))) << qPrintable(run.Err);
}
