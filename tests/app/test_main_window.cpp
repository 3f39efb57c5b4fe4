// The main window: start-up and closing with the settings store, the
// language panel and menu, status messages, page switching, the progress
// services, the password entry and the critical-error window.
#include "support/ui_test_env.h"

#include "app/app_icons.h"
#include "app/fatal_dialog.h"
#include "app/language_ui.h"
#include "app/main_window.h"
#include "app/progress_window.h"
#include "base/ini_file.h"
#include "base/language.h"
#include "base/own_messages.h"
#include "link/commands.h"
#include "link/exchange.h"
#include "link/port_error.h"
#include "session/session.h"
#include "sim/demo_port.h"
#include "ui/common/desktop_open.h"
#include "ui/common/message_dialogs.h"
#include "ui/common/job_runner.h"
#include "ui/common/status_line.h"
#include "ui/link/port_dialog.h"
#include "ui/link/terminal_page.h"
#include "ui/params/params_page.h"
#include "ui/templates/param_templates_dialog.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMenuBar>
#include <QSet>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>
#include <tuple>
#include <vector>

namespace {
class MainWindowTest : public ::testing::Test
{
protected:
    // Stored settings and the language table are reset before every test, so a language, echo flag
    // or translated table left by one test cannot reach the next; a test that needs a stored value
    // writes it after this has run.
    void SetUp() override
    {
        ClearStoredSettings();
        ResetLangTable();
    }

    // Demo defaults to true, so most tests get the simulated port, and the port dialog stays
    // closed at start unless asked for. The data folder is the fixture's temporary directory,
    // where the tests write language and template files before the window reads them.
    std::unique_ptr<TForm1> MakeWindow(bool demo = true, bool portDialogAtStart = false)
    {
        StartOptions options;
        options.DataDir = Data.path();
        options.Demo = demo;
        options.OpenPortDialogAtStart = portDialogAtStart;
        return std::make_unique<TForm1>(options);
    }

    // Writes a minimal language file in CP1251: display name and code under [Common], string 76 as
    // "<code> open" and the main window caption. For example, ("A.lng", "Alpha", "AA", "Title A")
    // gives S076=AA open and Caption=Title A. An empty name leaves Name= blank, which the menu
    // then replaces with the file name.
    void WriteLanguage(const QString& file, const QString& name, const QString& code, const QString& title)
    {
        WriteCp1251(QDir(Data.path()).filePath(file),
                    QStringLiteral("[Common]\nName=%1\nCode=%2\n[Strings]\nS076=%3 open\n[Form1]\nCaption=%4\n")
                        .arg(name, code, code, title));
    }

    // Looks a child up by object name and returns null when there is none. Tests that only check
    // existence compare with nullptr; the rest dereference the result directly, so a renamed
    // widget crashes those tests rather than failing one check.
    template <typename T>
    static T* Find(const QWidget& window, const char* name)
    {
        return window.findChild<T*>(QLatin1String(name));
    }

    // Removed with its contents when the fixture is destroyed, so every test starts with an empty
    // data folder.
    QTemporaryDir Data;
    // Made anew for each test, so each starts with no recorded messages or inputs. Answers are
    // queued with AnswerMessage or AnswerInput before the action that opens the box or prompt.
    ScriptedDialogService Dialogs;
};

TEST_F(MainWindowTest, FirstStartWithoutSettingsOrLanguageFiles)
{
    // Not a demo run, and the port dialog is asked for at start: the path a first launch takes
    // with nothing stored and no language files.
    auto window = MakeWindow(false, true);
    EXPECT_EQ(window->objectName(), QStringLiteral("Form1"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Настройка \"Viviri M-40\""));
    // The default file name is used even though no such file exists in the data folder.
    EXPECT_EQ(window->Languages().LanguageFile(), QStringLiteral("Russian.lng"));
    EXPECT_FALSE(window->CurrentSession().Engine().EchoEnabled);
    EXPECT_EQ(LangString(76), QStringLiteral("Открыть COM-порт")); // the built-in table
    EXPECT_EQ(Find<QTabWidget>(*window, "PageControl1")->currentIndex(), 0);

    // The language panel is checked only after show(), because isVisible() is false for any widget
    // of a hidden window.
    window->show();
    EXPECT_FALSE(Find<QWidget>(*window, "pLng")->isVisible());
    // Timer3 delays the port dialog until the window is shown. It runs at 100 ms and has stopped
    // once the dialog is up, so it fires only once.
    QTimer* timer = Find<QTimer>(*window, "Timer3");
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 100);
    // Polls for up to two seconds while letting events run, so the timer can fire inside the wait.
    QTRY_VERIFY_WITH_TIMEOUT(window->PortDialog().isVisible(), 2000);
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(Find<QPushButton>(window->PortDialog(), "BitBtn1")->text(), QStringLiteral("Открыть COM-порт"));

    // Dismissed without opening: the window stays usable, device controls off.
    window->PortDialog().reject();
    // Dismissing the dialog without opening the port leaves string 80 as an error-coloured status.
    EXPECT_EQ(window->Status().Text(), LangString(80));
    EXPECT_EQ(window->Status().Colour(), StatusColour::Error);
    // Each command that needs the device is disabled, both the tool buttons and the menu items.
    // Opening the port stays enabled, so the user can try again.
    for (const char* name : {"bbSendReq", "sbSoprMode", "sbSum", "sbPar", "sbTest"})
        EXPECT_FALSE(Find<QWidget>(*window, name)->isEnabled()) << name;
    for (const char* name : {"miSoprMode", "miSum", "miSums", "miRandomParam", "miTest", "miCenstar", "miAztCmds"})
        EXPECT_FALSE(Find<QAction>(*window, name)->isEnabled()) << name;
    EXPECT_TRUE(Find<QAction>(*window, "miOpenPort")->isEnabled());

    // Closing writes the store even though no port was ever opened: the language file name, echo
    // as 0, and a ComPort group.
    window->close();
    QSettings store(QStringLiteral("Zarod"), QStringLiteral("NM-40"));
    EXPECT_EQ(store.value(QStringLiteral("Language")).toString(), QStringLiteral("Russian.lng"));
    EXPECT_EQ(store.value(QStringLiteral("Echo")).toInt(), 0);
    EXPECT_TRUE(store.childGroups().contains(QStringLiteral("ComPort")));
}

TEST_F(MainWindowTest, EveryMenuItemAndToolButtonHasItsName)
{
    auto window = MakeWindow();
    // Every action is looked up by object name, the key the language files and the other tests use
    // to reach it.
    for (const char* name : {"miSaveImage", "miRestoreFromImage", "miViewImage", "miCompareImages", "miExit",
                             "miOpenPort", "miCOMSettings", "miPassword", "miSum", "miSums", "miTest",
                             "miRandomParam", "miAztCmds", "miSoprMode", "miCenstar", "N4", "N10"})
        EXPECT_NE(Find<QAction>(*window, name), nullptr) << name;
    // These two items exist but are hidden. The mnemonic check below skips hidden items for this
    // reason.
    EXPECT_FALSE(Find<QAction>(*window, "miSum")->isVisible());
    EXPECT_FALSE(Find<QAction>(*window, "miAztCmds")->isVisible());
    for (const char* name : {"Panel5", "sbPort", "sbPassword", "sbSum", "sbTest", "sbPar", "sbSoprMode", "sbOpenTempl",
                             "sbSaveTempl", "sbOpenNastr", "sbSaveNastr", "sbSaveTerm", "sbClearTerm", "pLng",
                             "PageControl1", "tsConfig", "tsParams", "tsTerminal", "StatusBar1", "pProgress",
                             "Gauge1", "lProgress", "bCancel", "MaskEdit1", "bbSendReq", "reTerm"})
        EXPECT_NE(Find<QWidget>(*window, name), nullptr) << name;
    // The progress panel is hidden until a job shows it. The save-template button starts disabled.
    EXPECT_FALSE(Find<QWidget>(*window, "pProgress")->isVisible());
    EXPECT_FALSE(Find<QWidget>(*window, "sbSaveTempl")->isEnabled());
    // The child windows are found by findChild on the main window, so each of them has the main
    // window as an ancestor.
    for (const char* name : {"fPort", "fComSettings", "fProgress", "fFatal", "fSums", "fTest", "fAztCmds", "fCenstar"})
        EXPECT_NE(Find<QWidget>(*window, name), nullptr) << name;
}

TEST_F(MainWindowTest, EveryItemWorksWhileThePortIsOpen)
{
    auto window = MakeWindow();
    // Opens the simulated port through the window. The items and buttons disabled in the
    // first-start test are expected to be enabled from here on.
    OpenDemoPort(*window);
    for (const char* name : {"miSoprMode", "miOpenPort", "miPassword", "miRandomParam", "N4", "N10", "miTest",
                             "miCenstar", "miSaveImage", "miRestoreFromImage", "miViewImage", "miCompareImages"})
        EXPECT_TRUE(Find<QAction>(*window, name)->isEnabled()) << name;
    for (const char* name : {"sbSoprMode", "sbPar", "sbSum", "sbTest"})
        EXPECT_TRUE(Find<QWidget>(*window, name)->isEnabled()) << name;
}

TEST_F(MainWindowTest, AboutBoxNamesTheProgramVersionQtAndLicences)
{
    auto window = MakeWindow();
    // N10 is the About item. It produces exactly one message, split below into its lines.
    Find<QAction>(*window, "N10")->trigger();
    ASSERT_EQ(Dialogs.Messages().size(), 1);
    const QStringList lines = Dialogs.Messages().last().Text.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], QStringLiteral("Настройка \"Viviri M-40\""));
    // NM40_VERSION is a compile-time definition. The Qt line uses qVersion(), the Qt library in
    // use at run time.
    EXPECT_EQ(lines[1], QStringLiteral("Версия ") + QStringLiteral(NM40_VERSION));
    EXPECT_EQ(lines[2], QStringLiteral("Qt ") + QString::fromLatin1(qVersion()));
    EXPECT_TRUE(lines[3].contains(QStringLiteral("LGPL"))) << lines[3].toStdString();
}

TEST_F(MainWindowTest, TheStatusBarShowsTheOpenPortForGood)
{
    auto window = MakeWindow();
    auto* field = Find<QLabel>(*window, "lPortState");
    ASSERT_NE(field, nullptr);
    // lPortState is a field of its own in the status bar. It shows the closed text first and the
    // port name, DEMO, once the simulated port is open.
    EXPECT_EQ(field->text(), QStringLiteral("COM-порт закрыт"));
    OpenDemoPort(*window);
    EXPECT_EQ(field->text(), QStringLiteral("DEMO"));
    // Setting the interval of a running QTimer restarts it with the new value. With zero, any
    // pending clear of the status message happens on the next turn of events, which the 20 ms wait
    // allows, while the port field must keep its text.
    window->Status().ClearTimer().setInterval(0);
    QTest::qWait(20);
    EXPECT_EQ(field->text(), QStringLiteral("DEMO")) << "stays when the status message clears";
}

TEST_F(MainWindowTest, MenusHaveMnemonicsInEveryLanguage)
{
    auto window = MakeWindow();
    const auto check = [&](const char* language) {
        SCOPED_TRACE(language);
        // pmTest is checked together with the menu of each menu bar item.
        QList<QMenu*> menus {window->findChild<QMenu*>(QStringLiteral("pmTest"))};
        QSet<QChar> topLevel;
        for (QAction* top : window->menuBar()->actions()) {
            // The character after the first & is the mnemonic, lower-cased so that F and f count
            // as one key. Top-level keys must differ across the whole bar; item keys need only
            // differ within their own menu.
            const qsizetype at = top->text().indexOf(QLatin1Char('&'));
            ASSERT_GE(at, 0) << top->text().toStdString();
            EXPECT_FALSE(topLevel.contains(top->text()[at + 1].toLower())) << top->text().toStdString();
            topLevel.insert(top->text()[at + 1].toLower());
            menus << top->menu();
        }
        for (QMenu* menu : menus) {
            ASSERT_NE(menu, nullptr);
            QSet<QChar> seen;
            for (QAction* action : menu->actions()) {
                // Separators and hidden items take no key, so they cannot clash.
                if (action->isSeparator() || !action->isVisible())
                    continue;
                const qsizetype at = action->text().indexOf(QLatin1Char('&'));
                ASSERT_GE(at, 0) << action->text().toStdString();
                const QChar key = action->text()[at + 1].toLower();
                EXPECT_FALSE(seen.contains(key)) << action->text().toStdString();
                seen.insert(key);
            }
        }
    };
    check("built in");
    // The real language files are read from beside the test executable, not from the fixture's
    // data folder. TranslateWindows applies each file to the windows before the same check runs
    // again.
    for (const char* file : {"Russian.lng", "English.lng"}) {
        IniFile ini;
        ASSERT_TRUE(ini.Load(QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(file))));
        TranslateWindows(ini);
        check(file);
    }
}

TEST_F(MainWindowTest, QtsOwnDialogsSpeakTheLanguageOfTheLanguageFile)
{
    // Skipped when Qt's translation for Russian is not installed, because the expected "Отмена"
    // could not come from anywhere.
    if (!QFileInfo::exists(QDir(QLibraryInfo::path(QLibraryInfo::TranslationsPath)).filePath(QStringLiteral("qtbase_ru.qm"))))
        GTEST_SKIP() << "Qt's translations are not installed";
    WriteLanguage(QStringLiteral("Russian.lng"), QStringLiteral("Русский"), QStringLiteral("RU"), QStringLiteral("R"));
    WriteLanguage(QStringLiteral("English.lng"), QStringLiteral("English"), QStringLiteral("EN"), QStringLiteral("E"));
    auto window = MakeWindow();
    // Selecting a language also switches the translation of Qt's own dialog texts, such as the
    // Cancel of QPlatformTheme. Switching to English brings back the untranslated text.
    window->Languages().SelectLanguage(window->Languages().FindLanguageItem(QStringLiteral("Russian.lng")));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
    window->Languages().SelectLanguage(window->Languages().FindLanguageItem(QStringLiteral("English.lng")));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
}

TEST_F(MainWindowTest, EachPageShowsItsOwnTemplateButtons)
{
    auto window = MakeWindow();
    window->show();
    // Buttons come in pairs, one pair per page: the buttons at index i belong to page i / 2. For
    // example, i = 3, sbSaveNastr, belongs to page 1.
    const char* buttons[] = {"sbOpenTempl", "sbSaveTempl", "sbOpenNastr", "sbSaveNastr", "sbSaveTerm", "sbClearTerm"};
    // The pages are visited from 2 down to 0. Each switch must show exactly the current page's
    // pair and hide the other four.
    for (int page = 2; page >= 0; --page) {
        SCOPED_TRACE(page);
        Find<QTabWidget>(*window, "PageControl1")->setCurrentIndex(page);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(Find<QWidget>(*window, buttons[i])->isVisible(), i / 2 == page) << buttons[i];
    }
}

TEST_F(MainWindowTest, ParameterTemplateButtonsSaveToTheDataFolderAndOpenTheDialog)
{
    // One template section, named "Один", that sets parameter code 12 to 5. It is written in
    // CP1251 with CRLF line ends, the way the program reads it.
    WriteCp1251(QDir(Data.path()).filePath(QStringLiteral("ParamTemplates.ini")), QStringLiteral("[Один]\r\n12=5\r\n"));
    auto window = MakeWindow();
    window->show();
    // Page 1 is the page whose pair is the settings open and save buttons.
    Find<QTabWidget>(*window, "PageControl1")->setCurrentIndex(1);
    auto* save = Find<QToolButton>(*window, "sbSaveNastr");
    auto* open = Find<QToolButton>(*window, "sbOpenNastr");
    ASSERT_TRUE(save->isEnabled());
    ASSERT_TRUE(open->isEnabled());

    // Nothing read yet: the name is asked, then nothing is saved.
    ScriptedDialogService boxes;
    // The name the save button will ask for; it is answered even though no save follows.
    boxes.AnswerInput(QStringLiteral("Два"));
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_EQ(boxes.Messages().size(), 1);
    // With no parameters read yet, the name prompt ends in message 52 and nothing is saved.
    EXPECT_EQ(boxes.Messages().at(0).Text, LangString(52));

    // The chosen template goes into the parameters page's list.
    QStringList listed;
    // Queued with zero delay, so it runs once the template dialog is up during the click below.
    // The click returns only after this lambda has pressed bbOpen, which is why listed can be
    // checked right after it.
    QTimer::singleShot(0, window.get(), [&] {
        TfParTempl& dialog = window->ParamTemplates();
        for (int i = 0; i < dialog.List().count(); ++i)
            listed.append(dialog.List().item(i)->text());
        // Select the first listed template, then press Open in the dialog.
        dialog.List().item(0)->setSelected(true);
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("bbOpen")), Qt::LeftButton);
    });
    QTest::mouseClick(open, Qt::LeftButton);
    EXPECT_EQ(listed, QStringList {QStringLiteral("Один")});
    const ParamListModel& list = window->Params().List();
    // The template's value reaches the row with code 12 of the parameters page's list as the text
    // "5".
    EXPECT_EQ(list.Row(list.FindRowByCode(12)).Value, QStringLiteral("5"));
}

TEST_F(MainWindowTest, LanguagePanelCyclesThroughTheFilesAndClosingStoresTheChoice)
{
    WriteLanguage(QStringLiteral("A.lng"), QStringLiteral("Alpha"), QStringLiteral("AA"), QStringLiteral("Title A"));
    WriteLanguage(QStringLiteral("B.lng"), QStringLiteral("Beta"), QStringLiteral("BB"), QStringLiteral("Title B"));
    // File C has an empty display name, so its menu entry falls back to the file name.
    WriteLanguage(QStringLiteral("C.lng"), QString(), QStringLiteral("CC"), QStringLiteral("Title C"));
    // The stored language no longer exists: the first file takes its place.
    QSettings(QStringLiteral("Zarod"), QStringLiteral("NM-40")).setValue(QStringLiteral("Language"), QStringLiteral("Gone.lng"));

    auto window = MakeWindow();
    window->show();
    auto* panel = Find<QLabel>(*window, "pLng");
    EXPECT_TRUE(panel->isVisible());
    // The panel shows the code of the language in use: here the first file's, because the stored
    // one is missing.
    EXPECT_EQ(panel->text(), QStringLiteral("AA"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Title A"));
    auto* menu = Find<QMenu>(*window, "pmLng");
    // One menu action for each language file, in the order A, B, C.
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Alpha"));
    EXPECT_EQ(menu->actions()[2]->text(), QStringLiteral("C.lng")); // no display name: the file name

    // Each left click moves to the next file and wraps after the last, so four clicks from A give
    // B, C, A, B. The title is "Title " plus the code's first letter, for example BB gives "Title
    // B".
    const QString expected[] = {QStringLiteral("BB"), QStringLiteral("CC"), QStringLiteral("AA"), QStringLiteral("BB")};
    for (int step = 0; step < 4; ++step) {
        QTest::mouseClick(panel, Qt::LeftButton);
        EXPECT_EQ(panel->text(), expected[step]);
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Title ") + expected[step].left(1));
        EXPECT_EQ(LangString(76), expected[step] + QStringLiteral(" open"));
        // The checked menu action follows the panel: step 0 checks index 1 (B), and step 2 wraps
        // to index 0 (A).
        EXPECT_TRUE(menu->actions()[(step + 1) % 3]->isChecked());
    }
    // The port dialog's button follows the language at once.
    EXPECT_EQ(Find<QPushButton>(window->PortDialog(), "BitBtn1")->text(), QStringLiteral("BB open"));

    // A menu item selects its language directly.
    menu->actions()[2]->trigger();
    EXPECT_EQ(panel->text(), QStringLiteral("CC"));
    // A right click does not move on to the next language.
    QTest::mouseClick(panel, Qt::RightButton);
    EXPECT_EQ(panel->text(), QStringLiteral("CC"));

    // Closing stores the file name of the language chosen last, not the one found at start.
    window->close();
    EXPECT_EQ(QSettings(QStringLiteral("Zarod"), QStringLiteral("NM-40")).value(QStringLiteral("Language")).toString(),
              QStringLiteral("C.lng"));
}

// What the status line and the terminal's clear button say follows a
// language switch: a message of the table in the new language, with its
// colour; a text made of a message and its details stays as it was.
TEST_F(MainWindowTest, StatusTextsFollowALanguageSwitch)
{
    // Strings 31, 854 and 772 start with the file's word, Alpha or Beta, so the language a text
    // came from can be told by its first word.
    for (const auto& [file, code, word] : {std::tuple {"A.lng", "AA", "Alpha"}, std::tuple {"B.lng", "BB", "Beta"}})
        WriteCp1251(QDir(Data.path()).filePath(QLatin1String(file)),
                    QStringLiteral("[Common]\nName=%1\nCode=%2\n[Strings]\nS031=%1 read\nS854=%1 nothing\nS772=%1 clear\n")
                        .arg(QLatin1String(word), QLatin1String(code)));
    auto window = MakeWindow();
    window->show();
    // An ASSERT inside a lambda leaves only the lambda when it fails. The test goes on, and the
    // failure is still recorded.
    const auto select = [&](const char* file) {
        ASSERT_TRUE(window->Languages().SelectLanguage(window->Languages().FindLanguageItem(QLatin1String(file))));
    };
    select("A.lng");
    auto* clear = Find<QToolButton>(*window, "bbClearReq");
    ASSERT_TRUE(clear);
    // The clear button's tooltip is string 772 of the language in use.
    EXPECT_EQ(clear->toolTip(), QStringLiteral("Alpha clear"));

    // One message per colour: string 31 as a warning and string 854 as an error.
    const struct
    {
        int Number;
        QColor Colour;
    } rows[] = {{31, StatusColour::Warning}, {854, StatusColour::Error}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Number);
        select("A.lng");
        // Shown without auto-clear, so only the language switch can change the text.
        window->ShowStatus(LangString(row.Number), row.Colour, false);
        select("B.lng");
        // After the switch the status holds the same string number, now read from the B table, and
        // keeps its colour.
        EXPECT_EQ(window->Status().Text(), LangString(row.Number));
        EXPECT_TRUE(window->Status().Text().startsWith(QStringLiteral("Beta"))) << qPrintable(window->Status().Text());
        EXPECT_EQ(window->Status().Colour(), row.Colour);
    }
    EXPECT_EQ(clear->toolTip(), QStringLiteral("Beta clear"));

    // Once details are appended, the text no longer equals any table string. A switch leaves it
    // unchanged, as the next check shows.
    const QString detailed = LangString(31) + QStringLiteral(": 12");
    window->ShowStatus(detailed, StatusColour::Info, false);
    select("A.lng");
    EXPECT_EQ(window->Status().Text(), detailed);
}

TEST_F(MainWindowTest, StatusMessagesColourAndClearing)
{
    auto window = MakeWindow();
    StatusLine& status = window->Status();
    QTimer& timer = status.ClearTimer();
    // Timer2 clears auto-clearing messages; its default interval is 5000 ms.
    EXPECT_EQ(timer.objectName(), QStringLiteral("Timer2"));
    EXPECT_EQ(timer.interval(), 5000);
    // Information messages and empty text are shown in the palette's button colour, not in a
    // colour of their own.
    const QColor buttonFace = QApplication::palette().color(QPalette::Button);

    // Shown is the colour the status line takes on. TimerRuns tells whether a clear is pending
    // after the message.
    struct Case { const char* Name; QString Text; QColor Colour; bool AutoClear; QColor Shown; bool TimerRuns; };
    // Cases run in order on one window, so each also replaces the previous message. The last one
    // shows that empty text never starts the timer, even when auto-clear is asked for.
    const Case cases[] = {
        {"error, clearing", QStringLiteral("e"), StatusColour::Error, true, StatusColour::Error, true},
        {"warning, staying", QStringLiteral("w"), StatusColour::Warning, false, StatusColour::Warning, false},
        {"information", QStringLiteral("i"), StatusColour::Info, true, buttonFace, true},
        {"empty text: button face, no clearing", QString(), StatusColour::Error, true, buttonFace, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        window->ShowStatus(c.Text, c.Colour, c.AutoClear);
        EXPECT_EQ(status.Text(), c.Text);
        EXPECT_EQ(status.Colour(), c.Shown);
        EXPECT_EQ(timer.isActive(), c.TimerRuns);
    }

    // Each auto-clearing message restarts the full interval.
    status.SetClearInterval(60000);
    window->ShowStatus(QStringLiteral("first"), StatusColour::Info, true);
    QTest::qWait(30);
    // About 30 ms has passed, so the remaining time is below the full interval. A second message
    // that restarts the timer must leave more.
    const int before = timer.remainingTime();
    window->ShowStatus(QStringLiteral("second"), StatusColour::Info, true);
    EXPECT_GT(timer.remainingTime(), before);

    // With a short interval the message goes by itself ...
    status.SetClearInterval(20);
    window->ShowStatus(QStringLiteral("short"), StatusColour::Error, true);
    // The text clears by itself within the 20 ms interval; the poll allows two seconds.
    QTRY_VERIFY_WITH_TIMEOUT(status.Text().isEmpty(), 2000);
    EXPECT_EQ(status.Colour(), buttonFace);
    // ... but a message that asked to stay is not removed by an earlier one's timer.
    window->ShowStatus(QStringLiteral("short"), StatusColour::Error, true);
    window->ShowStatus(QStringLiteral("stays"), StatusColour::Warning, false);
    // The wait is four times the interval, long enough for a clear that was left running to fire.
    QTest::qWait(80);
    EXPECT_EQ(status.Text(), QStringLiteral("stays"));
}

TEST_F(MainWindowTest, ProgressPanelAndProgressWindow)
{
    auto window = MakeWindow();
    window->show();
    // The gauge and label are looked up under the central widget, where the progress panel is.
    auto* gauge = Find<QProgressBar>(*window->centralWidget(), "Gauge1");
    auto* label = Find<QLabel>(*window->centralWidget(), "lProgress");

    // The range sets the gauge maximum and the label text.
    window->SetProgressRange(10, QStringLiteral("Reading"));
    EXPECT_EQ(gauge->maximum(), 10);
    EXPECT_EQ(label->text(), QStringLiteral("Reading"));
    // A negative value is shown as 0, and an empty text keeps the previous label. The call returns
    // true here.
    EXPECT_TRUE(window->ReportProgress(-5, QString()));
    EXPECT_EQ(gauge->value(), 0);
    EXPECT_EQ(label->text(), QStringLiteral("Reading"));
    // A new text replaces the label at once, even when the gauge value is held back.
    window->ReportProgress(4, QStringLiteral("Row 4"));
    EXPECT_EQ(label->text(), QStringLiteral("Row 4"));
    // The gauge paints itself on every new value: it follows at most every
    // 100 ms, and at the last step.
    EXPECT_EQ(gauge->value(), 0);
    QTest::qWait(110);
    window->ReportProgress(4, QString());
    EXPECT_EQ(gauge->value(), 4);
    // 10 is the maximum, so it is shown at once, inside the interval.
    window->ReportProgress(10, QString());
    EXPECT_EQ(gauge->value(), 10);
    // Right after the maximum, a lower value waits for the interval like any other.
    window->ReportProgress(4, QString());
    EXPECT_EQ(gauge->value(), 10);
    QTest::qWait(110);
    window->ReportProgress(4, QString());
    EXPECT_EQ(gauge->value(), 4);

    // Showing the panel clears the cancel flag. A Cancel click sets the flag, and showing the
    // panel again clears it once more.
    window->ShowProgressPanel();
    EXPECT_TRUE(Find<QWidget>(*window, "pProgress")->isVisible());
    EXPECT_FALSE(window->CancelFlag());
    QTest::mouseClick(Find<QPushButton>(*window->centralWidget(), "bCancel"), Qt::LeftButton);
    EXPECT_TRUE(window->CancelFlag());
    window->ShowProgressPanel();
    EXPECT_FALSE(window->CancelFlag());

    // In progress-window mode the same calls address the modal window.
    window->SetProgressWindowMode();
    window->SetProgressRange(3, QStringLiteral("Image"));
    window->ReportProgress(2, QString());
    EXPECT_EQ(window->ProgressWindow().Gauge().value(), 2);
    EXPECT_EQ(window->ProgressWindow().Label().text(), QStringLiteral("Image"));
    EXPECT_EQ(gauge->value(), 4);
    // After the mode ends, later calls address the panel again.
    window->ClearProgressWindowMode();
    EXPECT_FALSE(window->InProgressWindowMode());

    // A new step follows the interval as any progress does: it asks for no
    // turn of events of its own.
    window->ReportProgress(10, QString());
    // The new range sets the gauge to 0 and the label straight away.
    window->SetProgressRange(5, QStringLiteral("Next step"));
    EXPECT_EQ(gauge->value(), 0);
    EXPECT_EQ(label->text(), QStringLiteral("Next step"));
    window->ReportProgress(2, QString());
    // Held back: less than 100 ms has passed since the gauge last took a value.
    EXPECT_EQ(gauge->value(), 0);
    QTest::qWait(110);
    window->ReportProgress(2, QString());
    EXPECT_EQ(gauge->value(), 2);
}

// The window's job runner: busy while the job runs, the progress display up
// (panel or progress window), then the display gone before the page settles
// and the outcome is shown once, as the job asks for its kind.
TEST_F(MainWindowTest, TheJobRunnerHoldsTheWindowAndShowsTheOutcomeOnce)
{
    auto window = MakeWindow();
    window->show();
    auto* panel = Find<QWidget>(*window, "pProgress");
    StatusLine& status = window->Status();

    // The state of the window seen at two moments: during, from inside the job, and settled, from
    // the settle callback. Title and Label are read only during the job, and Status only once it
    // has settled.
    struct Seen { bool Busy = false; bool Panel = false; bool Window = false; QString Title {}, Label {}, Status {}; };
    Seen during, settled;
    // Makes a job that returns an outcome of the given kind and message. Kind and message are
    // captured by value and everything else by reference, so each call yields an independent job.
    const auto job = [&](StatusKind kind, const QString& message) {
        return [&, kind, message](const JobContext& context) {
            // As the window is seen from the first event it serves on.
            QTimer::singleShot(0, [&] {
                // Records busy, panel, progress window, its title and label, in the order of the
                // Seen fields. Status is left empty.
                during = {window->Busy(), panel->isVisible(), window->ProgressWindow().isVisible(),
                          window->ProgressWindow().windowTitle(), window->ProgressWindow().Label().text()};
            });
            // Runs the queued recording now, inside the job, once the runner has set everything
            // up.
            QCoreApplication::processEvents();
            // The user cannot close the progress window.
            window->ProgressWindow().close();
            // Window stays true only if the progress window is still visible after the close
            // attempt.
            during.Window = during.Window && window->ProgressWindow().isVisible();
            // The runner hands the job the window itself as its progress reporter, the window's
            // job cancel, and the session's commands.
            EXPECT_EQ(&context.Progress, static_cast<ProgressReporter*>(window.get()));
            EXPECT_EQ(&context.Cancel, &window->JobCancel());
            EXPECT_EQ(&context.Commands, &window->CurrentSession().Commands());
            JobOutcome outcome;
            outcome.Kind = kind;
            outcome.Message = message;
            return outcome;
        };
    };
    const auto settle = [&](const JobOutcome&) {
        // Captures the status text before the runner shows the outcome, to prove that the outcome
        // comes after settling.
        settled = {window->Busy(), panel->isVisible(), window->ProgressWindow().isVisible(), {}, {}, status.Text()};
    };

    // The panel: a warning in the status line, kept.
    window->ShowStatus(QStringLiteral("before"), StatusColour::Info, false);
    // Panel display with caption and maximum; a warning outcome goes to the status line and stays
    // there.
    RunWindowJob(*window, window->CurrentSession(), {.Caption = QStringLiteral("Reading"), .Maximum = 5, .Warning = OutcomeShown::KeptStatus},
                 job(StatusKind::Warning, QStringLiteral("not confirmed")), settle);
    EXPECT_TRUE(during.Busy);
    EXPECT_TRUE(during.Panel);
    EXPECT_FALSE(during.Window);
    EXPECT_FALSE(settled.Busy);
    EXPECT_FALSE(settled.Panel);
    EXPECT_EQ(settled.Status, QStringLiteral("before")) << "the outcome is shown after the page settled";
    EXPECT_EQ(status.Text(), QStringLiteral("not confirmed"));
    EXPECT_EQ(status.Colour(), StatusColour::Warning);
    // A kept status message starts no clear, and no box is shown.
    EXPECT_FALSE(status.ClearTimer().isActive());
    EXPECT_TRUE(Dialogs.Messages().isEmpty());

    // The progress window, titled, with its first label; an error in a box.
    const WindowJobOptions windowOptions {.Where = WindowJobOptions::Display::Window,
                                    .Title = LangString(184),
                                    .Error = OutcomeShown::WarningBox};
    // The answer for that warning box.
    Dialogs.AnswerMessage(MsgButton::Ok);
    RunWindowJob(*window, window->CurrentSession(), windowOptions, job(StatusKind::Error, QStringLiteral("failed")), settle);
    EXPECT_TRUE(during.Busy);
    EXPECT_FALSE(during.Panel);
    EXPECT_TRUE(during.Window);
    EXPECT_EQ(during.Title, LangString(184));
    // The progress window's first label is string 185, set by the runner and not by the job.
    EXPECT_EQ(during.Label, LangString(185));
    EXPECT_FALSE(settled.Window);
    EXPECT_FALSE(settled.Busy);
    // The runner leaves progress-window mode, so later progress calls go to the panel again.
    EXPECT_FALSE(window->InProgressWindowMode());
    ASSERT_EQ(Dialogs.Messages().size(), 1);
    EXPECT_EQ(Dialogs.Messages()[0].Text, QStringLiteral("failed"));
    EXPECT_EQ(Dialogs.Messages()[0].Kind, MsgKind::Warning);

    // Nothing asked for an outcome of its kind, and no message: nothing.
    RunWindowJob(*window, window->CurrentSession(), {.Caption = QStringLiteral("x"), .Info = OutcomeShown::Nothing},
                 job(StatusKind::Info, QStringLiteral("done")));
    // Default options and an empty message: the error outcome shows nothing either.
    RunWindowJob(*window, window->CurrentSession(), {.Caption = QStringLiteral("x")}, job(StatusKind::Error, QString()));
    // Still the one box from the error case, and the status still holds the kept warning.
    EXPECT_EQ(Dialogs.Messages().size(), 1);
    EXPECT_EQ(status.Text(), QStringLiteral("not confirmed"));
}

// While a job holds the window, its pending events (the repaint, the
// Cancel) run while an exchange is on the line, when the line carries the
// bytes anyway; a Cancel clicked then stops the job at its next step.
// Without a job holding the window an exchange never runs them: an event
// could start another exchange inside it.
TEST_F(MainWindowTest, AJobsEventsRunWhileAnExchangeIsOnTheLine)
{
    auto window = MakeWindow();
    window->show();
    Session& session = window->CurrentSession();
    // The port is opened through the session, not the port dialog, and the queued events of the
    // open are run before the job starts.
    session.CurrentPort().Open();
    QApplication::processEvents();
    const ExchangeEngine& engine = session.Engine();
    std::vector<bool> inExchange;
    // Queues a zero-delay call that records whether an exchange is on the line at the moment it
    // runs.
    const auto post = [&] { QTimer::singleShot(0, window.get(), [&] { inExchange.push_back(engine.ExchangeBusy()); }); };
    // Reads one parameter, code 3 at address 0; the two flags at the end are passed as the test
    // needs them.
    const auto readOne = [&] {
        QString value;
        return session.Commands().ReadParam(0, 3, value, false, true);
    };
    auto* cancel = Find<QPushButton>(*window->centralWidget(), "bCancel");

    int steps = 0;
    RunWindowJob(
        *window, session, {.Caption = QStringLiteral("Reading"), .Maximum = 3},
        [&](const JobContext& context) {
            post();
            // Both queued events run during the first exchange. The Cancel click is seen by the
            // loop's check before step 2, so only one step runs.
            QTimer::singleShot(0, cancel, [cancel] { cancel->click(); });
            // Cancelled() is checked before each step, so a Cancel takes effect between exchanges,
            // never inside one.
            for (int step = 1; step <= 3 && !context.Cancelled(); ++step) {
                ++steps;
                EXPECT_EQ(readOne(), Results::Ok);
                context.Progress.ReportProgress(step, QString());
            }
            // The last step asked for events again, and no exchange came.
            return JobOutcome {};
        },
        [](const JobOutcome&) {});
    // Exactly one record, made inside the exchange.
    EXPECT_EQ(inExchange, std::vector<bool> {true});
    EXPECT_EQ(steps, 1) << "the Cancel clicked during the first exchange stops the job";

    // Outside a job the posted call waits: the exchange finishes first, and processEvents then
    // records false.
    post();
    EXPECT_EQ(readOne(), Results::Ok);
    EXPECT_EQ(inExchange.size(), 1u) << "no event runs inside an exchange outside a job";
    QApplication::processEvents();
    EXPECT_EQ(inExchange, (std::vector<bool> {true, false}));
}

TEST_F(MainWindowTest, PasswordEntry)
{
    auto window = MakeWindow();
    // The cases run in order on one window, so each starts from the password left by the case
    // before it.
    auto* button = Find<QToolButton>(*window, "sbPassword");
    // Refusal: the warning shown, empty when the text is taken.
    struct Case { const char* Name; std::optional<QString> Typed; QString Password; QString Refusal; };
    // Refused entries keep the earlier password: after "1234567" it is still "123456". The cancel
    // case keeps "пароль" from the row before it.
    const Case cases[] = {
        {"six characters", QStringLiteral("123456"), QStringLiteral("123456"), {}},
        {"seven characters are refused", QStringLiteral("1234567"), QStringLiteral("123456"), QStringLiteral("Неверная длина пароля")},
        {"a character the line cannot carry is refused", QStringLiteral("12é4"), QStringLiteral("123456"),
         QStringLiteral("Символ é нельзя использовать в пароле")},
        {"Cyrillic goes", QStringLiteral("пароль"), QStringLiteral("пароль"), {}},
        {"cancel keeps it", std::nullopt, QStringLiteral("пароль"), {}},
        {"the empty text clears it", QString(), QString(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const qsizetype messages = Dialogs.Messages().size();
        Dialogs.AnswerInput(c.Typed);
        QTest::mouseClick(button, Qt::LeftButton);
        const InputRequest& asked = Dialogs.Inputs().last();
        // Each prompt is masked and uses strings 45 and 46 as its title and prompt.
        EXPECT_TRUE(asked.Masked);
        EXPECT_EQ(asked.Title, LangString(45));
        EXPECT_EQ(asked.Prompt, LangString(46));
        EXPECT_EQ(window->CurrentSession().Commands().WritePassword(), c.Password);
        // A refusal adds exactly one warning; an accepted entry or a cancel adds none.
        EXPECT_EQ(Dialogs.Messages().size() - messages, c.Refusal.isEmpty() ? 0 : 1);
        if (!c.Refusal.isEmpty()) {
            EXPECT_EQ(Dialogs.Messages().last().Text, c.Refusal);
            EXPECT_EQ(Dialogs.Messages().last().Kind, MsgKind::Warning);
        }
        // The button's passwordEntered property is true whenever a password is stored.
        EXPECT_EQ(button->property("passwordEntered").toBool(), !c.Password.isEmpty());
    }
    // The entry starts with the password of the run.
    Dialogs.AnswerInput(std::nullopt);
    // A password set through the commands is the one the menu's prompt offers.
    window->CurrentSession().Commands().EnterWritePassword(QStringLiteral("42"));
    Find<QAction>(*window, "miPassword")->trigger();
    EXPECT_EQ(Dialogs.Inputs().last().Text, QStringLiteral("42"));
}

// The padlock shows where the write password stands, each state with a
// glyph of its own; a password the controller refuses is asked for again
// by the window's entry, which says why.
TEST_F(MainWindowTest, RefusedPasswordIsAskedAgainAndThePadlockShowsItsState)
{
    auto window = MakeWindow();
    OpenDemoPort(*window);
    auto* button = Find<QToolButton>(*window, "sbPassword");
    DeviceCommands& commands = window->CurrentSession().Commands();
    // The cast holds because MakeWindow defaults to demo, so the session's port is the simulated
    // one.
    VirtualController& controller = static_cast<DemoPort&>(window->CurrentSession().CurrentPort()).Controller();
    // Icons are compared by their rendered 24×24 image, since QIcon has no equality operator.
    const auto glyph = [](const QIcon& icon) { return icon.pixmap(24, 24).toImage(); };
    const auto expectPadlock = [&](PasswordState state) {
        EXPECT_EQ(button->property("passwordState").toInt(), int(state));
        EXPECT_EQ(glyph(button->icon()), glyph(PasswordIcon(state)));
    };
    // The three states' glyphs differ pairwise, so each padlock check below can tell the states
    // apart.
    EXPECT_NE(glyph(PasswordIcon(PasswordState::None)), glyph(PasswordIcon(PasswordState::Entered)));
    EXPECT_NE(glyph(PasswordIcon(PasswordState::Entered)), glyph(PasswordIcon(PasswordState::Accepted)));
    EXPECT_NE(glyph(PasswordIcon(PasswordState::None)), glyph(PasswordIcon(PasswordState::Accepted)));
    expectPadlock(PasswordState::None);

    Dialogs.AnswerInput(QStringLiteral("99"));
    QTest::mouseClick(button, Qt::LeftButton);
    expectPadlock(PasswordState::Entered);

    // Refused: asked again with the reason, the write repeated and taken.
    Dialogs.AnswerInput(QStringLiteral("1234"));
    EXPECT_EQ(commands.WriteParam(0, 12, QStringLiteral("30"), {}, false, false), Results::Ok);
    ASSERT_EQ(Dialogs.Inputs().size(), 2);
    EXPECT_EQ(Dialogs.Inputs().last().Prompt, OwnMessage(790));
    EXPECT_TRUE(Dialogs.Inputs().last().Text.isEmpty()) << "the refused password is not offered again";
    // The written 30 is stored by the controller as the six characters 000030.
    EXPECT_EQ(controller.ParamValue(0, 12), QByteArray("000030"));
    expectPadlock(PasswordState::Accepted);
    // Closed and opened again, the port may lead to another controller.
    window->OpenPortDialog();
    QTest::mouseClick(window->PortDialog().findChild<QPushButton*>(QStringLiteral("BitBtn1")), Qt::LeftButton);
    ASSERT_FALSE(window->CurrentSession().CurrentPort().Connected());
    // Closing demotes Accepted to Entered: the password is kept, but the next controller has not
    // yet taken it.
    expectPadlock(PasswordState::Entered);
    window->PortDialog().hide();
    OpenDemoPort(*window);
    // The kept "1234" is taken again, so the write succeeds and the state returns to Accepted.
    ASSERT_EQ(commands.WriteParam(0, 12, QStringLiteral("30"), {}, false, false), Results::Ok);
    expectPadlock(PasswordState::Accepted);

    // The controller's password changed behind the tool: one more ask, and
    // a second refusal fails the write and leaves no password.
    controller.SetPassword("555");
    Dialogs.AnswerInput(QStringLiteral("777"));
    EXPECT_EQ(commands.WriteParam(0, 12, QStringLiteral("31"), {}, false, false), Results::WrongPassword);
    EXPECT_EQ(Dialogs.Inputs().size(), 3);
    // The failed write leaves the earlier value, and the password is cleared.
    EXPECT_EQ(controller.ParamValue(0, 12), QByteArray("000030"));
    EXPECT_TRUE(commands.WritePassword().isEmpty());
    expectPadlock(PasswordState::None);
    // The entry opened from the menu still says the last one was refused;
    // once a password is entered it asks as usual.
    Dialogs.AnswerInput(QStringLiteral("555"));
    Find<QAction>(*window, "miPassword")->trigger();
    EXPECT_EQ(Dialogs.Inputs().last().Prompt, OwnMessage(790));
    // Cancelled, so "555" stays; the prompt is back to string 46 and the state is Entered.
    Dialogs.AnswerInput(std::nullopt);
    Find<QAction>(*window, "miPassword")->trigger();
    EXPECT_EQ(Dialogs.Inputs().last().Prompt, LangString(46));
    expectPadlock(PasswordState::Entered);
}

TEST_F(MainWindowTest, InterfaceModeCommandAsksFirstAndReportsInTheStatusBar)
{
    auto window = MakeWindow();
    OpenDemoPort(*window);
    auto& controller = static_cast<DemoPort&>(window->CurrentSession().CurrentPort()).Controller();
    // Cleared, so that only requests sent by this test are counted.
    controller.ClearRequests();
    EXPECT_TRUE(Find<QWidget>(*window, "sbSoprMode")->isEnabled());
    // The controller stops answering on this line: asked first, with how to
    // bring it back; No sends nothing.
    Dialogs.AnswerMessage(MsgButton::No);
    QTest::mouseClick(Find<QToolButton>(*window, "sbSoprMode"), Qt::LeftButton);
    ASSERT_EQ(Dialogs.Messages().size(), 1);
    EXPECT_EQ(Dialogs.Messages()[0].Text, OwnMessage(852));
    EXPECT_EQ(Dialogs.Messages()[0].Kind, MsgKind::Warning);
    // The box offers Yes and No.
    EXPECT_EQ(Dialogs.Messages()[0].Buttons, MsgButton::Yes | MsgButton::No);
    EXPECT_EQ(Dialogs.Messages()[0].Default, MsgButton::No) << "Enter never switches the mode";
    EXPECT_TRUE(controller.Requests().empty());
    EXPECT_NE(window->Status().Text(), LangString(44));

    // The menu item follows the same path as the button: a second box, this time answered Yes.
    Dialogs.AnswerMessage(MsgButton::Yes);
    Find<QAction>(*window, "miSoprMode")->trigger();
    EXPECT_EQ(Dialogs.Messages().size(), 2);
    ASSERT_EQ(controller.Requests().size(), 1u);
    // Exactly one request goes out, and its leading bytes are compared with the frame written
    // here.
    EXPECT_TRUE(controller.Requests()[0].startsWith(QByteArray("\x01" "003\x02") + QByteArray(16, 'E') + "\x03"));
    EXPECT_EQ(window->Status().Text(), LangString(44));
    // The confirmation in the status clears by itself, and the terminal log gets string 96.
    EXPECT_TRUE(window->Status().ClearTimer().isActive());
    EXPECT_TRUE(window->Terminal().Log().toPlainText().contains(LangString(96)));
}

TEST_F(MainWindowTest, CriticalErrorReportOpensTheFatalWindowOnceAndClosingEndsTheProgram)
{
    auto window = MakeWindow();
    OpenDemoPort(*window);
    int exits = 0;
    // Replaced with a counter, so closing the fatal window does not end the test process.
    window->FatalDialog().SetExitHandler([&] { ++exits; });
    auto& port = static_cast<DemoPort&>(window->CurrentSession().CurrentPort());
    const QByteArray marker = QByteArray::fromHex("FF0102030405FF");
    // An unsolicited message framed by the marker on both sides. The report shows its first two
    // bytes as one value, 0x1234, low byte first, and its third byte as AB.
    port.SendUnsolicited(marker + QByteArray::fromHex("3412AB") + marker);
    // Arrives asynchronously; the poll allows three seconds.
    QTRY_VERIFY_WITH_TIMEOUT(window->FatalDialog().isVisible(), 3000);
    // The fatal window takes the main window's title; its header is string 198.
    EXPECT_EQ(window->FatalDialog().windowTitle(), window->windowTitle());
    const QString report = Find<QPlainTextEdit>(window->FatalDialog(), "mReport")->toPlainText();
    EXPECT_TRUE(report.contains(QStringLiteral("0x1234"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("AB")));
    EXPECT_EQ(Find<QLabel>(window->FatalDialog(), "lHeader")->text(), LangString(198));

    // Escape closes the window and calls the exit handler exactly once.
    QTest::keyClick(&window->FatalDialog(), Qt::Key_Escape);
    EXPECT_FALSE(window->FatalDialog().isVisible());
    EXPECT_EQ(exits, 1);
    // A second report is not shown.
    port.SendUnsolicited(marker + QByteArray::fromHex("0100") + marker);
    QTest::qWait(100);
    EXPECT_FALSE(window->FatalDialog().isVisible());
}

TEST_F(MainWindowTest, AnUnpluggedDeviceShowsThePortClosed)
{
    auto window = MakeWindow();
    OpenDemoPort(*window);
    ASSERT_TRUE(Find<QWidget>(*window, "bbSendReq")->isEnabled());
    // Simulates the device being removed while the port is open.
    static_cast<DemoPort&>(window->CurrentSession().CurrentPort()).Unplug();
    EXPECT_FALSE(window->CurrentSession().CurrentPort().Connected());
    // The device named, with what to do; and the exchange log tells it.
    EXPECT_EQ(window->Status().Text(), DeviceGoneMessage(DemoPort::Name()));
    EXPECT_TRUE(window->Terminal().Log().toPlainText().contains(DeviceGoneMessage(DemoPort::Name())));
    EXPECT_EQ(window->Status().Colour(), StatusColour::Error);
    for (const char* name : {"bbSendReq", "sbSoprMode", "sbTest"})
        EXPECT_FALSE(Find<QWidget>(*window, name)->isEnabled()) << name;
    EXPECT_FALSE(Find<QAction>(*window, "miTest")->isEnabled());
    // The port dialog's button is back to string 76, ready to open the port again.
    window->OpenPortDialog();
    EXPECT_EQ(Find<QPushButton>(window->PortDialog(), "BitBtn1")->text(), LangString(76));
}

TEST_F(MainWindowTest, ALineThatEchoesIsToldOnce)
{
    auto window = MakeWindow();
    OpenDemoPort(*window);
    auto& port = static_cast<DemoPort&>(window->CurrentSession().CurrentPort());
    port.Line.Echo = true; // echo suppression stays off
    // The raw request as hex text, sent by bbSendReq.
    window->Terminal().SetRequestFromText(QStringLiteral("01 30 30 41 02 30 30 30 30 30 34 30 30 30 30 30 30 30 30 30 30 03 00"));
    // Sent twice, with 20 ms after each send for the echo to come back.
    for (int i = 0; i < 2; ++i) {
        QTest::mouseClick(Find<QPushButton>(*window, "bbSendReq"), Qt::LeftButton);
        QTest::qWait(20);
    }
    // On the status line and in the log, once; no box stops the work.
    EXPECT_TRUE(Dialogs.Messages().isEmpty());
    EXPECT_EQ(window->Status().Text(), OwnMessage(227));
    EXPECT_EQ(window->Status().Colour(), StatusColour::Warning);
    // Two echoed requests, yet the warning is logged only once.
    EXPECT_EQ(window->Terminal().Log().toPlainText().count(OwnMessage(227)), 1);
    // Guards the count check: with an empty message, that count would be meaningless.
    EXPECT_FALSE(OwnMessage(227).isEmpty());
}

TEST_F(MainWindowTest, DemoRunKeepsTheStoredSerialPortAndStoresTheEcho)
{
    {
        QSettings store(QStringLiteral("Zarod"), QStringLiteral("NM-40"));
        store.setValue(QStringLiteral("ComPort/Port"), QStringLiteral("/dev/ttyUSB3"));
        store.setValue(QStringLiteral("Echo"), 1);
    }
    auto window = MakeWindow(true);
    EXPECT_TRUE(window->CurrentSession().Engine().EchoEnabled);
    // In demo mode the session's port settings name the demo port, yet closing leaves the stored
    // serial port unchanged.
    EXPECT_EQ(window->CurrentSession().CurrentPort().Settings().Port, DemoPort::Name());
    // Turned off during the run, so the stored 1 must become 0 on close.
    window->CurrentSession().Engine().EchoEnabled = false;
    window->close();
    QSettings store(QStringLiteral("Zarod"), QStringLiteral("NM-40"));
    EXPECT_EQ(store.value(QStringLiteral("ComPort/Port")).toString(), QStringLiteral("/dev/ttyUSB3"));
    EXPECT_EQ(store.value(QStringLiteral("Echo")).toInt(), 0);
}

TEST(StartOptionsTest, DemoAndDataFolderFromTheCommandLine)
{
    // Error is true when the parser wrote any error text. Help and Version default to false.
    struct Case { const char* Name; QStringList Arguments; bool Demo; QString DataDir; bool Error; bool Help = false; bool Version = false; };
    // On an error, options parsed before it keep their value: "--demo --frobnicate" still reports
    // demo. An argument after --data-dir is taken as the folder even when it starts with a dash.
    const Case cases[] = {
        {"nothing", {}, false, QStringLiteral("/prog"), false},
        {"demo", {QStringLiteral("--demo")}, true, QStringLiteral("/prog"), false},
        {"data folder", {QStringLiteral("--data-dir"), QStringLiteral("/d")}, false, QStringLiteral("/d"), false},
        {"data folder with =", {QStringLiteral("--data-dir=/e"), QStringLiteral("--demo")}, true, QStringLiteral("/e"), false},
        {"data folder missing", {QStringLiteral("--data-dir")}, false, QStringLiteral("/prog"), true},
        {"help", {QStringLiteral("--help")}, false, QStringLiteral("/prog"), false, true},
        {"short help", {QStringLiteral("--demo"), QStringLiteral("-h")}, true, QStringLiteral("/prog"), false, true},
        {"version", {QStringLiteral("--version")}, false, QStringLiteral("/prog"), false, false, true},
        {"unknown option", {QStringLiteral("--demo"), QStringLiteral("--frobnicate")}, true, QStringLiteral("/prog"), true},
        {"unknown single-dash option", {QStringLiteral("-x")}, false, QStringLiteral("/prog"), true},
        {"stray argument", {QStringLiteral("demo")}, false, QStringLiteral("/prog"), true},
        {"folder that looks like an option", {QStringLiteral("--data-dir"), QStringLiteral("-d")}, false, QStringLiteral("-d"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QString error;
        // The program name is given as the first argument. "/prog" is the folder used when
        // --data-dir is absent.
        const StartOptions options = ParseStartOptions(QStringList {QStringLiteral("nm40")} + c.Arguments,
                                                       QStringLiteral("/prog"), &error);
        EXPECT_EQ(options.Demo, c.Demo);
        EXPECT_EQ(options.DataDir, c.DataDir);
        EXPECT_EQ(!error.isEmpty(), c.Error) << qPrintable(error);
        EXPECT_EQ(options.Help, c.Help);
        EXPECT_EQ(options.Version, c.Version);
        // Parsing always asks for the port dialog at start, whatever the arguments.
        EXPECT_TRUE(options.OpenPortDialogAtStart);
    }
}

// The program itself: Qt takes its own options, the rest is checked; help
// and version answer on standard output without a window.
TEST(StartOptionsTest, TheProgramAnswersHelpVersionAndRefusesUnknownOptions)
{
    // Qt's own -platform option is accepted and not reported as unknown. Refusals end with status
    // 64 and a message on standard error.
    const struct { QStringList Arguments; int Status; const char* Out; const char* Err; } rows[] = {
        {{QStringLiteral("--help")}, 0, "Usage: nm40 [options]", ""},
        {{QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("-h")}, 0, "--data-dir DIR", ""},
        {{QStringLiteral("--version")}, 0, "nm40 " NM40_VERSION "\n", ""},
        {{QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("--frobnicate")}, 64, "",
         "nm40: unknown option '--frobnicate'"},
        {{QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("--demo"), QStringLiteral("stray")}, 64, "",
         "nm40: unexpected argument 'stray'"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(qPrintable(row.Arguments.join(' ')));
        // A fresh configuration folder per run, through XDG_CONFIG_HOME, so the program does not
        // use the user's own stored settings.
        QTemporaryDir config;
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        process.setProcessEnvironment(environment);
        // The program to run is named by the NM40_APP environment variable.
        process.start(qEnvironmentVariable("NM40_APP"), row.Arguments);
        // Standard input is closed, so the program cannot wait on it.
        process.closeWriteChannel();
        // A window that starts instead of answering is the failure.
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "the program did not end";
            continue;
        }
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), row.Status);
        const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(process.readAllStandardError());
        EXPECT_TRUE(out.contains(QString::fromUtf8(row.Out))) << qPrintable(out);
        // Successful runs must write nothing to standard error; refusals must include their
        // message there.
        EXPECT_TRUE(row.Status == 0 ? err.isEmpty() : err.contains(QString::fromUtf8(row.Err))) << qPrintable(err);
        if (row.Status != 0) {
            // A refusal also writes nothing to standard output.
            EXPECT_TRUE(out.isEmpty()) << qPrintable(out);
        }
    }
}

// Help › Help hands the guide the build lays beside the program to the
// desktop (here a scripted one, so no browser starts).
TEST_F(MainWindowTest, HelpOpensTheGuideBesideTheProgram)
{
    // Records the paths handed to the desktop instead of opening them.
    ScriptedDesktopService desktop;
    auto window = MakeWindow();
    // N4 is the help item. It hands over one absolute path beside the executable and shows no
    // message.
    Find<QAction>(*window, "N4")->trigger();
    EXPECT_EQ(desktop.Requests(),
              QStringList {QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("guide/ru/index.html"))});
    EXPECT_TRUE(Dialogs.Messages().isEmpty());
}
} // namespace

NM40_UI_TEST_MAIN()
