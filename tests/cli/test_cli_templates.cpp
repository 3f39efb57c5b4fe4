// nm40-cli parameter template commands, against the virtual controller in
// the tool itself and on a pseudo-terminal.
#include "base/text1251.h"
#include "link/frame.h"
#include "sim/pty_server.h"
#include "support/built_in_texts.h"
#include "support/cli_job.h"
#include "support/cli_process.h"
#include "support/test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace {
QString ReadText(const QString& path)
{
    QFile file(path);
    // An unreadable file gives "<missing>" rather than an empty string, so a failed save shows up
    // as an obvious mismatch instead of matching empty text.
    return file.open(QIODevice::ReadOnly) ? FromCp1251(file.readAll()) : QStringLiteral("<missing>");
}

QStringList Demo(const QStringList& args)
{
    // DEMO routes every run through the tool's built-in virtual controller.
    return QStringList {QStringLiteral("--port"), QStringLiteral("DEMO")} + args;
}

// The requests of a verbose run's exchange log, without their times.
QStringList Requests(const QString& log)
{
    QStringList requests;
    for (const QString& line : log.split(QLatin1Char('\n'))) {
        // The request starts right after the four-character marker, and everything before it is
        // dropped. For example, "t >> 01 30" yields "01 30". Reply lines use a different marker
        // and are skipped.
        const qsizetype at = line.indexOf(QStringLiteral(" >> "));
        if (at >= 0)
            requests.append(line.mid(at + 4).trimmed());
    }
    return requests;
}

// Each test gets a fresh temporary data folder, so ParamTemplates.ini starts out absent.
class CliParamTemplateTest : public ::testing::Test
{
protected:
    QString File() const { return QDir(Data.path()).filePath(QStringLiteral("ParamTemplates.ini")); }
    QStringList With(const QStringList& args) const
    {
        // The -v flag puts the exchange log on standard error, which is all Requests reads.
        // Without it Requests would always be empty, and every "nothing sent" check would pass
        // whatever the tool did.
        return Demo(args + QStringList {QStringLiteral("--data-dir"), Data.path(), QStringLiteral("-v")});
    }

    QTemporaryDir Data;
};
} // namespace

TEST(CliParamTemplates, ListsTheTemplatesWithKeysInFileOrder)
{
    QTemporaryDir data;
    const QString path = QDir(data.path()).filePath(QStringLiteral("ParamTemplates.ini"));
    // With no template file the command still succeeds and prints nothing.
    const CliResult none = RunCli({"param-templates", "--data-dir", data.path()});
    EXPECT_EQ(none.Status, 0) << qPrintable(none.Err);
    EXPECT_EQ(none.Out, QString()) << "no file: no templates";

    // The section with no keys is left out of the listing, and the others keep the order they have
    // in the file.
    WriteAll(path, QStringLiteral("[АЗС 2]\r\n12=1\r\n[Пустой]\r\n[a]\r\n22=2,55\r\n"));
    const CliResult listed = RunCli({"param-templates", "--data-dir", data.path()});
    EXPECT_EQ(listed.Status, 0) << qPrintable(listed.Err);
    EXPECT_EQ(listed.Out, QStringLiteral("АЗС 2\na\n"));

    const CliResult extra = RunCli({"param-templates", "x", "--data-dir", data.path()});
    // An extra argument is a command-line error: 64.
    EXPECT_EQ(extra.Status, 64);

    QFile::remove(path);
    // A folder where the file should be makes reading fail, which gives 66 and a message, not an
    // empty list.
    ASSERT_TRUE(QDir().mkpath(path));
    const CliResult unreadable = RunCli({"param-templates", "--data-dir", data.path()});
    EXPECT_EQ(unreadable.Status, 66);
    EXPECT_TRUE(unreadable.Err.contains(QStringLiteral("При чтении файла шаблонов возникла ошибка"))) << qPrintable(unreadable.Err);
}

TEST_F(CliParamTemplateTest, WriteParamsSendsThePasswordBeforeEachValueInCatalogueOrder)
{
    // Listed out of catalogue order; a marker, a read-only row and the
    // password are never sent.
    WriteAll(File(), QStringLiteral("[T]\r\n12=30\r\n33=4/2\r\n579=77\r\n14=< не поддерживается >\r\n"
                                    "500=4321\r\n05=Тип 2\r\n22=2,5\r\n"));
    const CliResult run = RunCli(With({"write-params", "T", "--password", "1234"}));
    ASSERT_EQ(run.Status, 0) << qPrintable(run.Err);
    EXPECT_EQ(run.Out, QStringLiteral("Параметры записаны\n"));
    // The password row is not sent. The run still succeeds, with only a warning on standard error.
    EXPECT_TRUE(run.Err.contains(QStringLiteral("Шаблон содержит значение пароля записи (код 500)"))) << qPrintable(run.Err);

    // The password itself stays out of the log.
    const QString password0 = QStringLiteral("01 30 30 41 02    30 30 30 35 30 30    ** ** ** ** ** **    30 30 30 30    03 **");
    // The file lists codes 12, 33, 579, 14, 500, 05, 22, but only 22, 05, 12 and 33 are written,
    // in that order. Each write follows a password frame at the same address; code 22 uses the
    // side address, the rest use address 0. The run ends with a read of 530.
    const QStringList expected {
        // code 22, a side parameter: side 1; "2,5" goes out as 2,50 l
        QStringLiteral("01 30 31 41 02    30 30 30 35 30 30    ** ** ** ** ** **    30 30 30 30    03 **"),
        QStringLiteral("01 30 31 42 02    30 30 30 30 32 32    30 30 30 32 35 30    30 30 30 30    03 45"),
        password0, // code 05, option "Тип 2"
        QStringLiteral("01 30 30 42 02    30 30 30 30 30 35    30 30 30 30 30 32    30 30 30 30    03 44"),
        password0, // code 12
        QStringLiteral("01 30 30 42 02    30 30 30 30 31 32    30 30 30 30 33 30    30 30 30 30    03 43"),
        password0, // code 33, the digit pair 4 / 2
        QStringLiteral("01 30 30 42 02    30 30 30 30 33 33    30 30 30 30 34 32    30 30 30 30    03 45"),
        // the readiness wait: parameter 530
        QStringLiteral("01 30 30 41 02    30 30 30 35 33 30    30 30 30 30 30 30    30 30 30 30    03 46"),
    };
    // The whole list is compared, so an extra, missing or reordered frame fails the test.
    EXPECT_EQ(Requests(run.Err), expected);
}

TEST_F(CliParamTemplateTest, WriteParamsRefusesBeforeSendingAnything)
{
    // Bad fails on its first row, so no row of it may be sent. Good has one valid row, which
    // isolates the argument checks.
    WriteAll(File(), QStringLiteral("[Bad]\r\n12=abc\r\n06=enabled\r\n22=1,00\r\n[Good]\r\n12=1\r\n"));
    const struct
    {
        const char* Case;
        QStringList Args;
        int Status;
        const char* Message;
    } rows[] = {
        {"values a row refuses", {"write-params", "Bad"}, 65, "12=abc: "},
        {"a template the file lacks", {"write-params", "Нет"}, 66, "Шаблон \"Нет\" отсутствует в файле шаблонов"},
        {"side 13", {"write-params", "Good", "--side", "13"}, 64, "--side"},
        {"hose 0", {"write-params", "Good", "--hose", "0"}, 64, "--hose"},
        {"hose 128", {"write-params", "Good", "--hose", "128"}, 64, "--hose"},
        {"no name", {"write-params"}, 64, "template name"},
        {"a name a section cannot hold", {"write-params", "a]b"}, 64, "a]b"},
    };
    for (const auto& row : rows) {
        const CliResult run = RunCli(With(row.Args));
        EXPECT_EQ(run.Status, row.Status) << row.Case << qPrintable(run.Err);
        EXPECT_TRUE(run.Err.contains(QString::fromUtf8(row.Message))) << row.Case << qPrintable(run.Err);
        // Because -v is on, an empty request list shows the refusal came before the port was used.
        EXPECT_TRUE(Requests(run.Err).isEmpty()) << row.Case;
    }
    QFile::remove(File());
    // With the file gone, the run is treated like a missing template: 66 and nothing sent.
    const CliResult missing = RunCli(With({"write-params", "Good"}));
    EXPECT_EQ(missing.Status, 66);
    EXPECT_TRUE(Requests(missing.Err).isEmpty());
}

TEST_F(CliParamTemplateTest, AFileCutInsideALineIsRefusedWithNothingSent)
{
    const struct
    {
        const char* Case;
        QString Text;
        const char* Message;
    } rows[] = {
        {"cut inside the last value", QStringLiteral("[T]\r\n12=5\r\n36=99"), "Шаблон \"T\": файл обрывается внутри строки \"36=99\""},
        {"cut inside a key", QStringLiteral("[T]\r\n12=5\r\n22=1,00\r\n3"), "Шаблон \"T\": файл обрывается внутри строки \"3\""},
    };
    for (const auto& row : rows) {
        WriteAll(File(), row.Text);
        const CliResult run = RunCli(With({"write-params", "T", "--password", "1234"}));
        EXPECT_EQ(run.Status, 65) << row.Case << qPrintable(run.Err);
        EXPECT_TRUE(run.Err.contains(QString::fromUtf8(row.Message))) << row.Case << qPrintable(run.Err);
        EXPECT_TRUE(Requests(run.Err).isEmpty()) << row.Case;
    }
    // A template before the cut one is whole and is written.
    WriteAll(File(), QStringLiteral("[T]\r\n12=5\r\n[U]\r\n36=99"));
    const CliResult whole = RunCli(With({"write-params", "T", "--password", "1234"}));
    EXPECT_EQ(whole.Status, 0) << qPrintable(whole.Err);
}

TEST_F(CliParamTemplateTest, SavingIntoAMissingFolderIsRefusedBeforeAnythingIsSent)
{
    const QString missing = QDir(Data.path()).filePath(QStringLiteral("no/such"));
    // The data folder is two levels short; the save must fail with 73 and name the path.
    const CliResult run = RunCli(Demo({"save-param-template", "T", "--data-dir", missing, "-v"}));
    EXPECT_EQ(run.Status, 73) << qPrintable(run.Err);
    EXPECT_TRUE(Requests(run.Err).isEmpty()) << qPrintable(run.Err);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("Шаблон не сохранен.\n") + missing + QStringLiteral(": ")))
        << qPrintable(run.Err);
    // The refusal must not create the folder either.
    EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST_F(CliParamTemplateTest, SaveReadsEveryRowAtItsAddressAndNeverSavesThePassword)
{
    // Side 3 and hose 9 move the reads off address 0. The two checks below show a side parameter
    // going to the side's address and a hose parameter going to the hose's address.
    const CliResult saved = RunCli(With({"save-param-template", "Станция", "--side", "3", "--hose", "9"}));
    ASSERT_EQ(saved.Status, 0) << qPrintable(saved.Err);
    EXPECT_EQ(saved.Out.section(QLatin1Char('\n'), 0, 0), QStringLiteral("Шаблон сохранен"));
    const QStringList requests = Requests(saved.Err);
    EXPECT_TRUE(requests.contains(QStringLiteral("01 30 33 41 02    30 30 30 30 32 32    30 30 30 30 30 30    30 30 30 30    03 43")))
        << "code 22 at side 3";
    EXPECT_TRUE(requests.contains(QStringLiteral("01 30 39 41 02    30 30 30 35 37 39    30 30 30 30 30 30    30 30 30 30    03 42")))
        << "code 579 at hose 9";
    // This is the code field seen in the password frames above. The trailing spaces anchor it to
    // the code column, so data bytes that happen to match cannot trigger it.
    for (const QString& request : requests)
        EXPECT_FALSE(request.contains(QStringLiteral("30 30 30 35 30 30    "))) << "the password is never read";

    const QString text = ReadText(File());
    // Rows are saved in catalogue order with the demo controller's zero values. Option parameters
    // such as 05 are saved as their text, and 500 is saved with an empty value.
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Станция]\r\n22=0,00\r\n32=0,00\r\n579=0\r\n03=2\r\n"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("\r\n05=запрещен\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\r\n500=\r\n")));

    // An existing name, letter case ignored, only with --overwrite; refused
    // before anything is sent.
    const CliResult again = RunCli(With({"save-param-template", "станция"}));
    EXPECT_EQ(again.Status, 73);
    EXPECT_TRUE(Requests(again.Err).isEmpty());
    EXPECT_EQ(ReadText(File()), text);
    // Overwriting under the lower-case name leaves one section in the listing, still spelled
    // "Станция". The section is replaced, not added beside the old one.
    const CliResult overwritten = RunCli(With({"save-param-template", "станция", "--overwrite"}));
    EXPECT_EQ(overwritten.Status, 0) << qPrintable(overwritten.Err);

    // What was saved writes back as it stands.
    const CliResult written = RunCli(With({"write-params", "Станция", "--password", "1234"}));
    EXPECT_EQ(written.Status, 0) << qPrintable(written.Err);
    const CliResult listed = RunCli(With({"param-templates"}));
    EXPECT_EQ(listed.Out, QStringLiteral("Станция\n"));
}

TEST_F(CliParamTemplateTest, AFileThatCannotBeReadIsNeverReplaced)
{
    // A folder where the template file should be must make the save fail before sending. The
    // folder must also be left in place, not replaced by a file.
    ASSERT_TRUE(QDir().mkpath(File()));
    const CliResult run = RunCli(With({"save-param-template", "T"}));
    EXPECT_EQ(run.Status, 73);
    EXPECT_TRUE(Requests(run.Err).isEmpty());
    EXPECT_TRUE(QFileInfo(File()).isDir());
}

namespace {
// The tool in the background against a controller on a pseudo-terminal,
// with a data folder of its own.
class CliParamTemplatePtyTest : public CliJobTest
{
protected:
    QString File() const { return QDir(Data.path()).filePath(QStringLiteral("ParamTemplates.ini")); }

    // Each run gets the fixture's data folder, so template files never leak between tests.
    void Start(const QStringList& args) { CliJobTest::Start(QStringList {QStringLiteral("--data-dir"), Data.path()} + args); }

    // Ctrl+C once the controller has seen a request.
    void InterruptAfterFirstRequest()
    {
        // Waiting for the first logged request ensures SIGINT reaches a job already talking to the
        // line, not one still starting up.
        ASSERT_TRUE(WaitForRequests([](const std::vector<QByteArray>& requests) { return !requests.empty(); }));
        ::kill(pid_t(Process.processId()), SIGINT);
    }

    QTemporaryDir Data;
};
} // namespace

TEST_F(CliParamTemplatePtyTest, WriteParamsOverASerialLineSendsExactlyTheTemplatesWrites)
{
    // Only 443, 06 and 22 may be written. The expected list has no frame for 04 or for the empty
    // 500 row.
    WriteAll(File(), QStringLiteral("[T]\r\n443=3/3\r\n04=A123\r\n22=1\r\n500=\r\n06=включено\r\n"));
    // With --side 12, code 22 and its password frame go to address 12, while the other writes stay
    // at address 0.
    Start({"write-params", "T", "--side", "12", "--password", "1234"});
    const CliResult run = Finish();
    ASSERT_EQ(run.Status, 0) << qPrintable(run.Err);
    // This password frame comes before each write at address 0, unlike the side-12 one.
    const QByteArray password0 = BuildFrame(0, 'A', "500", "1234", "00", "00");
    const std::vector<QByteArray> expected {
        BuildFrame(12, 'A', "500", "1234", "00", "00"), BuildFrame(12, 'B', "22", "100", "00", "00"), // 1,00 l at side 12
        password0, BuildFrame(0, 'B', "6", "1", "00", "00"),                                         // "включено"
        password0, BuildFrame(0, 'B', "443", "33", "00", "00"),                                      // 3 / 3
        BuildFrame(0, 'A', "530", "0", "00", "00"),                                                  // ready?
    };
    // Raw frames at the controller are compared, so this checks the bytes on the line rather than
    // the tool's own log.
    EXPECT_EQ(Controller.Requests(), expected);
}

TEST_F(CliParamTemplatePtyTest, CtrlCStopsAReadWithoutSavingAndAWriteBeforeItsEnd)
{
    // A 50 ms pause before each reply keeps the run going long enough for the interrupt to land
    // mid-job.
    Controller.SetFaults(SimFaults {.DelayMs = 50, .AfterReply = {}});
    Start({"save-param-template", "T"});
    InterruptAfterFirstRequest();
    const CliResult read = Finish();
    // 107 is the status of a run stopped by Ctrl+C.
    EXPECT_EQ(read.Status, 107) << qPrintable(read.Err);
    EXPECT_FALSE(QFile::exists(File())) << "a cancelled read leaves no template";

    QString text = QStringLiteral("[T]\r\n");
    // Ten codes, each written as 0.
    for (const char* code : {"22", "32", "30", "12", "31", "36", "37", "43", "46", "581"})
        text += QLatin1String(code) + QStringLiteral("=0\r\n");
    WriteAll(File(), text);
    // Clearing the log makes the count below cover only the write run.
    Controller.ClearRequests();
    Start({"write-params", "T", "--password", "1234"});
    InterruptAfterFirstRequest();
    const CliResult write = Finish();
    EXPECT_EQ(write.Status, 107) << qPrintable(write.Err);
    // A finished run would send at least 20 requests, ten password frames and ten writes. Fewer
    // shows the write stopped early.
    EXPECT_LT(Controller.Requests().size(), 20u) << "ten writes, each behind the password";
}
