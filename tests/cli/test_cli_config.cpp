// nm40-cli configuration commands over the in-process virtual controller.
#include "support/cli_process.h"
#include "support/config_template_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// Runs the nm40-cli configuration commands through RunCli and checks the exit status, standard
// output and standard error of each run. Demo puts the DEMO port option in front of every command
// line. The tests read the grid, save a template and write it back with and without
// --skip-unchanged, and check the ways a command is refused. Files go into QTemporaryDir folders,
// so each test starts from an empty data directory. With -v, standard error carries each exchange,
// so the tests look for '>>' or '-----' headings there to tell whether anything reached the
// controller.
QStringList Demo(const QStringList& args)
{
    return QStringList {QStringLiteral("--port"), QStringLiteral("DEMO")} + args;
}
} // namespace

TEST(CliConfig, ReadConfigPrintsTheGrid)
{
    // The output has fourteen non-empty lines: the summary, one more line, then the side rows.
    // lines[2] is side 1 and lines[4] is side 3, and their fields are separated by tabs.
    const CliResult run = RunCli(Demo({"read-config"}));
    ASSERT_EQ(run.Status, 0) << qPrintable(run.Err);
    const QStringList lines = run.Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 14);
    EXPECT_EQ(lines[0], QStringLiteral("side addresses: yes, counts writable: yes, hoses: 8"));
    EXPECT_EQ(lines[2], QStringLiteral("1\t1\t4\t1+ 2+ 3+ 4+"));
    // A side shown with '-' and a count of 0 still ends with a tab, so its hose column is an empty
    // string rather than a missing field.
    EXPECT_EQ(lines[4], QStringLiteral("3\t-\t0\t"));
    EXPECT_TRUE(run.Err.contains(QStringLiteral("%"))) << "progress on standard error";
}

TEST(CliConfig, TemplateRoundTripAndSkipUnchanged)
{
    QTemporaryDir data;
    const CliResult saved = RunCli(Demo({"save-config-template", "A/B", "--data-dir", data.path()}));
    ASSERT_EQ(saved.Status, 0) << qPrintable(saved.Err);
    // The slash in the name A/B is written as %2F% in the file name. The template therefore lands
    // in ConfigTemplates itself, not in a subfolder named A.
    const QString file = QDir(data.path()).filePath(QStringLiteral("ConfigTemplates/A%2F%B.ini"));
    ASSERT_TRUE(QFile::exists(file));

    // The same configuration again: only the readiness is asked.
    const CliResult same = RunCli(Demo({"write-config", file, "--skip-unchanged", "-v", "--password", "1234"}));
    ASSERT_EQ(same.Status, 0) << qPrintable(same.Err);
    EXPECT_EQ(same.Out, QStringLiteral("Конфигурация успешно сохранена\n"));
    // With -v every write shows a '----- ...' heading on standard error, so no heading means no
    // value was written.
    EXPECT_FALSE(same.Err.contains(QStringLiteral("----- Запись"))) << qPrintable(same.Err);

    // Without skipping every value is written.
    const CliResult all = RunCli(Demo({"write-config", file, "-v", "--password", "1234"}));
    ASSERT_EQ(all.Status, 0) << qPrintable(all.Err);
    // The 8 hose blocks match 'hoses: 8' in the read-config summary, and the 12 count blocks match
    // one per side. A template of another size changes both numbers.
    EXPECT_EQ(all.Err.count(QStringLiteral("----- Запись конфигурации рукава -----")), 8);
    EXPECT_EQ(all.Err.count(QStringLiteral("----- Запись нового количества рукавов на стороне -----")), 12);
}

TEST(CliConfig, BadTemplateFileIsAClearError)
{
    const CliResult run = RunCli(Demo({"write-config", "/nonexistent/x.ini"}));
    // 66 is the status the exit-status table gives an unreadable file (result 111). The message is
    // followed by the path in native separators and ': '.
    EXPECT_EQ(run.Status, 66);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("При чтении файла шаблона возникла ошибка. Шаблон не считан.\n")
                                 + QDir::toNativeSeparators(QStringLiteral("/nonexistent/x.ini: "))))
        << qPrintable(run.Err);
}

TEST(CliConfig, AnExistingTemplateIsReplacedOnlyWithOverwrite)
{
    QTemporaryDir data;
    const QStringList save = {"save-config-template", "T", "--data-dir", data.path(), "-v"};
    ASSERT_EQ(RunCli(Demo(save)).Status, 0);
    const QString file = QDir(data.path()).filePath(QStringLiteral("ConfigTemplates/T.ini"));
    QFile::remove(file);
    // The empty file stands for an earlier template of the same name, so the next save meets an
    // existing file.
    ASSERT_TRUE(QFile(file).open(QIODevice::WriteOnly)); // an old template, here empty

    const CliResult refused = RunCli(Demo(save));
    // 73 is CliEnd::CantCreate in the exit-status table. The check comes before any exchange, as
    // the missing '>>' lines show.
    EXPECT_EQ(refused.Status, 73);
    EXPECT_TRUE(refused.Err.contains(QStringLiteral("Шаблон с таким именем уже существует"))) << qPrintable(refused.Err);
    EXPECT_FALSE(refused.Err.contains(QStringLiteral(">>"))) << "nothing was sent";
    EXPECT_EQ(QFileInfo(file).size(), 0);

    EXPECT_EQ(RunCli(Demo(save + QStringList {"--overwrite"})).Status, 0);
    EXPECT_GT(QFileInfo(file).size(), 0);
}

TEST(CliConfig, WriteConfigExitsWithWhatWentWrong)
{
    QTemporaryDir data;
    // Each call rewrites the same t.ini in Latin-1 with Truncate, so a case sees only its own text
    // and none left over from the case before.
    const auto write = [&](const QString& text, const QStringList& extra = {}) {
        const QString file = QDir(data.path()).filePath(QStringLiteral("t.ini"));
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(text.toLatin1());
        out.close();
        return RunCli(Demo(QStringList {"write-config", file} + extra));
    };
    // A template the controller cannot take: refused, nothing sent.
    const CliResult range = write(ConfigTemplateText({{"1/KR1_Addr", "300"}}), {"--password", "1234", "-v"});
    // 65 is the status for data refused before anything was sent (result 113 in the exit-status
    // table). The error names the offending key and value.
    EXPECT_EQ(range.Status, 65);
    EXPECT_TRUE(range.Err.contains(QStringLiteral("KR1_Addr=300"))) << qPrintable(range.Err);
    EXPECT_FALSE(range.Err.contains(QStringLiteral(">>"))) << "nothing was sent";
    EXPECT_EQ(write(QStringLiteral("[Common]\nAllowSideAddr=1\n")).Status, 65);
    // A file cut after side 4: no side is written with an invented count.
    const CliResult cut = write(ConfigTemplateText({{"1/Count", "2"}}, 4), {"--password", "1234", "-v"});
    EXPECT_EQ(cut.Status, 65);
    EXPECT_TRUE(cut.Err.contains(QStringLiteral("нет секции [5]"))) << qPrintable(cut.Err);
    EXPECT_FALSE(cut.Err.contains(QStringLiteral(">>"))) << "nothing was sent";

    // A wrong password: the controller's result.
    const QString twoSides = ConfigTemplateText({{"1/Count", "4"}, {"2/Count", "4"}});
    const CliResult password = write(twoSides, {"--password", "0000"});
    // 14 is the controller's own code, passed through unchanged to the exit status, as the
    // exit-status table shows.
    EXPECT_EQ(password.Status, 14) << qPrintable(password.Err);

    // Slots within a count without an address take their slot number, as in
    // the window: hose 2 of side 1 goes out as address 2, switched off.
    const CliResult laidOut = write(twoSides, {"--password", "1234", "-v"});
    ASSERT_EQ(laidOut.Status, 0) << qPrintable(laidOut.Err);
    // Write ("B") of parameter 000102, value 000002.
    EXPECT_TRUE(laidOut.Err.contains(QStringLiteral(">> 01 30 30 42 02    30 30 30 31 30 32    30 30 30 30 30 32")))
        << qPrintable(laidOut.Err);
}
