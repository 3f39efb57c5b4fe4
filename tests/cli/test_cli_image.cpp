// nm40-cli image commands over the in-process virtual controller.
#include "base/lang_table.h"
#include "base/message_format.h"
#include "base/own_messages.h"
#include "image/image_file.h"
#include "link/frame.h"
#include "link/port_error.h"
#include "support/cli_job.h"
#include "support/cli_process.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

namespace {
// Runs the nm40-cli image commands save-image, restore-image, view-image and compare-images, and
// checks their exit statuses and output. The first tests use RunCli with Demo's --port DEMO. The
// job tests use the CliJobTest fixture: its Controller can be given faults and keeps the request
// frames it received, and its Start and Finish start a command and collect the result.
// CliImageJobTest adds SaveImage and Edited, which read a saved image, change its parameter list
// and write it out again, so that a restore can be tried with records the tool must refuse.
// Command reduces a request frame to its letter, code and value, for checking the order of writes.
QStringList Demo(const QStringList& args)
{
    return QStringList {QStringLiteral("--port"), QStringLiteral("DEMO")} + args;
}

QByteArray Read(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // An ASSERT here returns only from this helper, and the calling test goes on.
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
    // The image length must exceed 360 bytes by a whole number of 16-byte steps. The compare test
    // edits one such step: 10 bytes found in the file, then a 6-character value.
    EXPECT_EQ((bytes.size() - 360) % 16, 0);
    EXPECT_GT(bytes.size(), 360);

    // --reread adds, after the success line, the same summary that read-config prints.
    const CliResult restored = RunCli(Demo({"restore-image", image, "--reread", "--password", "1234"}));
    ASSERT_EQ(restored.Status, 0) << qPrintable(restored.Err);
    const QStringList lines = restored.Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("Операция выполнена успешно"));
    EXPECT_EQ(lines[1], QStringLiteral("side addresses: yes, counts writable: yes, hoses: 8"));

    // Without --reread the configuration is not read afterwards.
    const CliResult plain = RunCli(Demo({"restore-image", image, "-v", "--password", "1234"}));
    ASSERT_EQ(plain.Status, 0) << qPrintable(plain.Err);
    // Without --reread the success line is all of stdout.
    EXPECT_EQ(plain.Out, QStringLiteral("Операция выполнена успешно\n"));
}

TEST(CliImage, RefusedBeforeAnythingIsSent)
{
    QTemporaryDir dir;
    const QString damaged = dir.filePath(QStringLiteral("bad.conf"));
    // Thirty-two text characters that are not an image.
    WriteBytes(damaged, "d41d8cd98f00b204e9800998ecf8427e");
    // 65 is a damaged image, 66 a missing image, 73 a missing folder for the new file and 64 a
    // missing image path, as in the exit-status table.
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
        // With -v every exchange block starts with '-----', so its absence shows that each refusal
        // came before any exchange.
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
    // A wrong password ends with the controller's code 14. The error goes to stderr and stdout
    // stays empty.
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
    // With --data-dir and no -o, the page is Temp.html in that folder, and its path is the only
    // output on stdout.
    const QString page = dir.filePath(QStringLiteral("Temp.html"));
    EXPECT_EQ(inData.Out, page + QLatin1Char('\n'));
    // The page starts with '<html>' and a CR LF line end.
    EXPECT_TRUE(Read(page).startsWith("<html>\r\n"));

    const QString other = dir.filePath(QStringLiteral("page.html"));
    const CliResult named = RunCli({"view-image", image, "-o", other});
    ASSERT_EQ(named.Status, 0) << qPrintable(named.Err);
    EXPECT_EQ(Read(other), Read(page));

    // A page is not an image, so the status is 66, and the -o file keeps its earlier content.
    EXPECT_EQ(RunCli({"view-image", page, "-o", other}).Status, 66);
    EXPECT_EQ(Read(other), Read(page)) << "a failed view leaves the old page";
    const CliResult unwritable = RunCli({"view-image", image, "-o", dir.filePath("no/page.html")});
    // A page that cannot be written gives 74, and the message starts with the path and ': '.
    EXPECT_EQ(unwritable.Status, 74);
    EXPECT_TRUE(unwritable.Err.contains(dir.filePath("no/page.html: "))) << qPrintable(unwritable.Err);
}

TEST(CliImage, CompareLikeCmp)
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.conf"));
    const QString b = dir.filePath(QStringLiteral("b.conf"));
    ASSERT_EQ(RunCli(Demo({"save-image", a})).Status, 0);
    ASSERT_EQ(RunCli(Demo({"save-image", b})).Status, 0);

    // Two saves of the same controller are identical, which gives status 0, as with cmp.
    const CliResult same = RunCli({"compare-images", a, b});
    EXPECT_EQ(same.Status, 0);
    EXPECT_EQ(same.Out, QStringLiteral("Образы идентичны\n"));

    // One value changed by hand: the record of parameter 12 at address 0.
    QByteArray bytes = Read(b);
    // These 10 bytes begin the record of parameter 12 at address 0, and the value's six characters
    // follow them.
    const QByteArray record = QByteArray("\x00\x00\x00\x00\x00\x0C\x00\x00\x00\x06", 10);
    const qsizetype at = bytes.indexOf(record);
    ASSERT_GT(at, 0);
    // The value 000000 becomes 000007, which the difference line below reports as old / new.
    bytes.replace(at + 10, 6, "000007");
    WriteBytes(b, bytes);
    const CliResult different = RunCli({"compare-images", a, b});
    // Different images give 1, and stdout lists each difference by level, address and parameter.
    EXPECT_EQ(different.Status, 1);
    EXPECT_EQ(different.Out, QStringLiteral("Образы различны:\nУровень 0, адрес 0, параметр 12: 000000 / 000007\n"));

    // One or three file arguments are trouble and give 2, CliEnd::CompareTrouble in the
    // exit-status table.
    EXPECT_EQ(RunCli({"compare-images", a}).Status, 2);
    EXPECT_EQ(RunCli({"compare-images", a, b, a}).Status, 2);
    const CliResult missing = RunCli({"compare-images", a, dir.filePath("none.conf")});
    EXPECT_EQ(missing.Status, 2);
    EXPECT_TRUE(missing.Err.contains(QStringLiteral("Ошибка при открытии файла образа")));

    // A file that is no image cannot be compared, not even with itself.
    const QString junk = dir.filePath(QStringLiteral("junk.conf"));
    WriteBytes(junk, "junk");
    // The junk file is tried second after a valid image, and then against itself. Both runs end
    // with 2 and name the file and its 4-byte length.
    for (const QString& first : {a, junk}) {
        const CliResult notImage = RunCli({"compare-images", first, junk});
        EXPECT_EQ(notImage.Status, 2);
        EXPECT_TRUE(notImage.Out.isEmpty());
        EXPECT_TRUE(notImage.Err.contains(QStringLiteral("Файл junk.conf не является образом: Длина файла 4 байт")))
            << qPrintable(notImage.Err);
    }
}

namespace {
class CliImageJobTest : public CliJobTest
{
protected:
    // Saves through the job fixture into the Config folder. It records a failed save and still
    // returns the path.
    QString SaveImage()
    {
        const QString path = Config.filePath(QStringLiteral("dev.conf"));
        Start({"save-image", path});
        const CliResult saved = Finish();
        EXPECT_EQ(saved.Status, 0) << qPrintable(saved.Err);
        return path;
    }
    // The image of the controller with one record added or a value changed.
    QString Edited(const QString& path, const std::function<void(DeviceImage&)>& edit)
    {
        DeviceImage image;
        EXPECT_TRUE(ReadImageFile(path, image));
        edit(image);
        // Every call writes the same edited.conf, so a loop over cases overwrites the previous
        // edit.
        const QString edited = Config.filePath(QStringLiteral("edited.conf"));
        EXPECT_TRUE(WriteImageFile(edited, image));
        return edited;
    }
};

// The parameter code and value of a write request, "B000042 000005".
QByteArray Command(const QByteArray& frame)
{
    // For a write of parameter 42 with value 000006 this gives 'B000042 000006': byte 3, bytes 5
    // to 10, a space, then bytes 11 to 16.
    return frame[3] + frame.mid(5, 6) + ' ' + frame.mid(11, 6);
}
} // namespace

TEST_F(CliImageJobTest, ABackupWithHolesExitsOne)
{
    // Only address 11 stays silent, and only for code 22, so the backup has exactly one hole.
    SimFaults faults;
    faults.SilentAddress = 11;
    faults.OnlyCode = 22;
    Controller.SetFaults(faults);
    const QString path = Config.filePath(QStringLiteral("holes.conf"));
    Start({"save-image", path});
    const CliResult saved = Finish();
    // The status is 1 with the file still written. The hole is listed on stdout with its side and
    // parameter.
    EXPECT_EQ(saved.Status, 1) << qPrintable(saved.Err);
    EXPECT_TRUE(QFile::exists(path)) << "the backup is written";
    EXPECT_EQ(saved.Out, QStringLiteral("Операция выполнена успешно.\nНе ответили значений: 1 (сохранены как \"-//-\").\n"
                                        "Сторона 11, параметр 22: нет ответа\n"));
}

TEST_F(CliImageJobTest, AValueItsFieldCannotHoldIsRefusedWithNothingSent)
{
    const QString saved = SaveImage();
    const struct
    {
        quint32 Code;
        const char* Value;
        const char* Said;
    } rows[] = {
        {5, "00000p", "параметр 5, значение \"00000p\"): в значении допускаются только цифры."},
        {101, "000105", "параметр 101, значение \"000105\"): параметр конфигурации"},
    };
    for (const auto& row : rows) {
        const QString edited = Edited(saved, [&](DeviceImage& image) {
            // Adds a level-0 record at address 0. In the first row the value holds a letter; the
            // second row uses code 101, which the message refuses for another reason.
            image.Params.Add(0, 0, QLatin1String(row.Value), row.Code);
        });
        // Clearing the request log first lets Requests().empty() show that this restore sent
        // nothing.
        Controller.ClearRequests();
        Start({"restore-image", edited, "--password", "1234"});
        const CliResult run = Finish();
        EXPECT_EQ(run.Status, 65) << row.Code << "\n" << qPrintable(run.Err);
        EXPECT_TRUE(Controller.Requests().empty()) << row.Code;
        EXPECT_TRUE(run.Err.contains(QString::fromUtf8(row.Said))) << qPrintable(run.Err);
    }
}

TEST_F(CliImageJobTest, RecordsAtTheWrongLevelOrTwiceAreRefusedWithNothingSent)
{
    const QString saved = SaveImage();
    const struct
    {
        const char* Case;
        quint8 Level;
        quint32 Address;
        quint32 Code;
        const char* Said;
    } rows[] = {
        {"device code 36 in a hose record", 2, 1, 36, "(параметр 36): уровень 2, а параметр относится к уровню 0."},
        {"a second line rate", 0, 0, 42, "адрес 0 и параметр 42, допускается одна запись."},
    };
    for (const auto& row : rows) {
        const QString edited = Edited(saved, [&](DeviceImage& image) {
            // Adds either a level-2 record of code 36 or a second level-0 record of 42 at address
            // 0. Both must stop the restore before any exchange.
            image.Params.Add(row.Level, row.Address, QStringLiteral("000008"), row.Code);
        });
        Controller.ClearRequests();
        Start({"restore-image", edited, "--password", "1234"});
        const CliResult run = Finish();
        EXPECT_EQ(run.Status, 65) << row.Case << "\n" << qPrintable(run.Err);
        EXPECT_TRUE(Controller.Requests().empty()) << row.Case;
        EXPECT_TRUE(run.Err.contains(QStringLiteral("Ошибка при чтении файла образа:\n"))) << qPrintable(run.Err);
        EXPECT_TRUE(run.Err.contains(QString::fromUtf8(row.Said))) << row.Case << "\n" << qPrintable(run.Err);
    }
}

TEST_F(CliImageJobTest, TheLineRateGoesLastAndThePortFollows)
{
    const QString edited = Edited(SaveImage(), [](DeviceImage& image) {
        // Rebuilds the list with 42 first and every other record after it in its old order. The
        // test then shows that the tool moves 42 to the end itself.
        TParList params;
        params.Add(0, 0, QStringLiteral("000006"), 42); // 38400, first in the file
        for (const TPar& par : image.Params.Items())
            if (par.Code() != 42)
                params.Add(par.Level(), par.Address(), par.Value(), par.Code());
        image.Params = params;
    });
    Controller.ClearRequests();
    // The tool starts at 9600 baud, writes 42 last, and then follows the new rate, so --reread can
    // still reach the controller.
    Start({"restore-image", edited, "--password", "1234", "--baud", "9600", "--reread"});
    const CliResult run = Finish();
    ASSERT_EQ(run.Status, 0) << qPrintable(run.Err);
    const QStringList lines = run.Out.split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("Операция выполнена успешно"));
    EXPECT_EQ(lines[1], QStringLiteral("Скорость обмена устройства (параметр 42) записана последней: 38400 бод; "
                                       "порт программы теперь работает на 38400 бод."));
    // The last write is 42 (the configuration read of --reread follows at
    // the new rate).
    QByteArray lastWrite;
    // Keeps the last write request in the log; the requests of --reread that come after it are not
    // 'B'.
    for (const QByteArray& request : Controller.Requests())
        if (request[3] == 'B')
            lastWrite = Command(request);
    EXPECT_EQ(lastWrite, QByteArray("B000042 000006"));
    // The summary read at the new rate shows that the port followed.
    EXPECT_EQ(lines[2], QStringLiteral("side addresses: yes, counts writable: yes, hoses: 8"));
}

// The adapter unplugged in the middle of a restore: nm40-cli tells the port's
// loss with the system's reason and how many values it had written by then,
// and exits 74.
TEST_F(CliJobTest, APortLostMidRestoreTellsTheValuesWrittenBeforeIt)
{
    QTemporaryDir dir;
    const QString image = dir.filePath(QStringLiteral("dev.conf"));
    const CliResult saved = RunCli(Demo({"save-image", image}));
    ASSERT_EQ(saved.Status, 0) << qPrintable(saved.Err);

    // Values of the catalogue written: not the configuration's counts (28,
    // 29), hoses (101-148) or side addresses (201-212).
    const auto valuesWritten = [](const std::vector<QByteArray>& requests) {
        // A request counts when it has the full FrameLength, is a write ('B'), and its code lies
        // outside the configuration ranges.
        return int(std::count_if(requests.begin(), requests.end(), [](const QByteArray& r) {
            const int code = r.mid(5, 6).toInt();
            return r.size() == FrameLength && r[3] == 'B' && code != 28 && code != 29 && !(code > 100 && code <= 148)
                   && !(code > 200 && code <= 212);
        }));
    };
    // A 10 ms delay on each reply keeps the restore running long enough for the server to be
    // stopped in the middle.
    Controller.SetFaults(SimFaults {.DelayMs = 10});
    Start({"restore-image", image, "--password", "1234"});
    // The server is stopped once five values have gone out, so the port fails partway through the
    // values.
    ASSERT_TRUE(WaitForRequests([&](const std::vector<QByteArray>& requests) { return valuesWritten(requests) >= 5; }));
    Server.Stop();
    const CliResult run = Finish();

    EXPECT_EQ(run.Status, 74) << qPrintable(run.Err);
    EXPECT_TRUE(run.Err.contains(LangString(196))) << qPrintable(run.Err);
    // The system's reason for EIO, with its number, in the wording the tool uses.
    const QString reason = QStringLiteral("(error code %1: ").arg(EIO) + QString::fromLocal8Bit(std::strerror(EIO));
    EXPECT_TRUE(run.Err.contains(reason)) << qPrintable(run.Err);
    // The adapter is named, with what to do.
    EXPECT_TRUE(run.Err.contains(DeviceGoneMessage(Server.DevicePath()))) << qPrintable(run.Err);
    // The last request the controller saw may have gone unanswered.
    const int seen = valuesWritten(Controller.Requests());
    // The tool may report one value fewer than the controller received, so both counts are
    // accepted.
    const bool told = run.Err.contains(FormatMessage(OwnMessage(683), QString::number(seen)))
                      || run.Err.contains(FormatMessage(OwnMessage(683), QString::number(seen - 1)));
    EXPECT_TRUE(told) << seen << " values seen\n" << qPrintable(run.Err);
    // Stdout stays empty when the port fails.
    EXPECT_TRUE(run.Out.isEmpty()) << qPrintable(run.Out);
}

// The adapter unplugged while the configuration is written: nm40-cli names
// what of it was written (hose counts, side addresses, hoses) besides the
// values, none of which had been written, and exits 74.
TEST_F(CliJobTest, APortLostMidConfigurationTellsWhatOfItWasWritten)
{
    QTemporaryDir dir;
    const QString image = dir.filePath(QStringLiteral("dev.conf"));
    const CliResult saved = RunCli(Demo({"save-image", image}));
    ASSERT_EQ(saved.Status, 0) << qPrintable(saved.Err);

    // Counts full-length write requests whose code lies from `from` to `to` inclusive.
    const auto written = [](const std::vector<QByteArray>& requests, int from, int to) {
        return int(std::count_if(requests.begin(), requests.end(), [&](const QByteArray& r) {
            const int code = r.mid(5, 6).toInt();
            return r.size() == FrameLength && r[3] == 'B' && code >= from && code <= to;
        }));
    };
    Controller.SetFaults(SimFaults {.DelayMs = 10});
    Start({"restore-image", image, "--password", "1234"});
    // Three hose writes (codes 101 to 148) put the failure inside the hose part of the
    // configuration.
    ASSERT_TRUE(WaitForRequests([&](const std::vector<QByteArray>& requests) { return written(requests, 101, 148) >= 3; }));
    Server.Stop();
    const CliResult run = Finish();

    EXPECT_EQ(run.Status, 74) << qPrintable(run.Err);
    EXPECT_TRUE(run.Err.contains(LangString(196))) << qPrintable(run.Err);
    const std::vector<QByteArray> seen = Controller.Requests();
    // By then all 12 count writes (code 28) and 2 side-address writes (codes 201 to 212) had been
    // received. Message 684 must repeat those 12 and 2.
    EXPECT_EQ(written(seen, 28, 28), 12);
    EXPECT_EQ(written(seen, 201, 212), 2);
    // The count of values reported here is 0.
    EXPECT_TRUE(run.Err.contains(FormatMessage(OwnMessage(683), QStringLiteral("0")))) << qPrintable(run.Err);
    // The last hose the controller saw may have gone unanswered.
    const int hoses = written(seen, 101, 148);
    const auto told = [&](int hosesTold) {
        return run.Err.contains(FormatMessage(OwnMessage(684), QStringLiteral("12"), QStringLiteral("2"),
                                              QString::number(hosesTold)));
    };
    // As with the values, the last hose may not have been answered, so a count one lower is also
    // accepted.
    EXPECT_TRUE(told(hoses) || told(hoses - 1)) << hoses << " hoses seen\n" << qPrintable(run.Err);
    EXPECT_TRUE(run.Out.isEmpty()) << qPrintable(run.Out);
}
