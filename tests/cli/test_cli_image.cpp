// nm40-cli image commands over the in-process virtual controller.
#include "support/cli_process.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
QStringList Demo(const QStringList& args)
{
    return QStringList {QStringLiteral("--port"), QStringLiteral("DEMO")} + args;
}

QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}
} // namespace

TEST(CliImage, SaveRestoreAndReadBack)
{
    QTemporaryDir dir;
    const QString image = dir.filePath(QStringLiteral("dev.conf"));
    const CliResult saved = RunCli(Demo({"save-image", image}));
    ASSERT_EQ(saved.Status, 0) << qPrintable(saved.Err);
    EXPECT_EQ(saved.Out, QStringLiteral("Операция выполнена успешно\n"));
    EXPECT_TRUE(saved.Err.contains(QStringLiteral("Чтение параметров сторон..."))) << "progress on standard error";
    const QByteArray bytes = Read(image);
    EXPECT_EQ((bytes.size() - 360) % 16, 0);
    EXPECT_GT(bytes.size(), 360);

    const CliResult restored = RunCli(Demo({"restore-image", image, "--reread", "--password", "1234"}));
    ASSERT_EQ(restored.Status, 0) << qPrintable(restored.Err);
    const QStringList lines = restored.Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("Операция выполнена успешно"));
    EXPECT_EQ(lines[1], QStringLiteral("side addresses: yes, counts writable: yes, hoses: 8"));

    // Without --reread the configuration is not read afterwards.
    const CliResult plain = RunCli(Demo({"restore-image", image, "-v", "--password", "1234"}));
    ASSERT_EQ(plain.Status, 0) << qPrintable(plain.Err);
    EXPECT_EQ(plain.Out, QStringLiteral("Операция выполнена успешно\n"));
}

TEST(CliImage, RefusedBeforeAnythingIsSent)
{
    QTemporaryDir dir;
    const QString damaged = dir.filePath(QStringLiteral("bad.conf"));
    WriteBytes(damaged, "d41d8cd98f00b204e9800998ecf8427e");
    const struct
    {
        QStringList Args;
        int Status;
    } rows[] = {
        {{"restore-image", damaged, "-v", "--password", "1234"}, 65},
        {{"restore-image", dir.filePath("none.conf"), "-v", "--password", "1234"}, 66},
        {{"save-image", dir.filePath("no/such/folder/dev.conf"), "-v"}, 73},
        {{"save-image", "-v"}, 64},
        {{"restore-image", "-v"}, 64},
    };
    for (const auto& row : rows) {
        const CliResult run = RunCli(Demo(row.Args));
        EXPECT_EQ(run.Status, row.Status) << qPrintable(row.Args.join(' ')) << "\n" << qPrintable(run.Err);
        EXPECT_FALSE(run.Err.contains(QStringLiteral("-----"))) << "nothing sent: " << qPrintable(run.Err);
    }
    const CliResult bad = RunCli(Demo({"restore-image", damaged, "--password", "1234"}));
    EXPECT_TRUE(bad.Err.contains(QStringLiteral("Ошибка при чтении файла образа"))) << qPrintable(bad.Err);
}

TEST(CliImage, ARestoreThatFailsEndsWithTheResult)
{
    QTemporaryDir dir;
    const QString image = dir.filePath(QStringLiteral("dev.conf"));
    ASSERT_EQ(RunCli(Demo({"save-image", image})).Status, 0);
    const CliResult wrong = RunCli(Demo({"restore-image", image, "--password", "9999"}));
    EXPECT_EQ(wrong.Status, 14) << qPrintable(wrong.Err);
    EXPECT_TRUE(wrong.Err.contains(QStringLiteral("При записи образа возникли проблемы"))) << qPrintable(wrong.Err);
    EXPECT_TRUE(wrong.Out.isEmpty());
}

TEST(CliImage, ViewWritesThePage)
{
    QTemporaryDir dir;
    const QString image = dir.filePath(QStringLiteral("dev.conf"));
    ASSERT_EQ(RunCli(Demo({"save-image", image})).Status, 0);

    const CliResult inData = RunCli({"view-image", image, "--data-dir", dir.path()});
    ASSERT_EQ(inData.Status, 0) << qPrintable(inData.Err);
    const QString page = dir.filePath(QStringLiteral("Temp.html"));
    EXPECT_EQ(inData.Out, page + QLatin1Char('\n'));
    EXPECT_TRUE(Read(page).startsWith("<html>\r\n"));

    const QString other = dir.filePath(QStringLiteral("page.html"));
    const CliResult named = RunCli({"view-image", image, "-o", other});
    ASSERT_EQ(named.Status, 0) << qPrintable(named.Err);
    EXPECT_EQ(Read(other), Read(page));

    EXPECT_EQ(RunCli({"view-image", page, "-o", other}).Status, 66);
    EXPECT_EQ(Read(other), Read(page)) << "a failed view leaves the old page";
    EXPECT_EQ(RunCli({"view-image", image, "-o", dir.filePath("no/page.html")}).Status, 73);
}

TEST(CliImage, CompareLikeCmp)
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.conf"));
    const QString b = dir.filePath(QStringLiteral("b.conf"));
    ASSERT_EQ(RunCli(Demo({"save-image", a})).Status, 0);
    ASSERT_EQ(RunCli(Demo({"save-image", b})).Status, 0);

    const CliResult same = RunCli({"compare-images", a, b});
    EXPECT_EQ(same.Status, 0);
    EXPECT_EQ(same.Out, QStringLiteral("Образы идентичны\n"));

    // One value changed by hand: the record of parameter 12 at address 0.
    QByteArray bytes = Read(b);
    const QByteArray record = QByteArray("\x00\x00\x00\x00\x00\x0C\x00\x00\x00\x06", 10);
    const qsizetype at = bytes.indexOf(record);
    ASSERT_GT(at, 0);
    bytes.replace(at + 10, 6, "000007");
    WriteBytes(b, bytes);
    const CliResult different = RunCli({"compare-images", a, b});
    EXPECT_EQ(different.Status, 1);
    EXPECT_EQ(different.Out, QStringLiteral("Образы различны:\nУровень 0, адрес 0, параметр 12: 000000 / 000007\n"));

    EXPECT_EQ(RunCli({"compare-images", a}).Status, 2);
    EXPECT_EQ(RunCli({"compare-images", a, b, a}).Status, 2);
    const CliResult missing = RunCli({"compare-images", a, dir.filePath("none.conf")});
    EXPECT_EQ(missing.Status, 2);
    EXPECT_TRUE(missing.Err.contains(QStringLiteral("Ошибка при открытии файла образа")));
}
