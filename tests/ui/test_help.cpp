// Help in the window: the help pane of the parameters page in the window's
// language, Help › Help opening the user guide of that language on the
// desktop, a desktop that refuses to open a file or folder, and the guide
// as it is built beside the program.
#include "support/ui_test_env.h"

#include "app/main_window.h"
#include "base/message_format.h"
#include "base/own_messages.h"
#include "image/image_file.h"
#include "ui/common/desktop_open.h"
#include "ui/common/file_dialogs.h"
#include "ui/common/message_dialogs.h"
#include "ui/common/user_guide.h"
#include "ui/params/params_page.h"
#include "ui/templates/config_templates_dialog.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTextEdit>

namespace {
QString ShippedLanguageFile(const char* name)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(name));
}

void WriteText(const QString& path, const QByteArray& text)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// The window in a program folder of its own, holding the shipped language
// files and a guide of the given languages.
class HelpTest : public ::testing::Test
{
protected:
    void StartWindow(const QStringList& guideLanguages)
    {
        for (const char* file : {"Russian.lng", "English.lng"})
            ASSERT_TRUE(QFile::copy(ShippedLanguageFile(file), QDir(Program.path()).filePath(QLatin1String(file))));
        for (const QString& language : guideLanguages)
            WriteText(Guide(language), "<html></html>");
        ClearStoredSettings();
        ResetLangTable();
        StartOptions options;
        options.DataDir = Data.path();
        options.ProgramDir = Program.path();
        options.Demo = true;
        options.OpenPortDialogAtStart = false;
        Window = std::make_unique<TForm1>(options);
        Window->show();
    }
    void TearDown() override { Window.reset(); }

    QString Guide(const QString& language) const
    {
        return QDir(Program.path()).filePath(QStringLiteral("guide/%1/index.html").arg(language));
    }
    void SelectLanguage(const char* file)
    {
        const int index = Window->Languages().FindLanguageItem(QLatin1String(file));
        ASSERT_GE(index, 0) << file;
        Window->Languages().SelectLanguage(index);
    }
    void ChooseHelp() { Window->findChild<QAction*>(QStringLiteral("N4"))->trigger(); }
    QString HelpPane(int code)
    {
        ParamsPage& page = Window->Params();
        page.View().setCurrentItem(page.View().topLevelItem(page.List().FindRowByCode(code)));
        return Window->findChild<QTextEdit*>(QStringLiteral("reDescr"))->toPlainText();
    }

    QTemporaryDir Program;
    QTemporaryDir Data;
    ScriptedDialogService Dialogs;
    ScriptedDesktopService Desktop;
    std::unique_ptr<TForm1> Window;
};
} // namespace

TEST_F(HelpTest, TheHelpPaneFollowsTheWindowsLanguage)
{
    StartWindow({});
    const struct { const char* File; const char* Title; const char* Allowed; const char* Fallback; } rows[] = {
        {"English.lng", "Minimum dispensing dose, l", "Allowed values:",
         "Parameter \"AZS PLUS software compatibility mode\"\nAllowed values: off; on\n\n"},
        {"Russian.lng", "Минимальная доза отпуска, л", "Допустимые значения:",
         "Параметр \"Режим совместимости с ПО АЗС ПЛЮС\"\nДопустимые значения: отключен; включен\n\n"},
        {"English.lng", "Minimum dispensing dose, l", "Allowed values:",
         "Parameter \"AZS PLUS software compatibility mode\"\nAllowed values: off; on\n\n"},
    };
    const char* previous = nullptr;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.File);
        SelectLanguage(row.File);
        // What the pane showed before the switch is gone with the old language.
        const QString left = Window->findChild<QTextEdit*>(QStringLiteral("reDescr"))->toPlainText();
        if (previous) {
            EXPECT_FALSE(left.contains(QString::fromUtf8(previous))) << qPrintable(left);
        }
        previous = row.Allowed;
        const QString document = HelpPane(22);
        EXPECT_TRUE(document.startsWith(QString::fromUtf8(row.Title))) << qPrintable(document);
        EXPECT_TRUE(document.contains(QString::fromUtf8(row.Allowed))) << qPrintable(document);
        // Code 14 has no document: its name, the catalogue's options, its remark.
        EXPECT_TRUE(HelpPane(14).startsWith(QString::fromUtf8(row.Fallback))) << qPrintable(HelpPane(14));
    }
}

TEST_F(HelpTest, HelpOpensTheGuideOfTheWindowsLanguageOnTheDesktop)
{
    StartWindow({QStringLiteral("ru"), QStringLiteral("en")});
    ChooseHelp();
    SelectLanguage("English.lng");
    ChooseHelp();
    EXPECT_EQ(Desktop.Requests(), (QStringList {Guide(QStringLiteral("ru")), Guide(QStringLiteral("en"))}));
    EXPECT_TRUE(Dialogs.Messages().isEmpty());
}

TEST_F(HelpTest, ADesktopThatCannotOpenTheGuideIsNamedWithThePath)
{
    StartWindow({QStringLiteral("ru"), QStringLiteral("en")});
    Desktop.Answer(false);
    ChooseHelp();
    ASSERT_EQ(Dialogs.Messages().size(), 1);
    EXPECT_EQ(Dialogs.Messages()[0].Kind, MsgKind::Warning);
    EXPECT_EQ(Dialogs.Messages()[0].Text, FormatMessage(OwnMessage(734), QDir::toNativeSeparators(Guide(QStringLiteral("ru")))));
    EXPECT_TRUE(Dialogs.Messages()[0].Text.contains(QStringLiteral("xdg-open")));
}

TEST_F(HelpTest, AMissingGuideIsNamedWithThePathAndNothingIsOpened)
{
    StartWindow({});
    ChooseHelp();
    EXPECT_TRUE(Desktop.Requests().isEmpty());
    ASSERT_EQ(Dialogs.Messages().size(), 1);
    EXPECT_EQ(Dialogs.Messages()[0].Text, FormatMessage(OwnMessage(735), QDir::toNativeSeparators(Guide(QStringLiteral("ru")))));
}

// An image's page is handed to the desktop the same way: refused, it is
// named so that it can be opened by hand.
TEST_F(HelpTest, AnImagePageTheDesktopCannotOpenIsNamedWithThePath)
{
    StartWindow({});
    const QString file = QDir(Data.path()).filePath(QStringLiteral("dev.conf"));
    DeviceImage image;
    image.Params.Add(0, 0, QStringLiteral("1"), 77);
    ASSERT_TRUE(WriteImageFile(file, image));
    ScriptedFileDialogService files;
    files.Answer(QStringList {file});
    Desktop.Answer(false);
    Window->findChild<QAction*>(QStringLiteral("miViewImage"))->trigger();
    const QString page = QDir(Data.path()).filePath(QStringLiteral("Temp.html"));
    EXPECT_EQ(Desktop.Requests(), QStringList {page});
    ASSERT_EQ(Dialogs.Messages().size(), 1);
    EXPECT_EQ(Dialogs.Messages()[0].Text, FormatMessage(OwnMessage(734), QDir::toNativeSeparators(page)));
}

TEST(UserGuide, ThePageOfTheLanguageElseEnglishElseRussian)
{
    QTemporaryDir program;
    const auto page = [&](const char* language) {
        return QDir(program.path()).filePath(QStringLiteral("guide/%1/index.html").arg(QLatin1String(language)));
    };
    EXPECT_TRUE(UserGuideFile(program.path(), QStringLiteral("RU")).isEmpty());
    WriteText(page("ru"), "x");
    EXPECT_EQ(UserGuideFile(program.path(), QStringLiteral("EN")), page("ru"));
    WriteText(page("en"), "x");
    const struct { const char* Code; const char* Language; } rows[] = {
        {"RU", "ru"}, {"EN", "en"}, {" en ", "en"}, {"TT", "en"}, {"", "en"}, {"../ru", "en"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(UserGuideFile(program.path(), QLatin1String(row.Code)), page(row.Language)) << row.Code;
    // A folder of that name is no guide.
    ASSERT_TRUE(QDir().mkpath(page("tt")));
    EXPECT_EQ(UserGuideFile(program.path(), QStringLiteral("TT")), page("en"));
}

// Every place that hands a file or folder to the desktop says so when the
// desktop refuses: the templates folder too (the guide and an image page
// above).
TEST(DesktopOpen, TheTemplatesFolderThatCannotBeShownIsNamed)
{
    ScriptedDialogService dialogs;
    ScriptedDesktopService desktop;
    QTemporaryDir folder;
    TfConfTempl templates;
    templates.SetFolder(folder.path());
    desktop.Answer(false);
    templates.findChild<QPushButton*>(QStringLiteral("bbBrowse"))->click();
    ASSERT_EQ(desktop.Requests().size(), 1);
    EXPECT_EQ(QDir(desktop.Requests()[0]), QDir(folder.path()));
    ASSERT_EQ(dialogs.Messages().size(), 1);
    EXPECT_TRUE(dialogs.Messages()[0].Text.contains(QDir::toNativeSeparators(desktop.Requests()[0])));

    // Opened: nothing more is said.
    templates.findChild<QPushButton*>(QStringLiteral("bbBrowse"))->click();
    EXPECT_EQ(desktop.Requests().size(), 2);
    EXPECT_EQ(dialogs.Messages().size(), 1);
}

// The desktop's own opener, run and watched: one that starts and then fails
// (a browser that will not start) names the path as one that is missing
// does; one that succeeds says nothing.
TEST(DesktopOpen, AnOpenerThatFailsAfterStartingNamesThePath)
{
    QTemporaryDir folder;
    const auto opener = [&](const char* name, const QByteArray& script) {
        const QString path = QDir(folder.path()).filePath(QLatin1String(name));
        WriteText(path, "#!/bin/sh\n" + script);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    };
    const QString page = QDir(folder.path()).filePath(QStringLiteral("guide/en/index.html"));
    const struct
    {
        const char* What;
        QString Opener;
        bool Started;
        bool Told;
    } rows[] = {
        {"opened", opener("opens", "exit 0\n"), true, false},
        {"the browser refuses to start", opener("fails", "exit 4\n"), true, true},
        {"no opener", QDir(folder.path()).filePath(QStringLiteral("missing")), false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.What);
        ScriptedDialogService dialogs;
        SystemDesktopService desktop(row.Opener);
        SetDesktopService(&desktop);
        const bool opened = OpenOnDesktop(page);
        SetDesktopService(nullptr);
        EXPECT_EQ(opened, row.Started);
        if (row.Told) {
            QTRY_COMPARE_WITH_TIMEOUT(dialogs.Messages().size(), 1, 10000);
            EXPECT_EQ(dialogs.Messages()[0].Kind, MsgKind::Warning);
            EXPECT_EQ(dialogs.Messages()[0].Text, FormatMessage(OwnMessage(734), QDir::toNativeSeparators(page)));
        } else {
            QTest::qWait(300);
            EXPECT_TRUE(dialogs.Messages().isEmpty());
        }
    }
}

// The guide as the build lays it beside the program: a page per language,
// each with the same sections, links that lead somewhere, and the way to the
// other language.
TEST(UserGuide, TheBuiltGuideHasBothLanguagesAndNoDeadLink)
{
    const QDir guide(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("guide")));
    QList<QSet<QString>> sections;
    for (const char* language : {"en", "ru"}) {
        SCOPED_TRACE(language);
        const QString path = guide.filePath(QStringLiteral("%1/index.html").arg(QLatin1String(language)));
        EXPECT_EQ(UserGuideFile(QCoreApplication::applicationDirPath(), QLatin1String(language)), path);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const QString page = QString::fromUtf8(bytes);
        ASSERT_EQ(page.toUtf8(), bytes) << "not UTF-8";
        EXPECT_TRUE(page.contains(QStringLiteral("<meta charset=\"utf-8\">")));
        EXPECT_TRUE(page.contains(QStringLiteral("<html lang=\"%1\">").arg(QLatin1String(language))));
        QSet<QString> ids;
        for (auto m = QRegularExpression(QStringLiteral("\\bid=\"([^\"]+)\"")).globalMatch(page); m.hasNext();)
            ids.insert(m.next().captured(1));
        sections.append(ids);
        // The pictures show the window in the page's language.
        int pictures = 0;
        for (auto m = QRegularExpression(QStringLiteral("\\bsrc=\"([^\"]+)\"")).globalMatch(page); m.hasNext(); ++pictures)
            EXPECT_TRUE(m.next().captured(1).contains(QRegularExpression(QStringLiteral("-%1[-.]").arg(QLatin1String(language)))));
        EXPECT_GE(pictures, 6);
        for (auto m = QRegularExpression(QStringLiteral("\\b(?:href|src)=\"([^\"]+)\"")).globalMatch(page); m.hasNext();) {
            const QString target = m.next().captured(1);
            if (target.startsWith(QLatin1Char('#')))
                EXPECT_TRUE(ids.contains(target.mid(1))) << qPrintable(target);
            else
                EXPECT_TRUE(QFileInfo::exists(QFileInfo(path).dir().filePath(target.section(QLatin1Char('#'), 0, 0))))
                    << qPrintable(target);
        }
        // What the guide must tell: connecting, the pages, the tools, the
        // command line with its exit statuses.
        for (const char* id : {"quick-start", "connect-serial", "connect-demo", "connect-cli", "config", "params", "terminal",
                               "tools", "templates", "images", "cli", "exit", "troubleshooting", "trouble-no-reply",
                               "trouble-permission", "trouble-echo", "trouble-slow-server"})
            EXPECT_TRUE(ids.contains(QLatin1String(id))) << id;
        for (const char* status : {">64<", ">65<", ">66<", ">69<", ">73<", ">74<", ">75<"})
            EXPECT_TRUE(page.contains(QLatin1String(status))) << status;
    }
    ASSERT_EQ(sections.size(), 2);
    EXPECT_EQ(sections[0], sections[1]);
}

NM40_UI_TEST_MAIN()
