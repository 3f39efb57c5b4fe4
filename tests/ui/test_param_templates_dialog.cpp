// The parameter templates dialog and its two tool-bar actions, offscreen,
// with scripted answers to every box and file dialog: save and open through
// the parameter list, compare (red rows), save as, import, rename and delete,
// all acting on the selected templates.
#include "base/ini_file.h"
#include "base/lang_table.h"
#include "base/message_format.h"
#include "base/own_messages.h"
#include "base/text1251.h"
#include "param_list/param_list.h"
#include "params/param_catalogue.h"
#include "support/built_in_texts.h"
#include "support/test_files.h"
#include "templates/param_templates.h"
#include "ui/common/file_dialogs.h"
#include "ui/common/message_dialogs.h"
#include "ui/common/shell_services.h"
#include "ui/templates/param_templates_dialog.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {
// The status line of the window: what the dialog shows there.
class RecordingShell : public ShellServices
{
public:
    // Each call overwrites all three fields, so after a dialog action they hold only the last
    // status it reported; tests clear Status first when they need to see that nothing was
    // reported.
    void ShowStatus(const QString& text, const QColor& colour, bool autoClear) override
    {
        Status = text;
        StatusColour = colour;
        AutoClear = autoClear;
    }
    // The progress, busy and editor hooks do nothing or return fixed answers: progress is always
    // accepted and the shell is never busy. The tests here only read the status line.
    void SetProgressRange(int, const QString&) override {}
    bool ReportProgress(int, const QString&) override { return true; }
    // Returns a reference to the member token below, which lives as long as the shell and so as
    // long as the fixture.
    CancelToken& JobCancel() override { return Cancel; }
    CancelToken Cancel;
    void ShowProgressPanel() override {}
    void HideProgressPanel() override {}
    void OpenProgressWindow(const QString&) override {}
    void CloseProgressWindow() override {}
    void HideParamEditors() override {}
    void SetBusy(bool) override {}
    bool Busy() const override { return false; }

    // Plain public fields so the tests can read what ShowStatus received; an invalid StatusColour
    // means the caller gave no colour.
    QString Status;
    QColor StatusColour;
    bool AutoClear = false;
};

// Each test gets a fresh fixture: an empty temporary directory, a filled parameter list, a
// recording shell and a dialog bound to both. The scripted services hold the queued answers for
// message boxes, input boxes and file dialogs, and they keep a record of every request.
class ParamTemplatesDialogTest : public BuiltInTextsTest
{
protected:
    // The base texts come first, then the list is filled, and only then is the dialog pointed at
    // its file. That file does not exist until a test writes it.
    void SetUp() override
    {
        BuiltInTextsTest::SetUp();
        List.Fill();
        Path = Dir.filePath(QStringLiteral("ParamTemplates.ini"));
        Dialog.SetPath(Path);
    }
    // Looks up the row by its code and stores the text as typed. Nothing checks that the code
    // exists.
    void Set(const char* code, const QString& value) { List.SetValue(List.FindRowByCode(QLatin1String(code)), value); }
    // Reads back the text the list holds for that code. Tests use it to see what loading a
    // template did to the list.
    QString Value(const char* code) const { return List.Row(List.FindRowByCode(QLatin1String(code))).Value; }

    // Returns the names exactly as the dialog's list shows them, in list order, for comparing
    // against expected lists.
    QStringList Names() const
    {
        QStringList names;
        for (int i = 0; i < Dialog.List().count(); ++i)
            names.append(Dialog.List().item(i)->text());
        return names;
    }
    // Selects the named templates (only them), the first one current.
    void Select(const QStringList& names)
    {
        // Clearing the selection first makes the selection exact. Names not in the list are
        // ignored. setSelected does not move the current item, so tests can leave the focus frame
        // on a row that is not selected.
        Dialog.List().clearSelection();
        for (int i = 0; i < Dialog.List().count(); ++i)
            if (names.contains(Dialog.List().item(i)->text()))
                Dialog.List().item(i)->setSelected(true);
    }
    // Finds children by object name and returns null if there is none, so a renamed widget makes
    // the test that uses it crash.
    QPushButton* Button(const char* name) const { return Dialog.findChild<QPushButton*>(QLatin1String(name)); }
    QAction* Item(const char* name) const { return Dialog.findChild<QAction*>(QLatin1String(name)); }

    // The dialog on screen and active, so its keys reach it.
    void ShowDialog()
    {
        // The dialog must be shown and active before key clicks, because keys sent to a hidden or
        // inactive window never reach its handlers.
        Dialog.show();
        Dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Dialog));
    }

    // Four templates in the file and the list.
    void FourTemplates()
    {
        // Four sections in CRLF form, each with key 12 set to 1 through 4, so a template that was
        // opened can be told by the value of row 12.
        WriteAll(Path, QStringLiteral("[A]\r\n12=1\r\n[B]\r\n12=2\r\n[C]\r\n12=3\r\n[D]\r\n12=4\r\n"));
        // Re-reads the file into the list. The tests call it after every direct write so the list
        // matches the file, here A, B, C, D at rows 0 to 3.
        Dialog.Refresh();
    }

    QTemporaryDir Dir;
    QString Path;
    ParamListModel List;
    RecordingShell Shell;
    // Declared after List and Shell because members are built in declaration order and the dialog
    // takes both by reference. Moving this line above them would bind it to objects not yet
    // constructed.
    TfParTempl Dialog {List, Shell};
    ScriptedDialogService Boxes;
    ScriptedFileDialogService Files;
};
} // namespace

// The answers are used in the order they were queued: a name that matches Station apart from case
// and spaces, No to overwriting, the exact name, then Yes.
TEST_F(ParamTemplatesDialogTest, SaveAsksAgainOnNoAndOverwritesOnYesKeepingOldKeys)
{
    // Key 999 is not in the parameter list. The file still keeps it after the overwrite.
    WriteAll(Path, QStringLiteral("[Station]\r\n12=1\r\n999=old\r\n"));
    Set("12", QStringLiteral("30"));
    Boxes.AnswerInput(QStringLiteral("  station  "));
    Boxes.AnswerMessage(MsgButton::No);
    Boxes.AnswerInput(QStringLiteral("Station"));
    Boxes.AnswerMessage(MsgButton::Yes);
    Dialog.SaveTemplate();

    // Two name prompts and two questions: the No sends the dialog back to the name prompt, and the
    // Yes ends it.
    ASSERT_EQ(Boxes.Inputs().size(), 2);
    EXPECT_EQ(Boxes.Inputs().at(0).Title, LangString(49));
    EXPECT_EQ(Boxes.Inputs().at(0).Prompt, LangString(50));
    // The second prompt gets the first answer with its spaces trimmed.
    EXPECT_EQ(Boxes.Inputs().at(1).Text, QStringLiteral("station")) << "the question again shows the name typed before";
    ASSERT_EQ(Boxes.Messages().size(), 2);
    EXPECT_EQ(Boxes.Messages().at(0).Text, LangString(51));
    // The overwrite question defaults to Cancel, not Yes.
    EXPECT_EQ(Boxes.Messages().at(0).Default, MsgButton::Cancel) << "Enter never overwrites";
    EXPECT_EQ(Shell.Status, LangString(54));
    EXPECT_FALSE(Shell.StatusColour.isValid()) << "the button-face colour";
    EXPECT_TRUE(Shell.AutoClear);

    IniFile file;
    ASSERT_TRUE(file.Load(Path));
    // Row 12 was set to 30, so the overwrite wrote the list's current value over the old 1.
    EXPECT_EQ(file.Value(QStringLiteral("Station"), QStringLiteral("12")), QStringLiteral("30"));
    EXPECT_EQ(file.Value(QStringLiteral("Station"), QStringLiteral("999")), QStringLiteral("old"));
    // Only one section is left, so the name that differs in case and spaces overwrote Station
    // rather than adding a section beside it.
    EXPECT_EQ(ParamTemplateNames(file), QStringList {QStringLiteral("Station")});
}

TEST_F(ParamTemplatesDialogTest, SaveRefusesWhatCannotBeSaved)
{
    // Each case prepares its own file state and answers, then lists the box texts it expects in
    // order. An empty list means no box appeared.
    struct Case
    {
        const char* Name;
        std::function<void(ScriptedDialogService&)> Script;
        QStringList Expected; // the texts of the boxes, in order
    } cases[] = {
        {"cancelled at the name", [](ScriptedDialogService&) {}, {}},
        {"cancelled at the question", [this](ScriptedDialogService& boxes) {
             // The template exists and the overwrite question is answered with Cancel, so only
             // that question appears and the file stays as written.
             WriteAll(Path, QStringLiteral("[T]\r\n12=1\r\n"));
             boxes.AnswerInput(QStringLiteral("T"));
             boxes.AnswerMessage(MsgButton::Cancel);
         }, {LangString(51)}},
        {"a bad name is asked again", [](ScriptedDialogService& boxes) {
             // A name containing ']' is refused with a box that quotes it. No second answer is
             // queued, so the renewed prompt gets none and the save ends.
             boxes.AnswerInput(QStringLiteral("a]b"));
         }, {FormatMessage(OwnMessage(MsgBadName), QStringLiteral("a]b"))}},
        {"nothing read yet", [this](ScriptedDialogService& boxes) {
             // With no file and a cleared list there is nothing to save, so the name given leads
             // only to the box with text 52.
             QFile::remove(Path);
             List.ClearValues();
             boxes.AnswerInput(QStringLiteral("T"));
         }, {LangString(52)}},
        {"the file cannot be written", [this](ScriptedDialogService& boxes) {
             QFile::remove(Path);
             // A directory at the file's path makes writing fail. The expected box joins text 53,
             // a newline, the path, ": " and message 600.
             QDir().mkpath(Path);
             boxes.AnswerInput(QStringLiteral("T"));
         }, {LangString(53) + QStringLiteral("\n") + Path + QStringLiteral(": ") + OwnMessage(600)}},
    };
    for (Case& c : cases) {
        // A fresh service for each case, so the texts collected after SaveTemplate come only from
        // that case.
        ScriptedDialogService boxes;
        // Row 12 gets a value before each script runs, so only the case that clears the list
        // starts with nothing to save.
        Set("12", QStringLiteral("5"));
        c.Script(boxes);
        // A refused save must leave the file bytes as they were and must report no status.
        const QByteArray before = ReadAll(Path);
        Shell.Status.clear();
        Dialog.SaveTemplate();
        QStringList texts;
        for (const MessageRequest& box : boxes.Messages())
            texts.append(box.Text);
        EXPECT_EQ(texts, c.Expected) << c.Name;
        EXPECT_EQ(ReadAll(Path), before) << c.Name;
        EXPECT_TRUE(Shell.Status.isEmpty()) << c.Name;
    }
}

TEST_F(ParamTemplatesDialogTest, OpenLoadsTheSelectedTemplateNotTheFocusedOne)
{
    // Empty has no keys. Two holds a marker value for 14, a value for the 500 row, and key 9999.
    WriteAll(Path, QStringLiteral("[Empty]\r\n[One]\r\n12=11\r\n[Two]\r\n12=22\r\n22=2,5\r\n14=< нет ответа >\r\n500=1234\r\n9999=1\r\n"));
    Set("14", QStringLiteral("включено"));
    Dialog.Refresh();
    // Sections with no keys are left out of the list, so only One and Two show.
    EXPECT_EQ(Names(), (QStringList {QStringLiteral("One"), QStringLiteral("Two")})) << "a section without keys is no template";
    EXPECT_FALSE(Button("bbOpen")->isEnabled());

    // The focus frame is put on One without selecting it, and Two alone is selected. LoadSelected
    // must follow the selection, not the current row.
    Dialog.List().setCurrentRow(0, QItemSelectionModel::NoUpdate);
    Select({QStringLiteral("Two")});
    ASSERT_EQ(Dialog.List().currentRow(), 0);
    EXPECT_TRUE(Button("bbOpen")->isEnabled());
    ASSERT_TRUE(Dialog.LoadSelected());

    EXPECT_EQ(Value("12"), QStringLiteral("22"));
    // The value 2,5 comes back as 2,50, so loaded values are stored in the row's own number
    // format, not as written in the file.
    EXPECT_EQ(Value("22"), QStringLiteral("2,50"));
    EXPECT_EQ(Value("14"), QStringLiteral("включено")) << "a row whose template value is a marker stays";
    // The 500 row stays empty after loading, and a second box with MsgPasswordNotLoaded follows
    // the information box.
    EXPECT_EQ(Value("500"), QString());
    ASSERT_EQ(Boxes.Messages().size(), 2);
    EXPECT_EQ(Boxes.Messages().at(0).Text, LangString(59));
    EXPECT_EQ(Boxes.Messages().at(0).Kind, MsgKind::Information);
    EXPECT_EQ(Boxes.Messages().at(1).Text, OwnMessage(MsgPasswordNotLoaded));
}

TEST_F(ParamTemplatesDialogTest, ATemplateTheFileEndsInsideIsNotOpened)
{
    WriteAll(Path, QStringLiteral("[T]\r\n12=11\r\n36=99"));
    Set("12", QStringLiteral("5"));
    Dialog.Refresh();
    Select({QStringLiteral("T")});
    EXPECT_FALSE(Dialog.LoadSelected());
    // The load is all or nothing: row 12 is not set from the template's complete line either.
    EXPECT_EQ(Value("12"), QStringLiteral("5")) << "nothing of the template went into the list";
    ASSERT_EQ(Boxes.Messages().size(), 1);
    EXPECT_EQ(Boxes.Messages().at(0).Text,
              QStringLiteral("Шаблон \"T\": файл обрывается внутри строки \"36=99\", файл неполон или поврежден."));
    EXPECT_EQ(Boxes.Messages().at(0).Kind, MsgKind::Error);
}

TEST_F(ParamTemplatesDialogTest, OpenThroughTheButtonAndRefusedValuesInABoxWithLineBreaks)
{
    WriteAll(Path, QStringLiteral("[T]\r\n12=abc\r\n06=enabled\r\n36=5\r\n"));
    // OpenTemplate returns only once the dialog closes, so the selection and the click are queued
    // with a zero timer to run inside its event loop.
    QTimer::singleShot(0, &Dialog, [this] {
        Select({QStringLiteral("T")});
        QTest::mouseClick(Button("bbOpen"), Qt::LeftButton);
    });
    // Two of the three values are refused. The open still succeeds and applies the accepted one,
    // 36=5.
    ASSERT_TRUE(Dialog.OpenTemplate());
    EXPECT_EQ(Value("36"), QStringLiteral("5"));
    ASSERT_EQ(Boxes.Messages().size(), 1);
    // The box shows one refused value a line.
    const QString text = DialogLineBreaks(Boxes.Messages().at(0).Text);
    EXPECT_EQ(Boxes.Messages().at(0).Kind, MsgKind::Warning);
    const QStringList lines = text.split(QLatin1Char('\n'));
    // The heading, then one line for each refused key=value in file order, each followed by a
    // reason after the colon.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines.at(0), OwnMessage(MsgValuesRefused));
    EXPECT_TRUE(lines.at(1).startsWith(QStringLiteral("12=abc: ")));
    EXPECT_TRUE(lines.at(2).startsWith(QStringLiteral("06=enabled: ")));

    // Cancel leaves the list alone.
    Set("36", QStringLiteral("7"));
    QTimer::singleShot(0, &Dialog, [this] {
        Select({QStringLiteral("T")});
        // bbBack closes the dialog without loading, so OpenTemplate returns false and the value of
        // 7 set just before survives.
        QTest::mouseClick(Button("bbBack"), Qt::LeftButton);
    });
    EXPECT_FALSE(Dialog.OpenTemplate());
    EXPECT_EQ(Value("36"), QStringLiteral("7"));
}

TEST_F(ParamTemplatesDialogTest, EnterOpensTheEntryHoldingTheFocusFrame)
{
    FourTemplates();
    // Two others selected, the focus frame on C: Enter makes C the one
    // selected template and opens it.
    QTimer::singleShot(0, &Dialog, [this] {
        // A and B are selected while the current row is C at index 2. Enter must act on C, not on
        // the selection.
        Select({QStringLiteral("A"), QStringLiteral("B")});
        Dialog.List().setFocus();
        Dialog.List().setCurrentRow(2, QItemSelectionModel::NoUpdate);
        QTest::keyClick(&Dialog.List(), Qt::Key_Return);
    });
    ASSERT_TRUE(Dialog.OpenTemplate());
    EXPECT_EQ(Value("12"), QStringLiteral("3"));
    // After Enter, C is the only selected template.
    EXPECT_EQ(Dialog.SelectedNames(), QStringList {QStringLiteral("C")});
}

TEST_F(ParamTemplatesDialogTest, CompareButtonFollowsTheSelection)
{
    FourTemplates();
    // Each row gives a selection and the expected Open state, Compare state and caption text
    // number. One selected compares with the page, two with each other, three or none cannot be
    // compared.
    const struct
    {
        QStringList Selected;
        bool Open;
        bool Compare;
        int Caption;
    } rows[] = {
        {{QStringLiteral("B")}, true, true, 56},
        {{QStringLiteral("A"), QStringLiteral("C")}, false, true, 136},
        {{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}, false, false, 136},
        {{}, false, false, 136},
    };
    for (const auto& row : rows) {
        Select(row.Selected);
        EXPECT_EQ(Button("bbOpen")->isEnabled(), row.Open) << row.Selected.join(',').toStdString();
        EXPECT_EQ(Button("bbCompare")->isEnabled(), row.Compare) << row.Selected.join(',').toStdString();
        EXPECT_EQ(Button("bbCompare")->text(), LangString(row.Caption)) << row.Selected.join(',').toStdString();
    }
    // After Refresh the caption is 57, not the 136 shown when a selection is cleared, and the
    // button is disabled.
    Dialog.Refresh();
    EXPECT_EQ(Button("bbCompare")->text(), LangString(57));
    EXPECT_FALSE(Button("bbCompare")->isEnabled());
}

TEST_F(ParamTemplatesDialogTest, CompareWithThePageAndBetweenTwoTemplatesDrawsDifferencesRed)
{
    ShowDialog();
    // 12, 22 and 500 are given values and saved as Saved. Small then differs on 12, lacks 22 and
    // adds 8888, which no list row has.
    Set("12", QStringLiteral("5"));
    Set("22", QStringLiteral("2,55"));
    Set("500", QStringLiteral("1234"));
    Boxes.AnswerInput(QStringLiteral("Saved"));
    Dialog.SaveTemplate();
    // The saved file is decoded from CP1251, and the Small section is written after it.
    WriteAll(Path, FromCp1251(ReadAll(Path)) + QStringLiteral("[Small]\r\n12=6\r\n8888=1\r\n"));
    Dialog.Refresh();

    // A template just saved equals the page, password row included.
    Select({QStringLiteral("Saved")});
    // One template compared with the page: column 1 is the template, column 2 the page (text 139),
    // column 0 text 167 and column 3 text 33.
    QTest::mouseClick(Button("bbCompare"), Qt::LeftButton);
    ASSERT_TRUE(Dialog.CompareMode());
    EXPECT_EQ(Dialog.windowTitle(), LangString(142));
    EXPECT_EQ(Dialog.Table().headerItem()->text(1), QStringLiteral("Saved"));
    EXPECT_EQ(Dialog.Table().headerItem()->text(2), LangString(139));
    EXPECT_EQ(Dialog.Table().headerItem()->text(0), LangString(167));
    EXPECT_EQ(Dialog.Table().headerItem()->text(3), LangString(33));
    // One row for each line of the parameter list. No column-0 background is set because the
    // template matches the page on every row.
    EXPECT_EQ(Dialog.Table().topLevelItemCount(), ParamListLines(List).size());
    for (int i = 0; i < Dialog.Table().topLevelItemCount(); ++i)
        EXPECT_EQ(Dialog.Table().topLevelItem(i)->background(0).style(), Qt::NoBrush) << i;
    EXPECT_TRUE(Button("bbOpen")->isHidden());
    EXPECT_EQ(Button("bbBack")->text(), LangString(143));

    // Escape leaves compare mode but not the dialog, and bbBack gets its list caption back.
    QTest::keyClick(&Dialog, Qt::Key_Escape);
    EXPECT_FALSE(Dialog.CompareMode()) << "Escape goes back to the list";
    EXPECT_EQ(Button("bbBack")->text(), LangString(93));

    Select({QStringLiteral("Small"), QStringLiteral("Saved")});
    Dialog.Compare();
    // The columns follow list order, not the order given to Select: Saved is above Small, so it
    // takes column 1.
    EXPECT_EQ(Dialog.Table().headerItem()->text(1), QStringLiteral("Saved")) << "the first selected in list order";
    EXPECT_EQ(Dialog.Table().headerItem()->text(2), QStringLiteral("Small"));
    QStringList red;
    for (int i = 0; i < Dialog.Table().topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = Dialog.Table().topLevelItem(i);
        // A differing row shows a red background in column 2. Each red row is recorded as
        // code=left|right, where "-" marks a value the template does not have.
        if (item->background(2).color() == QColor(255, 0, 0))
            red.append(item->text(0) + QLatin1Char('=') + item->text(1) + QLatin1Char('|') + item->text(2));
    }
    EXPECT_TRUE(red.contains(QStringLiteral("12=5|6")));
    EXPECT_TRUE(red.contains(QStringLiteral("22=2,55|-")));
    EXPECT_TRUE(red.contains(QStringLiteral("8888=-|1")));
    EXPECT_TRUE(red.contains(QStringLiteral("32=|-"))) << "an empty value against a missing one differs";
    // The one extra row is 8888, which only the file has.
    EXPECT_EQ(Dialog.Table().topLevelItemCount(), ParamListLines(List).size() + 1);

    // Closed in compare mode, it opens again in list mode.
    Dialog.close();
    // Closing leaves compare mode, so the next show starts with the list.
    EXPECT_FALSE(Dialog.CompareMode());
    Dialog.Back();
    EXPECT_EQ(Dialog.result(), QDialog::Rejected);
}

TEST_F(ParamTemplatesDialogTest, DeleteAsksForTheSelectedAndKeepsAPlaceInTheList)
{
    ShowDialog();
    FourTemplates();
    // The current row is A and the selection is C and D. Delete must ask about and remove the
    // selection.
    Dialog.List().setCurrentRow(0, QItemSelectionModel::NoUpdate);
    Select({QStringLiteral("C"), QStringLiteral("D")});
    Boxes.AnswerMessage(MsgButton::Yes);
    QTest::keyClick(&Dialog.List(), Qt::Key_Delete);
    ASSERT_EQ(Boxes.Messages().size(), 1);
    EXPECT_EQ(Boxes.Messages().at(0).Text, LangString(150));
    // The question defaults to No.
    EXPECT_EQ(Boxes.Messages().at(0).Default, MsgButton::No) << "Enter never deletes";
    EXPECT_EQ(Names(), (QStringList {QStringLiteral("A"), QStringLiteral("B")}));
    // Deleting the last rows selects the row that is now last.
    EXPECT_EQ(Dialog.SelectedNames(), QStringList {QStringLiteral("B")}) << "the new last one";
    EXPECT_EQ(FromCp1251(ReadAll(Path)), QStringLiteral("[A]\r\n12=1\r\n[B]\r\n12=2\r\n"));

    // One template: its own name in the question, even with another focused.
    Dialog.List().setCurrentRow(1, QItemSelectionModel::NoUpdate);
    // With one template selected, the question is text 87 with that name filled in. The current
    // row on B does not change it.
    Select({QStringLiteral("A")});
    Boxes.AnswerMessage(MsgButton::No);
    Dialog.Delete();
    EXPECT_EQ(Boxes.Messages().last().Text, FormatMessage(LangString(87), QStringLiteral("A")));
    EXPECT_EQ(Names().size(), 2) << "No deletes nothing";

    // A template another program removed meanwhile: a warning, the rest goes.
    WriteAll(Path, QStringLiteral("[B]\r\n12=2\r\n"));
    // The file now holds only B. The dialog warns with text 152 about A, deletes B, and keeps A in
    // the list because it could not be removed from the file. The file is left empty.
    Select({QStringLiteral("A"), QStringLiteral("B")});
    Boxes.AnswerMessage(MsgButton::Yes);
    Dialog.Delete();
    EXPECT_EQ(Boxes.Messages().last().Text, FormatMessage(LangString(152), QStringLiteral("A")));
    EXPECT_EQ(Names(), QStringList {QStringLiteral("A")});
    EXPECT_EQ(FromCp1251(ReadAll(Path)), QString());

    QFile::remove(Path);
    // With no file at all, Yes leads to the box with text 151.
    Select({QStringLiteral("A")});
    Boxes.AnswerMessage(MsgButton::Yes);
    Dialog.Delete();
    EXPECT_EQ(Boxes.Messages().last().Text, LangString(151));
}

TEST_F(ParamTemplatesDialogTest, DeletingTheLastTwoOfFourLeavesTheSecondSelected)
{
    FourTemplates();
    // Deleting C and D selects B, the new last row.
    Select({QStringLiteral("C"), QStringLiteral("D")});
    Boxes.AnswerMessage(MsgButton::Yes);
    Dialog.Delete();
    EXPECT_EQ(Dialog.SelectedNames(), QStringList {QStringLiteral("B")});

    // Deleting A, the first row, selects B, which then sits at index 0.
    Select({QStringLiteral("A")});
    Boxes.AnswerMessage(MsgButton::Yes);
    Dialog.Delete();
    EXPECT_EQ(Dialog.SelectedNames(), QStringList {QStringLiteral("B")}) << "the one now at the deleted one's place";
    // There is no Select here: Delete acts on B, the row left selected by the previous delete, and
    // empties the list.
    Boxes.AnswerMessage(MsgButton::Yes);
    Dialog.Delete();
    EXPECT_EQ(Dialog.List().count(), 0);
    // With the list empty, both Open and Compare are disabled.
    EXPECT_FALSE(Button("bbOpen")->isEnabled());
    EXPECT_FALSE(Button("bbCompare")->isEnabled());
}

TEST_F(ParamTemplatesDialogTest, RenameByF2ActsOnTheSelectedTemplate)
{
    ShowDialog();
    FourTemplates();
    // The current row is A and the selection is C. F2 renames C, whose name fills the prompt, and
    // C keeps its place in the list.
    Dialog.List().setCurrentRow(0, QItemSelectionModel::NoUpdate);
    Select({QStringLiteral("C")});
    Boxes.AnswerInput(QStringLiteral("Новое"));
    QTest::keyClick(&Dialog.List(), Qt::Key_F2);
    ASSERT_EQ(Boxes.Inputs().size(), 1);
    EXPECT_EQ(Boxes.Inputs().at(0).Text, QStringLiteral("C"));
    EXPECT_EQ(Boxes.Inputs().at(0).Title, LangString(83));
    EXPECT_EQ(Names(), (QStringList {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("Новое"), QStringLiteral("D")}));

    Select({QStringLiteral("A")});
    // "d" matches D apart from case, so the rename is refused with MsgNameTaken.
    Boxes.AnswerInput(QStringLiteral("d"));
    Dialog.Rename();
    EXPECT_EQ(Boxes.Messages().last().Text, FormatMessage(OwnMessage(MsgNameTaken), QStringLiteral("d")));
    Boxes.AnswerInput(QStringLiteral("a"));
    Dialog.Rename();
    // The file shows the section renamed where it stood, with its key kept.
    EXPECT_EQ(Names().at(0), QStringLiteral("a")) << "another letter case of its own name is a rename";
    EXPECT_EQ(FromCp1251(ReadAll(Path)), QStringLiteral("[a]\r\n12=1\r\n[B]\r\n12=2\r\n[Новое]\r\n12=3\r\n[D]\r\n12=4\r\n"));

    Select({QStringLiteral("a"), QStringLiteral("B")});
    // With two selected, Rename asks nothing, so the input count stays at three.
    Dialog.Rename();
    EXPECT_EQ(Boxes.Inputs().size(), 3) << "nothing asked with two selected";

    // With the file gone, the rename fails with the box for text 149 and the list keeps B.
    QFile::remove(Path);
    Select({QStringLiteral("B")});
    Boxes.AnswerInput(QStringLiteral("E"));
    Dialog.Rename();
    EXPECT_EQ(Boxes.Messages().last().Text, LangString(149));
    EXPECT_EQ(Names().at(1), QStringLiteral("B"));
}

TEST_F(ParamTemplatesDialogTest, SaveAsAndImportThroughTheirKeys)
{
    ShowDialog();
    WriteAll(Path, QStringLiteral("[A]\r\n12=1\r\n[B]\r\n12=2\r\n"));
    Dialog.Refresh();
    const QString out = Dir.filePath(QStringLiteral("two.ini"));

    // Selection order is B, A, but the output holds A then B, in file order.
    Select({QStringLiteral("B"), QStringLiteral("A")});
    Files.Answer(QStringList {out});
    // Ctrl+S on the list opens the save dialog. The request's object name, title and default
    // suffix are recorded by the scripted file service.
    QTest::keyClick(&Dialog.List(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(Files.Requests().size(), 1);
    EXPECT_EQ(Files.Requests().at(0).ObjectName, QStringLiteral("SaveDialog1"));
    EXPECT_EQ(Files.Requests().at(0).Title, QStringLiteral("Сохранение шаблона(ов) в файл"));
    EXPECT_EQ(Files.Requests().at(0).DefaultSuffix, QStringLiteral("ini"));
    EXPECT_EQ(FromCp1251(ReadAll(out)), QStringLiteral("[A]\r\n12=1\r\n[B]\r\n12=2\r\n"));

    // Choosing the templates file itself as the target is refused with MsgTargetIsTemplates.
    Files.Answer(QStringList {Path});
    Dialog.SaveAs();
    EXPECT_EQ(Boxes.Messages().last().Text, OwnMessage(MsgTargetIsTemplates));

    // Saving with nothing selected leads to the box for text 145.
    Dialog.List().clearSelection();
    Dialog.SaveAs();
    EXPECT_EQ(Boxes.Messages().last().Text, LangString(145));

    // Import: one question for the template that exists; No imports only
    // the other.
    WriteAll(out, QStringLiteral("[A]\r\n12=9\r\n[Imported]\r\n22=1,00\r\n"));
    // The import file holds A, which already exists, and Imported, which is new. One question is
    // asked, for A, and its No keeps the old A=1.
    Files.Answer(QStringList {out});
    Boxes.AnswerMessage(MsgButton::No);
    // The number of boxes so far, so the check below can count only the boxes that Ctrl+O adds.
    const qsizetype asked = Boxes.Messages().size();
    QTest::keyClick(&Dialog.List(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(Files.Requests().last().ObjectName, QStringLiteral("OpenDialog1"));
    EXPECT_EQ(Files.Requests().last().Title, QStringLiteral("Импорт шаблона(ов) из файла"));
    ASSERT_EQ(Boxes.Messages().size(), asked + 1);
    EXPECT_EQ(Boxes.Messages().last().Text, FormatMessage(LangString(155), QStringLiteral("A")));
    EXPECT_EQ(Boxes.Messages().last().Default, MsgButton::No) << "Enter never replaces a template";
    // The imported template is added after the existing ones, in the list and in the file.
    EXPECT_EQ(Names(), (QStringList {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("Imported")}));
    EXPECT_EQ(FromCp1251(ReadAll(Path)), QStringLiteral("[A]\r\n12=1\r\n[B]\r\n12=2\r\n[Imported]\r\n22=1,00\r\n"));

    // A path that does not exist leads to the box for text 154.
    Files.Answer(QStringList {Dir.filePath(QStringLiteral("gone.ini"))});
    Dialog.Import();
    EXPECT_EQ(Boxes.Messages().last().Text, LangString(154));
}

TEST_F(ParamTemplatesDialogTest, TheMenuShowsItsItemsForWhereTheClickHit)
{
    ShowDialog();
    FourTemplates();
    // Each row gives whether the click hit an item, the selection, and whether Rename shows. Save
    // as, delete and the gap follow the hit, and Rename also needs exactly one selected; import
    // always shows.
    const struct
    {
        bool Hit;
        QStringList Selected;
        bool Rename;
    } rows[] = {
        {true, {QStringLiteral("A")}, true},
        {true, {QStringLiteral("A"), QStringLiteral("B")}, false},
        {false, {}, false},
    };
    for (const auto& row : rows) {
        Select(row.Selected);
        Dialog.PrepareMenu(row.Hit);
        EXPECT_EQ(Item("miSaveAs")->isVisible(), row.Hit);
        EXPECT_EQ(Item("miDel")->isVisible(), row.Hit);
        EXPECT_EQ(Item("miGap")->isVisible(), row.Hit);
        EXPECT_EQ(Item("miRename")->isVisible(), row.Rename);
        EXPECT_TRUE(Item("miImport")->isVisible());
    }
    // A right click on an item: a lone selection gives way to the item, a
    // larger one takes it in; off the items only "Импорт" shows.
    ShowDialog();
    // Row -1 is a point near the viewport's bottom edge and is taken as a click off the items. Any
    // other row is the centre of that item. The signal is emitted directly and the menu is hidden
    // afterwards.
    const auto rightClick = [this](int row) {
        const QPoint at = row < 0 ? QPoint(5, Dialog.List().viewport()->height() - 2)
                                  : Dialog.List().visualItemRect(Dialog.List().item(row)).center();
        emit Dialog.List().customContextMenuRequested(at);
        Dialog.Menu().hide();
    };
    QTest::keyClick(&Dialog, Qt::Key_A); // no Ctrl or Shift left held by an earlier key
    Select({QStringLiteral("A")});
    // With only A selected, the click on C replaces the selection with C, so Rename shows.
    rightClick(2);
    EXPECT_EQ(Dialog.SelectedNames(), QStringList {QStringLiteral("C")});
    EXPECT_TRUE(Item("miRename")->isVisible());
    Select({QStringLiteral("A"), QStringLiteral("B")});
    // With two selected, the click on D adds D to the selection, and Rename hides.
    rightClick(3);
    EXPECT_EQ(Dialog.SelectedNames(), (QStringList {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("D")}));
    EXPECT_FALSE(Item("miRename")->isVisible());
    rightClick(-1);
    EXPECT_FALSE(Item("miDel")->isVisible());
    EXPECT_TRUE(Item("miImport")->isVisible());

    // The keys still work after a menu without those items.
    Select({QStringLiteral("A"), QStringLiteral("B")});
    // The menu is prepared for a click off the items, which hides its delete item. The Delete key
    // must still ask, giving the single box counted below. No is answered, so nothing is deleted.
    Dialog.PrepareMenu(false);
    Boxes.AnswerMessage(MsgButton::No);
    QTest::keyClick(&Dialog.List(), Qt::Key_Delete);
    EXPECT_EQ(Boxes.Messages().size(), 1);
}

int main(int argc, char** argv)
{
    // The platform must be set before QApplication is built, since the platform plugin is chosen
    // at construction. QApplication also takes its own options out of argv before gtest reads the
    // rest.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
