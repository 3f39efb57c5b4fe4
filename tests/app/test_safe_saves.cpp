// Every save of the program on a disk that fails its writes (a full file
// system, a file size limit): the old file stays byte for byte, no temporary
// is left beside it, and the failure names the file and the system's reason,
// in the window too. Every read refuses what is no regular file (a pipe
// would block it for ever) and an image file too large to be one.
#include "support/ui_test_env.h"

#include "base/ini_file.h"
#include "base/message_format.h"
#include "base/own_messages.h"
#include "image/image_compare.h"
#include "image/image_file.h"
#include "image/image_html.h"
#include "link/exchange.h"
#include "param_list/param_list.h"
#include "service/totalizers.h"
#include "sim/demo_port.h"
#include "support/failing_disk.h"
#include "support/test_files.h"
#include "templates/config_templates.h"
#include "templates/param_templates.h"
#include "ui/common/file_dialogs.h"
#include "ui/common/message_dialogs.h"
#include "ui/link/terminal_page.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

#include <sys/stat.h>

namespace {
// A profile the template functions take, longer than the size limit.
const QByteArray OldTemplates = QByteArrayLiteral("[Old]\r\n01=1\r\n03=2\r\n05=3\r\n");

// A configuration with every side reset and then given a count of 2; the configuration-template
// save writes it directly, and SomeImage embeds it.
ConfigRecord SomeConfig()
{
    ConfigRecord config;
    ResetSides(config.Sides);
    for (SideRecord& side : config.Sides)
        side.Count = 2;
    return config;
}

// An image with 40 parameters numbered 1 to 40, whose values cycle through the last digit: i = 13
// gives "000003". This gives the image file and the image page a body to write.
DeviceImage SomeImage()
{
    DeviceImage image;
    image.Config = SomeConfig();
    for (int i = 0; i < 40; ++i)
        image.Params.Add(0, quint32(i + 1), QStringLiteral("00000%1").arg(i % 10), 0);
    return image;
}

// One way the program saves a file: the failure it reports for the path.
struct SaveSite
{
    // Shown by SCOPED_TRACE, so a failed expectation names the save it came from.
    const char* Name;
    // Runs the save against the path while writes fail, and returns the error text the program
    // produced for it.
    std::function<QString(const QString& path)> Save;
};

// The terminal is captured by reference, so the list must not outlive it. The folder for the
// import source is captured by value.
QList<SaveSite> SaveSites(TerminalPage& terminal, const QString& elsewhere)
{
    return {
        {"parameter template",
         [](const QString& path) {
             IniFile file;
             // Reading the old profile must still succeed inside Failing, because only writes to
             // the folder fail.
             EXPECT_TRUE(file.Load(path));
             ParamListModel list;
             list.Fill();
             for (int row = 0; row < list.RowCount(); ++row)
                 list.SetValue(row, QString::number(row));
             // The failure is read back from the profile object rather than from the return value.
             EXPECT_EQ(SaveParamTemplate(file, QStringLiteral("Станция"), list), TemplateSave::Failed);
             return file.Error();
         }},
        {"templates saved as",
         [](const QString& path) {
             IniFile file;
             // The profile is built in memory with two sections, so this save only writes the path
             // and never reads it.
             file.LoadFromBytes(OldTemplates + "[Other]\r\n22=1,50\r\n");
             const FileOutcome saved = SaveParamTemplatesAs(file, {QStringLiteral("Old"), QStringLiteral("Other")}, path);
             // The message starts with its own heading and a newline. The file and the reason come
             // after them, which is the shape the test's endsWith check accepts.
             EXPECT_TRUE(saved.Message.startsWith(LangString(147) + QLatin1Char('\n'))) << qPrintable(saved.Message);
             return saved.Message;
         }},
        {"templates imported",
         [elsewhere](const QString& path) {
             const QString source = QDir(elsewhere).filePath(QStringLiteral("import.ini"));
             // The source lives in Elsewhere, away from the failing folder, so writing it succeeds
             // even inside Failing.
             WriteAll(source, QByteArray("[New]\r\n22=1,50\r\n32=0,00\r\n"));
             IniFile file;
             EXPECT_TRUE(file.Load(path));
             // The callback answers true for every name it is given.
             const TemplateImport result = ImportParamTemplates(file, source, [](const QString&) { return true; });
             EXPECT_TRUE(result.Outcome.Message.startsWith(LangString(156) + QLatin1Char('\n')))
                 << qPrintable(result.Outcome.Message);
             return result.Outcome.Message;
         }},
        {"template renamed",
         [](const QString& path) {
             // The rename reads the old profile at the path and rewrites it, so the failure comes
             // from that rewrite.
             const FileOutcome renamed = RenameParamTemplate(path, QStringLiteral("Old"), QStringLiteral("Renamed"));
             EXPECT_TRUE(renamed.Message.startsWith(LangString(86) + QLatin1Char('\n'))) << qPrintable(renamed.Message);
             return renamed.Message;
         }},
        {"configuration template", [](const QString& path) { return SaveConfigTemplate(path, SomeConfig()).Message; }},
        {"device image",
         [](const QString& path) {
             QString error;
             EXPECT_FALSE(WriteImageFile(path, SomeImage(), &error));
             return error;
         }},
        {"image page",
         [](const QString& path) {
             QString error;
             EXPECT_FALSE(BuildImageHtml(SomeImage(), path, QStringLiteral("dev.conf"), &error));
             return error;
         }},
        {"totalizers table",
         [](const QString& path) {
             // An empty table with a comma separator; the save must still report that it did not
             // succeed.
             const FileOutcome saved = SaveTotalizersCsv(path, TotalizerTable(), QStringLiteral(","));
             EXPECT_FALSE(saved.Ok());
             return saved.Message;
         }},
        {"terminal log",
         [&terminal](const QString& path) {
             QString error;
             EXPECT_FALSE(terminal.WriteLog(path, &error));
             return error;
         }},
    };
}
} // namespace

// Each test runs once for each DiskFault listed in INSTANTIATE_TEST_SUITE_P below.
class SafeSavesTest : public ::testing::TestWithParam<DiskFault>
{
protected:
    void SetUp() override
    {
        // The default language table is filled first because the expected messages are built with
        // LangString.
        FillDefaultLangTable();
        // Fifty lines, such as "12:00:00:7 >> 01 30 30 30 02", give WriteLog and SaveLog content
        // to write.
        for (int i = 0; i < 50; ++i)
            Terminal.AppendLine(QStringLiteral("12:00:00:%1 >> 01 30 30 30 02").arg(i));
    }

    // Members are built in declaration order: Engine takes Port and Terminal takes Engine, so
    // reordering them would hand over an unbuilt object.
    DemoPort Port;
    ExchangeEngine Engine {Port};
    TerminalPage Terminal {Engine};
    QTemporaryDir Elsewhere; // files the saves read, away from the failing disk
};

TEST_P(SafeSavesTest, EverySaveKeepsTheOldFileAndNamesTheFileAndTheReason)
{
    for (const SaveSite& site : SaveSites(Terminal, Elsewhere.path())) {
        SCOPED_TRACE(site.Name);
        // Each site gets a fresh folder, so a file one save leaves behind cannot hide or cause
        // another save's failure.
        FaultyFolder folder(GetParam());
        NM40_SKIP_UNLESS_FAULTY(folder);
        const QString path = folder.FilePath(QStringLiteral("target.ini"));
        // The old content is written before Failing, while writes still work.
        WriteAll(path, OldTemplates);
        QString error;
        folder.Failing([&] { error = site.Save(path); });
        // The failure itself, or a message with it on its last line.
        const QString failure = path + QStringLiteral(": ") + DiskFaultReason(GetParam());
        EXPECT_TRUE(error == failure || error.endsWith(QLatin1Char('\n') + failure)) << qPrintable(error);
        EXPECT_EQ(ReadAll(path), OldTemplates);
        // Only the target may remain in the folder. Any other name is a temporary the save did not
        // remove.
        EXPECT_EQ(folder.Names(), QStringList {QStringLiteral("target.ini")}) << "a temporary was left";
    }
}

// The same failure, reached through the terminal's save command. The scripted file dialog answers
// with the path, and the scripted message dialog records what the window shows.
TEST_P(SafeSavesTest, TheWindowShowsTheFileAndTheReason)
{
    FaultyFolder folder(GetParam());
    NM40_SKIP_UNLESS_FAULTY(folder);
    const QString path = folder.FilePath(QStringLiteral("log.txt"));
    WriteAll(path, OldTemplates);
    ScriptedDialogService dialogs;
    ScriptedFileDialogService files;
    files.Answer(QStringList {path});
    folder.Failing([&] { Terminal.SaveLog(); });
    // Exactly one message: a second one would mean the failure was reported twice.
    ASSERT_EQ(dialogs.Messages().size(), 1);
    EXPECT_EQ(dialogs.Messages()[0].Kind, MsgKind::Error);
    EXPECT_EQ(dialogs.Messages()[0].Text,
              LangString(48) + QStringLiteral("\n") + path + QStringLiteral(": ") + DiskFaultReason(GetParam()));
    EXPECT_EQ(ReadAll(path), OldTemplates);
    EXPECT_EQ(folder.Names(), QStringList {QStringLiteral("log.txt")});
}

// The third argument names the instances "Full" and "SizeLimit" in the test names.
INSTANTIATE_TEST_SUITE_P(Disks, SafeSavesTest, ::testing::Values(DiskFault::Full, DiskFault::SizeLimit),
                         [](const auto& info) { return info.param == DiskFault::Full ? "Full" : "SizeLimit"; });

// Runs on an ordinary temporary folder, with no failing disk.
TEST(SafeSaves, TheTerminalLogIsReadableByItsOwnerAlone)
{
    DemoPort port;
    ExchangeEngine engine(port);
    TerminalPage terminal(engine);
    terminal.AppendLine(QStringLiteral("12:00:00:000 >> 01"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.txt"));
    ASSERT_TRUE(terminal.WriteLog(path));
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    // The 0777 mask keeps only the permission bits; 0600 means the owner may read and write, and
    // nobody else has any access.
    EXPECT_EQ(status.st_mode & 0777, mode_t(0600));
}

using SafeSavesOfTheWindow = DemoWindowTest;

TEST_F(SafeSavesOfTheWindow, SettingsThatCannotBeSavedAreReportedAtClose)
{
    // The settings file's location is taken from QSettings itself. A folder is put there so that
    // writing the settings fails when the window closes.
    const QString stored = QSettings(QStringLiteral("Zarod"), QStringLiteral("NM-40")).fileName();
    QFile::remove(stored);
    ASSERT_TRUE(QDir().mkpath(stored)); // a folder where the settings file belongs
    Window->close();
    ASSERT_EQ(Dialogs.Messages().size(), 1);
    EXPECT_EQ(Dialogs.Messages()[0].Kind, MsgKind::Error);
    // The message is OwnMessage(603) formatted with the path and OwnMessage(604), joined as "path:
    // reason".
    EXPECT_EQ(Dialogs.Messages()[0].Text, FormatMessage(OwnMessage(603), stored + QStringLiteral(": ") + OwnMessage(604)));
    // The folder is removed so later runs can write their settings again.
    QDir(stored).removeRecursively();
}

TEST(SafeReads, EveryReadRefusesAPipeAtOnce)
{
    FillDefaultLangTable();
    QTemporaryDir dir;
    const QString pipe = dir.filePath(QStringLiteral("pipe.ini"));
    // A FIFO with no writer. Opening it for reading would block, so each reader below must refuse
    // it before opening.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString image = dir.filePath(QStringLiteral("dev.conf"));
    // A readable image, so the comparison below fails on the pipe alone and not on its first file.
    ASSERT_TRUE(WriteImageFile(image, SomeImage()));

    // Each of these would wait for a writer for ever if it opened the pipe.
    QByteArray bytes;
    QString error;
    EXPECT_FALSE(LoadWholeFile(pipe, bytes, &error));
    EXPECT_TRUE(error.startsWith(pipe + QStringLiteral(": "))) << qPrintable(error);
    DeviceImage read;
    QString problem;
    EXPECT_FALSE(ReadImageFile(pipe, read, &problem));
    EXPECT_TRUE(problem.contains(pipe + QStringLiteral(": "))) << qPrintable(problem);
    // The comparison reports the pipe as unreadable instead of waiting on it.
    EXPECT_EQ(CompareImageFiles(image, pipe).Result, ImageComparison::Outcome::Unreadable);
    std::uint8_t allow = 0;
    Sides sides;
    // A non-empty message is the only sign of refusal checked here.
    EXPECT_FALSE(LoadConfigTemplate(pipe, allow, sides).Message.isEmpty());
    IniFile templates;
    EXPECT_FALSE(templates.Load(pipe));
    // The language is looked up by folder and file name, and the name here is the pipe's.
    EXPECT_FALSE(LoadLanguage(dir.path(), QStringLiteral("pipe.ini")));
    EXPECT_TRUE(IniFile::ReadValue(pipe, QStringLiteral("Common"), QStringLiteral("Name")).isEmpty());
    // The default table is restored whatever the failed LoadLanguage left behind.
    FillDefaultLangTable();
}

TEST(SafeReads, AnImageFileTooLargeToBeOneIsNotRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("huge.conf"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // One byte past ImageMaxFileSize is the smallest size the reader must refuse.
        ASSERT_TRUE(file.resize(ImageMaxFileSize + 1)); // sparse: takes no room
    }
    QByteArray bytes;
    QString error;
    // The reader must refuse the file, leave the bytes empty, and lead its error with the path.
    EXPECT_FALSE(LoadWholeFile(path, bytes, &error));
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_TRUE(error.startsWith(path + QStringLiteral(": "))) << qPrintable(error);
}

NM40_UI_TEST_MAIN()
