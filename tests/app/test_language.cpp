/*
 * Tests the language support: captioning forms from a language ini file by object name, the fixed
 * texts, display names, and the LanguageSelector that lists .lng files, picks the active one and
 * switches texts and parameter names. The language table and parameter definitions are global, so
 * SetUp resets them before each test and TearDown resets them after it. Language files are written
 * as CP1251 bytes into a temporary folder. TestForm builds a main window named Form1 whose
 * children's object names match the keys the ini sections use.
 */
#include "app/language_ui.h"
#include "base/ini_file.h"
#include "base/lang_table.h"
#include "base/language.h"
#include "base/text1251.h"
#include "params/param_catalogue.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {
// Encodes to CP1251 before parsing, as language files on disk are encoded.
IniFile Ini(const QString& text)
{
    IniFile ini;
    ini.LoadFromBytes(ToCp1251(text));
    return ini;
}

// ASSERT_TRUE in a void helper leaves only this function on failure, and the calling test goes on.
void WriteFile(const QString& path, const QString& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(ToCp1251(text));
}

// Creates a named child; only buttons and labels get the text, since other types have no setText.
template <typename T>
T* Make(QWidget* parent, const char* name, const QString& text = {})
{
    auto* widget = new T(parent);
    widget->setObjectName(QLatin1String(name));
    if constexpr (std::is_base_of_v<QAbstractButton, T> || std::is_same_v<T, QLabel>)
        widget->setText(text);
    return widget;
}

// A small main window with the kinds of components a form section captions.
struct TestForm
{
    TestForm()
    {
        window.setObjectName(QStringLiteral("Form1"));
        window.setWindowTitle(QStringLiteral("Настройка"));
        auto* central = new QWidget(&window);
        window.setCentralWidget(central);
        readConfig = Make<QPushButton>(central, "bbReadConfig", QStringLiteral("Чтение конфигурации"));
        skip = Make<QCheckBox>(central, "cbSkip", QStringLiteral("Пропускать"));
        group = new QGroupBox(QStringLiteral("Группа"), central);
        group->setObjectName(QStringLiteral("gbPort"));
        tabs = new QTabWidget(central);
        tabs->setObjectName(QStringLiteral("PageControl1"));
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("tsConfig"));
        tabs->addTab(page, QStringLiteral("Конфигурация"));
        auto* menu = window.menuBar()->addMenu(QStringLiteral("Файл"));
        menu->setObjectName(QStringLiteral("N1"));
        exit = menu->addAction(QStringLiteral("Выход"));
        exit->setObjectName(QStringLiteral("miExit"));
        language = Make<QLabel>(central, "pLng", QStringLiteral("RU"));
        // A plain QObject with no text or caption property, to check that a key naming it sets
        // nothing.
        plain = new QObject(central);
        plain->setObjectName(QStringLiteral("Timer2"));
    }

    QMainWindow window;
    QPushButton* readConfig;
    QCheckBox* skip;
    QGroupBox* group;
    QTabWidget* tabs;
    QAction* exit;
    QLabel* language;
    QObject* plain;
};

class LanguageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetLangTable();
        ResetParDefs();
        ForceInternalMode(false);
        // An ASSERT in SetUp stops the test before its body runs when no temporary folder could be
        // made.
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override
    {
        ResetLangTable();
        ResetParDefs();
    }
    QString Path(const char* name) const { return dir.filePath(QLatin1String(name)); }

    QTemporaryDir dir;
};
} // namespace

TEST_F(LanguageTest, TranslateFormSetsCaptionsAndHintsByName)
{
    TestForm form;
    // Section and key names match ignoring case, a quoted value keeps its quotes, keys for unknown
    // objects or properties are ignored, and of two sections differing only in case only the first
    // is read.
    const IniFile ini = Ini(QStringLiteral(
        "[fPort]\nCaption=Not this form\n"
        "[Form1]\n"
        "caption=\"Viviri M-40\" setup\n"
        "bbreadconfig.caption=Read configuration\n"
        "BBREADCONFIG.HINT=Reads the sides and hoses\n"
        "cbSkip.Caption=Skip unchanged\n"
        "gbPort.Caption=Port\n"
        "miExit.Caption=Exit\n"
        "miExit.Hint=Close the program\n"
        "N1.Caption=File\n"
        "tsConfig.Caption=Configuration\n"
        "Timer2.Caption=no such property\n"
        "NoSuchButton.Caption=ignored\n"
        "bbReadConfig.Other=ignored\n"
        "[form1]\nbbReadConfig.Caption=second section is not read\n"));
    TranslateForm(form.window, ini);
    EXPECT_EQ(form.window.windowTitle(), QStringLiteral("\"Viviri M-40\" setup"));
    EXPECT_EQ(form.readConfig->text(), QStringLiteral("Read configuration"));
    EXPECT_EQ(form.readConfig->toolTip(), QStringLiteral("Reads the sides and hoses"));
    EXPECT_EQ(form.skip->text(), QStringLiteral("Skip unchanged"));
    EXPECT_EQ(form.group->title(), QStringLiteral("Port"));
    EXPECT_EQ(form.exit->text(), QStringLiteral("Exit"));
    EXPECT_EQ(form.exit->toolTip(), QStringLiteral("Close the program"));
    // The menu is found by its object name, and its title comes from N1.Caption.
    EXPECT_EQ(form.window.findChild<QMenu*>(QStringLiteral("N1"))->title(), QStringLiteral("File"));
    // Timer2 gains no dynamic property from its key, because it has no caption property to set.
    EXPECT_FALSE(form.plain->property("text").isValid());
    EXPECT_FALSE(form.plain->property("caption").isValid());
}

TEST_F(LanguageTest, DialogsOwnedByAFormKeepTheirOwnComponents)
{
    // The dialog is created first, so its label comes first in the tree.
    QMainWindow window;
    window.setObjectName(QStringLiteral("Form1"));
    auto* dialog = new QDialog(&window);
    dialog->setObjectName(QStringLiteral("fProgress"));
    auto* dialogLabel = new QLabel(QStringLiteral("dialog"), dialog);
    dialogLabel->setObjectName(QStringLiteral("Label1"));
    auto* page = new QWidget(&window);
    auto* formLabel = new QLabel(QStringLiteral("form"), page);
    formLabel->setObjectName(QStringLiteral("Label1"));
    // Form1's Label1 is translated and the dialog's is not, so the lookup skips a child dialog's
    // subtree even though it comes first.
    TranslateForm(window, Ini(QStringLiteral("[Form1]\nLabel1.Caption=Side number\n")));
    EXPECT_EQ(formLabel->text(), QStringLiteral("Side number"));
    EXPECT_EQ(dialogLabel->text(), QStringLiteral("dialog"));
}

TEST_F(LanguageTest, TranslateWindowsCoversTabsLanguagePanelAndAboutBox)
{
    TestForm form;
    // TranslateWindows is given no window yet reaches form, so it works on the application's
    // existing windows; the Code value goes to the pLng panel and AboutBox lines are kept as
    // key=value.
    TranslateWindows(Ini(QStringLiteral("[Common]\nCode=EN\n[AboutBox]\nVersion=Version 1\n"
                                         "[Form1]\ntsConfig.Caption=Configuration\n")));
    EXPECT_EQ(form.tabs->tabText(0), QStringLiteral("Configuration"));
    EXPECT_EQ(form.language->text(), QStringLiteral("EN"));
    ASSERT_TRUE(HasAboutStrings());
    EXPECT_EQ(AboutStrings(), QStringList{QStringLiteral("Version=Version 1")});

    TranslateWindows(Ini(QStringLiteral("[Form1]\n")));
    EXPECT_EQ(form.language->text(), QString()) << "a file without a code empties the panel";
    EXPECT_EQ(AboutStrings().size(), 1) << "a file without AboutBox keeps the old lines";
}

TEST_F(LanguageTest, ShippedFilesCaptionTheMainWindow)
{
    TestForm form;
    IniFile english;
    ASSERT_TRUE(english.Load(QStringLiteral(NM40_LANG_DIR "/English.lng")));
    // The shipped English and Russian files must caption the same fields of the form, and switch
    // back again.
    TranslateWindows(english);
    EXPECT_EQ(form.window.windowTitle(), QStringLiteral("\"Viviri M-40\" setup"));
    EXPECT_EQ(form.readConfig->text(), QStringLiteral("Read configuration"));
    EXPECT_EQ(form.language->text(), QStringLiteral("EN"));

    IniFile russian;
    ASSERT_TRUE(russian.Load(QStringLiteral(NM40_LANG_DIR "/Russian.lng")));
    TranslateWindows(russian);
    EXPECT_EQ(form.window.windowTitle(), QStringLiteral("Настройка \"Viviri M-40\""));
    EXPECT_EQ(form.tabs->tabText(0), QStringLiteral("Конфигурация"));
    EXPECT_EQ(form.language->text(), QStringLiteral("RU"));
}

TEST_F(LanguageTest, ApplyFixedTextsFillsHeadersAndComboItems)
{
    // The built-in texts that ApplyFixedTexts puts into list headers and combo items.
    FillDefaultLangTable();
    TestForm form;
    auto* list = new QTreeWidget(form.window.centralWidget());
    list->setObjectName(QStringLiteral("ListView1"));
    list->setColumnCount(4);
    QDialog settings;
    settings.setObjectName(QStringLiteral("fComSettings"));
    auto* byteSize = Make<QComboBox>(&settings, "cbByteSize");
    byteSize->addItems({QStringLiteral("5 bits"), QStringLiteral("8")});
    auto* rts = Make<QComboBox>(&settings, "cbRTS");
    rts->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")});
    auto* parity = Make<QComboBox>(&settings, "cbParity");
    parity->addItems({QStringLiteral("a"), QStringLiteral("b")}); // fewer items than texts

    ApplyFixedTexts();
    EXPECT_EQ(list->headerItem()->text(0), QStringLiteral("№"));
    EXPECT_EQ(list->headerItem()->text(3), QStringLiteral("Значение"));
    EXPECT_EQ(byteSize->itemText(0), QStringLiteral("5 бит"));
    EXPECT_EQ(byteSize->itemText(1), QStringLiteral("8 бит"));
    EXPECT_EQ(rts->itemText(0), QStringLiteral("Запрет RTS"));
    EXPECT_EQ(rts->itemText(2), QStringLiteral("Режим \"Handshake\"(disable)"));
    EXPECT_EQ(rts->itemText(3), QStringLiteral("Режим \"переключение\" RTS"));
    // Texts beyond the combo's items are dropped, not added, so the count stays 2.
    EXPECT_EQ(parity->count(), 2);
    EXPECT_EQ(parity->itemText(1), QStringLiteral("Дополнение до нечетности"));
}

TEST_F(LanguageTest, DisplayNameFallsBackToTheFileName)
{
    // A missing Name, an empty Name and an unreadable file each fall back to the file name.
    WriteFile(Path("English.lng"), QStringLiteral("[Common]\nName=English\n"));
    WriteFile(Path("Bare.lng"), QStringLiteral("[Strings]\nS001=x\n"));
    WriteFile(Path("Empty.lng"), QStringLiteral("[common]\nname=\n"));
    EXPECT_EQ(LanguageDisplayName(Path("English.lng")), QStringLiteral("English"));
    EXPECT_EQ(LanguageDisplayName(Path("Bare.lng")), QStringLiteral("Bare.lng"));
    EXPECT_EQ(LanguageDisplayName(Path("Empty.lng")), QStringLiteral("Empty.lng"));
    EXPECT_EQ(LanguageDisplayName(Path("Missing.lng")), QStringLiteral("Missing.lng"));
}

TEST_F(LanguageTest, NoLanguageFilesUseTheBuiltInTable)
{
    // An empty folder gives no menu, the default file name, nothing checked, and the built-in
    // table with 44 parameter definitions.
    LanguageSelector selector(dir.path());
    EXPECT_FALSE(selector.BuildLanguageMenu());
    EXPECT_EQ(selector.LanguageFile(), QStringLiteral("Russian.lng"));
    EXPECT_EQ(selector.CheckedIndex(), -1);
    selector.LoadInitialLanguage();
    EXPECT_EQ(LangString(93), QStringLiteral("Отмена"));
    EXPECT_EQ(ParDefs().size(), 44);
    EXPECT_EQ(selector.LanguagePanelClick(Qt::LeftButton), LanguageSelector::ClickAction::None);
}

TEST_F(LanguageTest, TheDataFolderComesFirstThenTheProgramsOwn)
{
    // --data-dir names a folder of its own: the shipped languages stay.
    QTemporaryDir program;
    WriteFile(program.filePath(QStringLiteral("Russian.lng")), QStringLiteral("[Common]\nName=Shipped RU\n[Strings]\nS093=RU\n"));
    WriteFile(program.filePath(QStringLiteral("English.lng")), QStringLiteral("[Common]\nName=Shipped EN\n[Strings]\nS093=EN\n"));
    // The lower-case english.lng in the data folder replaces the shipped English.lng, so file
    // names match ignoring case, and the data folder's items come first.
    WriteFile(Path("english.lng"), QStringLiteral("[Common]\nName=Own EN\n[Strings]\nS093=own\n"));
    LanguageSelector selector(dir.path());
    selector.SetFallbackFolder(program.path());
    ASSERT_TRUE(selector.BuildLanguageMenu());
    ASSERT_EQ(selector.Items().size(), 2);
    EXPECT_EQ(selector.Items()[0].DisplayName, QStringLiteral("Own EN")) << "the data folder's file wins";
    EXPECT_EQ(selector.Items()[1].DisplayName, QStringLiteral("Shipped RU"));
    selector.LoadInitialLanguage();
    // The initial language is Russian.lng, found only in the fallback folder.
    EXPECT_EQ(LangString(93), QStringLiteral("RU"));
    ASSERT_TRUE(selector.SelectLanguage(0));
    EXPECT_EQ(LangString(93), QStringLiteral("own"));

    // Without a second folder, only the data folder counts.
    LanguageSelector dataOnly(dir.path());
    ASSERT_TRUE(dataOnly.BuildLanguageMenu());
    EXPECT_EQ(dataOnly.Items().size(), 1);
}

TEST_F(LanguageTest, MenuCyclesThroughTheLanguagesAndSwitchesEverything)
{
    WriteFile(Path("A.lng"), QStringLiteral("[Common]\nName=Alpha\nCode=A\n[Strings]\nS093=Cancel A\n[Params]\nP2201=Dose A\n"));
    WriteFile(Path("b.lng"), QStringLiteral("[Common]\nName=Beta\n[Strings]\nS093=Cancel B\n"));
    WriteFile(Path("C.lng"), QStringLiteral("[Strings]\nS093=Cancel C\n"));
    WriteFile(Path("notes.txt"), QStringLiteral("not a language"));

    LanguageSelector selector(dir.path());
    selector.SetLanguageFile(QStringLiteral("Gone.lng")); // as stored from an earlier run
    QStringList translated;
    int applied = 0;
    int popups = 0;
    // The handlers record each switch: the Common/Name of the file translated, how often a
    // language was applied, and how often the popup was asked for.
    selector.SetTranslateFormsHandler([&](const IniFile& ini) {
        translated.append(ini.Value(QStringLiteral("Common"), QStringLiteral("Name")));
    });
    selector.SetLanguageAppliedHandler([&] { ++applied; });
    selector.SetPopupHandler([&] { ++popups; });

    ASSERT_TRUE(selector.BuildLanguageMenu());
    ASSERT_EQ(selector.Items().size(), 3);
    EXPECT_EQ(selector.Items()[0].DisplayName, QStringLiteral("Alpha"));
    EXPECT_EQ(selector.Items()[1].FileName, QStringLiteral("b.lng"));
    // A file without a Name shows its file name, and notes.txt is not listed because only .lng
    // files are.
    EXPECT_EQ(selector.Items()[2].DisplayName, QStringLiteral("C.lng"));
    // The stored file is gone: the first one found becomes active.
    EXPECT_EQ(selector.LanguageFile(), QStringLiteral("A.lng"));
    EXPECT_EQ(selector.CheckedIndex(), 0);
    // Lookup ignores case.
    EXPECT_EQ(selector.FindLanguageItem(QStringLiteral("B.LNG")), 1);
    EXPECT_EQ(selector.FindLanguageItem(QStringLiteral("x.lng")), -1);

    selector.LoadInitialLanguage();
    EXPECT_EQ(LangString(93), QStringLiteral("Cancel A"));
    EXPECT_EQ(ParDefs().at(0).Name, QStringLiteral("Dose A"));

    QStringList cycle;
    // Each left click steps to the next item, wrapping from the last item to the first.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(selector.LanguagePanelClick(Qt::LeftButton), LanguageSelector::ClickAction::Selected);
        cycle.append(selector.LanguageFile() + QLatin1Char(':') + LangString(93));
        EXPECT_EQ(selector.CheckedIndex(), selector.FindLanguageItem(selector.LanguageFile()));
    }
    EXPECT_EQ(cycle, (QStringList{QStringLiteral("b.lng:Cancel B"), QStringLiteral("C.lng:Cancel C"),
                                  QStringLiteral("A.lng:Cancel A")}));
    // C.lng has no Name, so its entry in translated is empty.
    EXPECT_EQ(translated, (QStringList{QStringLiteral("Beta"), QString(), QStringLiteral("Alpha")}));
    EXPECT_EQ(applied, 3);
    // The second file has no Params: names show as their keys.
    selector.SelectLanguage(1);
    EXPECT_EQ(ParDefs().at(0).Name, QStringLiteral("P2201"));

    // A right click asks for the popup, and a middle click does nothing.
    EXPECT_EQ(selector.LanguagePanelClick(Qt::RightButton), LanguageSelector::ClickAction::Popup);
    EXPECT_EQ(selector.LanguagePanelClick(Qt::MiddleButton), LanguageSelector::ClickAction::None);
    EXPECT_EQ(popups, 1);

    // A file removed after the menu was built: nothing changes.
    QFile::remove(Path("C.lng"));
    // Selection fails and keeps the current file and texts.
    EXPECT_FALSE(selector.SelectLanguage(2));
    EXPECT_EQ(selector.LanguageFile(), QStringLiteral("b.lng"));
    EXPECT_EQ(LangString(93), QStringLiteral("Cancel B"));
}

TEST_F(LanguageTest, GarbageLanguageFileOnlySetsTexts)
{
    QByteArray garbage;
    // Bytes from a fixed formula fill the file ahead of a few readable lines.
    for (int i = 0; i < 100000; ++i)
        garbage.append(char((i * 131 + i / 7) % 256));
    // The lines after the noise include keys with no object name and a line with no '='; only S091
    // is expected to take effect.
    garbage += "\r\n[Strings]\r\nS091=Ja\r\n[Form1]\r\nCaption\r\n.CAPTION=x\r\n.HINT=y\r\n=z\r\n";
    QFile file(Path("Noise.lng"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(garbage);
    file.close();

    TestForm form;
    LanguageSelector selector(dir.path());
    selector.SetTranslateFormsHandler([](const IniFile& ini) { TranslateWindows(ini); });
    ASSERT_TRUE(selector.BuildLanguageMenu());
    ASSERT_TRUE(selector.SelectLanguage(0));
    EXPECT_EQ(LangString(91), QStringLiteral("Ja"));
    // The title stays as it was and the definitions keep their 44, so nothing besides the string
    // was set.
    EXPECT_EQ(form.window.windowTitle(), QStringLiteral("Настройка"));
    EXPECT_EQ(ParDefs().size(), 44);
}

int main(int argc, char** argv)
{
    // QApplication must exist before any test creates a widget.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
