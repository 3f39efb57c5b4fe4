// The parameters page and the arbitrary parameter dialog against the virtual
// controller: the in-place editors with their key filters, lazy and direct
// commits, the read and write buttons with cancel and a closed port, the port
// following code 42, and the dialog's reads and writes at any address.
#include "support/ui_test_env.h"

#include "support/held_window.h"
#include "support/recording_clock.h"

#include "app/main_window.h"
#include "base/message_format.h"
#include "base/own_messages.h"
#include "config/config_io.h"
#include "link/commands.h"
#include "session/session.h"
#include "sim/demo_port.h"
#include "ui/common/message_dialogs.h"
#include "ui/common/shell_services.h"
#include "ui/common/status_line.h"
#include "ui/link/port_dialog.h"
#include "ui/params/params_page.h"
#include "ui/params/rparam_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

namespace {
QByteArray Frame(int address, char command, const QByteArray& f1, const QByteArray& f2)
{
    return BuildFrame(std::uint8_t(address), command, f1, f2, "00", "00");
}

class ParamsPageTest : public DemoWindowTest
{
protected:
    void SetUp() override
    {
        DemoWindowTest::SetUp();
        Page = &Window->Params();
        Window->CurrentSession().SetClock(Clock);
        Find<QTabWidget>("PageControl1")->setCurrentWidget(Page);
    }

    ParamListModel& List() const { return Page->List(); }
    ParamListView& View() const { return Page->View(); }
    StatusLine& Status() const { return Window->Status(); }

    // DEMO ready for work, with nothing sent yet.
    void OpenPort()
    {
        DemoWindowTest::OpenPort();
        Sim().ClearRequests();
    }

    int Row(int code) const { return List().FindRowByCode(code); }
    QTreeWidgetItem* Item(int code) const { return View().topLevelItem(Row(code)); }
    QPoint CellPoint(int code, int column) const
    {
        const QRect row = View().visualItemRect(Item(code));
        const QHeaderView* header = View().header();
        return QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, row.center().y());
    }
    // A right click on a row, in the value column or in the name column.
    void RightClick(int code, bool valueColumn = true)
    {
        View().scrollToItem(Item(code));
        QTest::mouseClick(View().viewport(), Qt::RightButton, Qt::NoModifier, CellPoint(code, valueColumn ? 3 : 2));
    }
    // The colour a cell's text is painted in: its own, or the list's.
    QColor PaintedColour(int code, int column) const
    {
        const QVariant own = Item(code)->data(column, Qt::ForegroundRole);
        return own.isValid() ? own.value<QBrush>().color() : View().palette().color(QPalette::Text);
    }
    QLineEdit* NumberEditor() const { return Find<QLineEdit>("eParam"); }
    QLineEdit* PairEditor() const { return Find<QLineEdit>("meParam"); }
    QComboBox* OptionEditor() const { return Find<QComboBox>("cbParam"); }
    int Writes() const
    {
        int writes = 0;
        for (const QByteArray& frame : Sim().Requests())
            writes += frame[3] == 'B' ? 1 : 0;
        return writes;
    }

    RecordingClock Clock;
    ParamsPage* Page = nullptr;
};
} // namespace

TEST_F(ParamsPageTest, TheListShowsTheCatalogue)
{
    QTreeWidget& view = View();
    ASSERT_EQ(view.topLevelItemCount(), 44);
    EXPECT_EQ(view.headerItem()->text(0), QStringLiteral("№"));
    EXPECT_EQ(view.headerItem()->text(1), QStringLiteral("Код"));
    EXPECT_EQ(view.headerItem()->text(2), QStringLiteral("Параметр"));
    EXPECT_EQ(view.headerItem()->text(3), QStringLiteral("Значение"));
    EXPECT_EQ(view.topLevelItem(0)->text(0), QStringLiteral("1"));
    EXPECT_EQ(view.topLevelItem(0)->text(1), QStringLiteral("22"));
    EXPECT_EQ(view.topLevelItem(0)->text(2), QStringLiteral("Минимальная доза отпуска, л"));
    EXPECT_EQ(view.header()->sectionSize(3), 150);
    // The name column takes what the others leave.
    const QHeaderView* header = view.header();
    EXPECT_EQ(header->sectionSize(0) + header->sectionSize(1) + header->sectionSize(2) + header->sectionSize(3),
              view.viewport()->width());
}

TEST_F(ParamsPageTest, SelectingARowShowsItsTextAndEnablesItsAddressBox)
{
    // A documented code shows its help document (title, then both sections);
    // one without shows the plain text made of its name and description.
    const struct
    {
        int Code;
        bool Side;
        bool Hose;
        const char* Text; // the document's first line, or the whole plain text
        bool Document;
    } rows[] = {
        {22, true, false, "Минимальная доза отпуска, л", true},
        {579, false, true, "Счетчик потерь связи с ТРК", true},
        {4, false, true, "Протокол и версия ПО", true},
        {500, false, false, "Пароль администратора", true},
        {11, false, false, "Режим данных от ТРК", true},
        {14, false, false,
         "Параметр \"Режим совместимости с ПО АЗС ПЛЮС\"\nДопустимые значения: отключен; включен\n\n"
         "Только для ТРК NuovoPignone и Ливны КУП-20",
         false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Code);
        View().setCurrentItem(Item(r.Code));
        const QString shown = Find<QTextEdit>("reDescr")->toPlainText();
        if (r.Document) {
            EXPECT_TRUE(shown.startsWith(QString::fromUtf8(r.Text))) << qPrintable(shown);
            EXPECT_TRUE(shown.contains(QStringLiteral("Допустимые значения:"))) << qPrintable(shown);
            EXPECT_TRUE(shown.contains(QStringLiteral("Описание:"))) << qPrintable(shown);
        } else {
            EXPECT_EQ(shown, QString::fromUtf8(r.Text) + QStringLiteral("\n\n") + OwnMessage(770));
        }
        EXPECT_EQ(Find<QSpinBox>("seSideNum")->isEnabled(), r.Side);
        EXPECT_EQ(Find<QSpinBox>("seRKAddr")->isEnabled(), r.Hose);
        EXPECT_EQ(Find<QWidget>("Label2")->isEnabled(), r.Hose);
    }
}

TEST_F(ParamsPageTest, EditorsOpenOnlyWhereAValueMayBeTyped)
{
    // Port closed, lazy write off: nothing opens.
    View().setCurrentItem(Item(12));
    RightClick(12);
    EXPECT_FALSE(Page->EditorOpen());

    OpenPort();
    // A read-only row says so, wherever the click lands.
    for (bool valueColumn : {true, false}) {
        RightClick(15, valueColumn);
        EXPECT_FALSE(Page->EditorOpen());
        EXPECT_EQ(Status().Text(), LangString(20));
        EXPECT_EQ(Status().Colour(), StatusColour::Warning);
    }
    // A row the controller did not answer for.
    List().SetValue(Row(12), LangString(223));
    RightClick(12);
    EXPECT_FALSE(Page->EditorOpen());
    // Left of the value column.
    List().SetValue(Row(12), QString());
    RightClick(12, false);
    EXPECT_FALSE(Page->EditorOpen());

    const struct
    {
        int Code;
        const char* Editor;
        QString Text;
    } rows[] = {
        {12, "eParam", "0"},             // empty cell: the default
        {33, "meParam", "2 / 2"},
        {22, "eParam", "0"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Code);
        RightClick(r.Code);
        QLineEdit* editor = Find<QLineEdit>(r.Editor);
        ASSERT_TRUE(editor->isVisible());
        EXPECT_TRUE(editor->hasFocus());
        EXPECT_EQ(editor->text(), r.Text);
        // Over the value cell.
        EXPECT_EQ(editor->geometry().left(), View().header()->sectionViewportPosition(3));
        EXPECT_EQ(editor->width(), 150);
        QTest::keyClick(editor, Qt::Key_Escape);
        EXPECT_FALSE(Page->EditorOpen());
    }
    RightClick(7);
    ASSERT_TRUE(OptionEditor()->isVisible());
    EXPECT_EQ(OptionEditor()->count(), 10);
    EXPECT_EQ(OptionEditor()->currentText(), QStringLiteral("9600")); // default index 3
    OptionEditor()->hidePopup();
    Window->HideParamEditors();
    EXPECT_FALSE(Page->EditorOpen());

    // Turning the mouse wheel anywhere in the window hides an open editor.
    RightClick(12);
    ASSERT_TRUE(NumberEditor()->isVisible());
    QWidget* descr = Find<QWidget>("reDescr");
    QWheelEvent wheel(QPointF(5, 5), descr->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(descr, &wheel);
    EXPECT_FALSE(Page->EditorOpen());
    EXPECT_TRUE(View().hasFocus());
}

TEST_F(ParamsPageTest, F2AndEnterOpenTheEditorOfTheCurrentRow)
{
    OpenPort();
    const struct
    {
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
    } keys[] = {{Qt::Key_F2, Qt::NoModifier}, {Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Enter, Qt::KeypadModifier}};
    for (const auto& k : keys) {
        SCOPED_TRACE(k.Key);
        View().setFocus();
        View().setCurrentItem(Item(12));
        QTest::keyClick(&View(), k.Key, k.Modifiers);
        ASSERT_TRUE(NumberEditor()->isVisible());
        EXPECT_TRUE(NumberEditor()->hasFocus());
        EXPECT_EQ(NumberEditor()->geometry().left(), View().header()->sectionViewportPosition(3));
        QTest::keyClick(NumberEditor(), Qt::Key_Escape);
        EXPECT_FALSE(Page->EditorOpen());
        EXPECT_TRUE(View().hasFocus());
    }

    // Enter that commits a value writes it once and leaves the editor
    // closed, the list holding the focus.
    Sim().ClearRequests();
    QTest::keyClick(&View(), Qt::Key_F2);
    ASSERT_TRUE(NumberEditor()->isVisible());
    QTest::keyClicks(NumberEditor(), QStringLiteral("30"));
    QTest::keyClick(NumberEditor(), Qt::Key_Return);
    EXPECT_FALSE(Page->EditorOpen());
    EXPECT_TRUE(View().hasFocus());
    EXPECT_EQ(Item(12)->text(3), QStringLiteral("30"));
    EXPECT_EQ(Writes(), 1);

    // An option row opens its list; a read-only row says so, as a right
    // click does.
    View().setCurrentItem(Item(7));
    QTest::keyClick(&View(), Qt::Key_Return);
    EXPECT_TRUE(OptionEditor()->isVisible());
    OptionEditor()->hidePopup();
    Window->HideParamEditors();
    View().setCurrentItem(Item(15));
    QTest::keyClick(&View(), Qt::Key_F2);
    EXPECT_FALSE(Page->EditorOpen());
    EXPECT_EQ(Status().Text(), LangString(20));
}

TEST_F(ParamsPageTest, TheHelpPaneTellsTheEditKeysOfAnEditableRow)
{
    const QTextEdit* descr = Find<QTextEdit>("reDescr");
    // A documented row, a row with the plain text, a read-only row.
    const struct
    {
        int Code;
        bool Hint;
    } rows[] = {{12, true}, {14, true}, {15, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Code);
        View().setCurrentItem(Item(r.Code));
        EXPECT_EQ(descr->toPlainText().contains(OwnMessage(770)), r.Hint);
    }
}

TEST_F(ParamsPageTest, TabPassesTheReadOnlyHelpPaneBy)
{
    QWidget* descr = Find<QWidget>("reDescr");
    View().setCurrentItem(Item(22));
    View().setFocus();
    // Round the whole window: the help pane is never on the way.
    QList<QWidget*> visited;
    for (int step = 0; step < 60 && !visited.contains(QApplication::focusWidget()); ++step) {
        visited.append(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_TRUE(visited.contains(Find<QWidget>("cbLazyWrite")));
    EXPECT_FALSE(visited.contains(descr));
    // A click still gives it the focus, so its text can be copied.
    QTest::mouseClick(Find<QTextEdit>("reDescr")->viewport(), Qt::LeftButton);
    EXPECT_TRUE(descr->hasFocus());
}

TEST_F(ParamsPageTest, AnEditorEndsWhenTheFocusMovesOnWithinTheWindowOnly)
{
    OpenPort();
    for (const char* name : {"eParam", "meParam"}) {
        SCOPED_TRACE(name);
        RightClick(QByteArray(name) == "eParam" ? 12 : 33);
        QLineEdit* editor = Find<QLineEdit>(name);
        ASSERT_TRUE(editor->isVisible());
        // A box or another window takes the activation for a while.
        QWidget other;
        other.show();
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        EXPECT_TRUE(Page->EditorOpen()) << "another window";
        other.hide();
        Window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
        ASSERT_TRUE(editor->hasFocus());
        // The focus moves on to another control of the window.
        Find<QPushButton>("bbReadAll")->setFocus();
        EXPECT_FALSE(Page->EditorOpen());
    }
}

TEST_F(ParamsPageTest, TheNumberEditorTakesOnlyNumberKeys)
{
    OpenPort();
    Find<QCheckBox>("cbLazyWrite")->setChecked(true);
    RightClick(22);
    QLineEdit* editor = NumberEditor();
    ASSERT_TRUE(editor->isVisible());
    // The text is selected when the editor gets the focus: typing replaces it.
    QTest::keyClicks(editor, QStringLiteral("1a.5-x"));
    EXPECT_EQ(editor->text(), QStringLiteral("1,5-"));
    editor->setText(QStringLiteral("2.5"));
    QTest::keyClick(editor, Qt::Key_Return);
    // Lazy: marked, shown as it will be written, nothing sent.
    EXPECT_FALSE(Page->EditorOpen());
    EXPECT_EQ(Item(22)->text(3), QStringLiteral("2,50"));
    EXPECT_FALSE(Item(22)->icon(0).isNull());
    EXPECT_TRUE(Sim().Requests().empty());
}

TEST_F(ParamsPageTest, ARefusedValueKeepsTheEditorOpen)
{
    OpenPort();
    RightClick(12);
    QTest::keyClicks(NumberEditor(), QStringLiteral("2"));
    QTest::keyClick(NumberEditor(), Qt::Key_Return);
    ASSERT_EQ(Dialogs.Messages().size(), 1);
    // The refusal names the range the value must lie in.
    EXPECT_EQ(Dialogs.Messages()[0].Text,
              QStringLiteral("Веденное значение выходит за пределы допустимого диапазона. Допустимо: 0 или от 3 до 60"));
    EXPECT_EQ(Dialogs.Messages()[0].Kind, MsgKind::Warning);
    EXPECT_TRUE(NumberEditor()->isVisible());
    EXPECT_TRUE(Sim().Requests().empty());

    RightClick(33);
    PairEditor()->setText(QStringLiteral("0 / 9"));
    QTest::keyClick(PairEditor(), Qt::Key_Return);
    ASSERT_EQ(Dialogs.Messages().size(), 2);
    EXPECT_EQ(Dialogs.Messages()[1].Text,
              QStringLiteral("Веденное значение выходит за пределы допустимого диапазона. Допустимо: от 1 / 0 до 6 / 0"));
    EXPECT_TRUE(PairEditor()->isVisible());
}

TEST_F(ParamsPageTest, ADirectCommitWritesAndShowsTheValue)
{
    OpenPort();
    RightClick(33);
    PairEditor()->setText(QStringLiteral("6 / 0"));
    QTest::keyClick(PairEditor(), Qt::Key_Return);
    EXPECT_FALSE(Page->EditorOpen());
    EXPECT_EQ(Sim().ParamValue(0, 33), QByteArray("000060"));
    EXPECT_EQ(Item(33)->text(3), QStringLiteral("6 / 0"));
    EXPECT_EQ(Status().Text(), LangString(27));

    // A side parameter goes to the side number of the box.
    Find<QSpinBox>("seSideNum")->setValue(3);
    RightClick(22);
    NumberEditor()->setText(QStringLiteral("1"));
    QTest::keyClick(NumberEditor(), Qt::Key_Return);
    EXPECT_EQ(Sim().ParamValue(3, 22), QByteArray("000100"));
    EXPECT_EQ(Item(22)->text(3), QStringLiteral("1,00"));

    // A refused write leaves the cell.
    Window->CurrentSession().Commands().EnterWritePassword(QStringLiteral("9999"));
    RightClick(22);
    NumberEditor()->setText(QStringLiteral("2"));
    QTest::keyClick(NumberEditor(), Qt::Key_Return);
    EXPECT_FALSE(Page->EditorOpen());
    EXPECT_EQ(Item(22)->text(3), QStringLiteral("1,00"));
    EXPECT_EQ(Status().Text(), LangString(26) + QLatin1Char(' ') + ErrorText(Results::WrongPassword));
    EXPECT_EQ(Status().Colour(), StatusColour::Error);
}

TEST_F(ParamsPageTest, ANewPasswordTheControllerKeepsIn16BitsIsTakenBack)
{
    OpenPort();
    // The controller's password is 20000 and it compares 16 bits only: the
    // probe with 20000 as the password is taken.
    Sim().SetPassword("20000");
    Sim().SetParamValue(0, 500, "020000");
    DeviceCommands& commands = Window->CurrentSession().Commands();
    commands.EnterWritePassword(QStringLiteral("20000"));
    RightClick(500);
    NumberEditor()->setText(QStringLiteral("20000"));
    QTest::keyClick(NumberEditor(), Qt::Key_Return);
    const std::vector<QByteArray> sent = Sim().Requests();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[2], Frame(0, 'A', "500", "20000"));
    EXPECT_EQ(sent[3], Frame(0, 'B', "500", "20000"));
    EXPECT_EQ(Status().Text(), LangString(104));
    EXPECT_EQ(Status().Colour(), StatusColour::Error);
    EXPECT_EQ(commands.WritePassword(), QStringLiteral("20000"));
    EXPECT_TRUE(Item(500)->text(3).isEmpty());
    EXPECT_FALSE(Page->EditorOpen());
}

TEST_F(ParamsPageTest, TheReadinessWaitAfterACommitHoldsTheWindow)
{
    OpenPort();
    // New counts applied: the controller reports busy for a long while.
    Sim().WithState([](SimState& state) { state.Sides.Switches.ApplyBusyMs = 600000; });
    ASSERT_EQ(Window->CurrentSession().Commands().WriteParam(0, 29, QStringLiteral("0"), QString(), true, false), Results::Ok);
    bool busyDuringWait = false;
    bool cellSetDuringWait = false;
    // Seen from inside the wait: the progress display and the busy window.
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (Find<QWidget>("pProgress")->isVisible()) {
            busyDuringWait = Window->Busy();
            cellSetDuringWait = Item(12)->text(3) == QStringLiteral("30");
            Find<QPushButton>("bCancel")->click();
        }
    });
    probe.start(0);
    RightClick(12);
    NumberEditor()->setText(QStringLiteral("30"));
    QTest::keyClick(NumberEditor(), Qt::Key_Return);
    probe.stop();
    EXPECT_TRUE(busyDuringWait);
    EXPECT_TRUE(cellSetDuringWait);
    EXPECT_FALSE(Window->Busy());
    EXPECT_FALSE(Find<QWidget>("pProgress")->isVisible());
    EXPECT_EQ(Status().Colour(), StatusColour::Warning);
}

TEST_F(ParamsPageTest, ChoosingARateForCode42SwitchesThePort)
{
    OpenPort();
    RightClick(42);
    ASSERT_TRUE(OptionEditor()->isVisible());
    OptionEditor()->hidePopup();
    emit OptionEditor()->activated(7); // 57600
    EXPECT_EQ(Demo().Settings().BaudRate, 57600);
    EXPECT_EQ(Sim().ParamValue(0, 42), QByteArray("000007"));
    EXPECT_EQ(Item(42)->text(3), QStringLiteral("57600"));

    // A refused write leaves the rate as it is.
    Window->CurrentSession().Commands().EnterWritePassword(QStringLiteral("9999"));
    RightClick(42);
    OptionEditor()->hidePopup();
    emit OptionEditor()->activated(8);
    EXPECT_EQ(Demo().Settings().BaudRate, 57600);
}

TEST_F(ParamsPageTest, DoubleClickReadsOneRow)
{
    OpenPort();
    // A double click is a click followed by the double-click event.
    const auto doubleClick = [this](int code) {
        QTest::mouseClick(View().viewport(), Qt::LeftButton, Qt::NoModifier, CellPoint(code, 2));
        QTest::mouseDClick(View().viewport(), Qt::LeftButton, Qt::NoModifier, CellPoint(code, 2));
    };
    Sim().SetParamValue(0, 12, "000045");
    doubleClick(12);
    EXPECT_EQ(Item(12)->text(3), QStringLiteral("45"));
    // The password row is never read.
    Sim().ClearRequests();
    doubleClick(500);
    EXPECT_TRUE(Sim().Requests().empty());
}

TEST_F(ParamsPageTest, ReadAllFillsTheListAndGreysWhatIsMissing)
{
    OpenPort();
    Sim().ForgetParam(13);
    QTest::mouseClick(Find<QPushButton>("bbReadAll"), Qt::LeftButton);
    EXPECT_EQ(Item(22)->text(3), QStringLiteral("0,00"));
    EXPECT_EQ(Item(13)->text(3), LangString(19));
    // Every row the run read is shown as it ends, the last one too.
    for (int row = 0; row < View().topLevelItemCount(); ++row)
        EXPECT_EQ(View().topLevelItem(row)->text(3), List().Row(row).Value) << row;
    // Grey marks the row the controller lacks; a row with a value is drawn
    // in the list's text colour, not in the grey of the list held disabled
    // while the run went on.
    const QPalette palette = View().palette();
    ASSERT_NE(palette.color(QPalette::Active, QPalette::Text), palette.color(QPalette::Disabled, QPalette::Text));
    for (int column = 0; column < 4; ++column) {
        EXPECT_EQ(PaintedColour(13, column), QColor(128, 128, 128)) << column;
        EXPECT_EQ(PaintedColour(22, column), palette.color(QPalette::Active, QPalette::Text)) << column;
    }
    EXPECT_EQ(Status().Text(), LangString(31));
    EXPECT_FALSE(Window->Busy());
    EXPECT_FALSE(Find<QWidget>("pProgress")->isVisible());
    EXPECT_TRUE(Find<QPushButton>("bbReadAll")->hasFocus());
}

TEST_F(ParamsPageTest, ReadAllAndWriteAllStopOnCancelAndOnEsc)
{
    OpenPort();
    for (const bool escape : {false, true}) {
        for (const char* button : {"bbReadAll", "bbWriteAll"}) {
            SCOPED_TRACE(button);
            SCOPED_TRACE(escape ? "Esc" : "Cancel");
            List().SetValue(Row(12), QStringLiteral("30"));
            Sim().ClearRequests();
            Dialogs.AnswerMessage(MsgButton::Yes); // write all asks first
            // Cancel, or Esc anywhere in the window, is the one control that
            // works during the run.
            QTimer::singleShot(0, [this, escape] {
                EXPECT_EQ(InputTheWindowTakes(*Window), InputNames {});
                if (escape)
                    QTest::keyClick(Window.get(), Qt::Key_Escape);
                else
                    Find<QPushButton>("bCancel")->click();
            });
            QTest::mouseClick(Find<QPushButton>(button), Qt::LeftButton);
            EXPECT_EQ(Status().Text(), LangString(218));
            EXPECT_EQ(Status().Colour(), StatusColour::Warning);
            EXPECT_LT(Sim().Requests().size(), 4u);
            EXPECT_TRUE(Find<QWidget>("PageControl1")->isEnabled());
        }
    }
    EXPECT_EQ(InputTheWindowTakes(*Window), WindowInputs());
}

TEST_F(ParamsPageTest, WriteAllAsksNamingTheRowsAndWhereNoSendsNothing)
{
    OpenPort();
    // Nothing to write: said, not asked, nothing sent.
    QTest::mouseClick(Find<QPushButton>("bbWriteAll"), Qt::LeftButton);
    EXPECT_TRUE(Dialogs.Messages().isEmpty());
    EXPECT_EQ(Status().Text(), OwnMessage(854));
    EXPECT_TRUE(Sim().Requests().empty());

    List().SetValue(Row(12), QStringLiteral("30"));
    List().SetValue(Row(22), QStringLiteral("2,5"));
    Find<QSpinBox>("seSideNum")->setValue(3);
    Find<QSpinBox>("seRKAddr")->setValue(17);
    Dialogs.AnswerMessage(MsgButton::No);
    QTest::mouseClick(Find<QPushButton>("bbWriteAll"), Qt::LeftButton);
    ASSERT_EQ(Dialogs.Messages().size(), 1);
    EXPECT_EQ(Dialogs.Messages()[0].Text, FormatMessage(OwnMessage(853), 2, 3, 17));
    EXPECT_EQ(Dialogs.Messages()[0].Kind, MsgKind::Warning);
    EXPECT_EQ(Dialogs.Messages()[0].Default, MsgButton::No) << "Enter never writes";
    EXPECT_TRUE(Sim().Requests().empty());
    EXPECT_TRUE(Find<QWidget>("PageControl1")->isEnabled());
    EXPECT_FALSE(Window->Busy());
}

TEST_F(ParamsPageTest, WriteAllOnAClosedPortSaysSo)
{
    Find<QCheckBox>("cbLazyWrite")->setChecked(true);
    List().SetValue(Row(12), QStringLiteral("30"));
    Page->WriteAllParams();
    EXPECT_EQ(Status().Text(), ErrorText(Results::PortClosed));
    EXPECT_EQ(Status().Colour(), StatusColour::Warning);
    EXPECT_TRUE(Dialogs.Messages().isEmpty());
    Page->ReadAllParams();
    EXPECT_EQ(Status().Text(), ErrorText(Results::PortClosed));
}

TEST_F(ParamsPageTest, LazyEditsAreWrittenByWriteAll)
{
    // Edited with the port closed, written once it is open.
    Find<QCheckBox>("cbLazyWrite")->setChecked(true);
    View().setCurrentItem(Item(12));
    RightClick(12);
    ASSERT_TRUE(NumberEditor()->isVisible());
    NumberEditor()->setText(QStringLiteral("30"));
    QTest::keyClick(NumberEditor(), Qt::Key_Return);
    EXPECT_TRUE(List().Row(Row(12)).Changed);
    List().SetValue(Row(22), QStringLiteral("2,5"));  // as a template would leave it
    List().SetValue(Row(36), QStringLiteral("abc"));  // refused: listed, not sent

    OpenPort();
    Dialogs.AnswerMessage(MsgButton::Yes);
    QTest::mouseClick(Find<QPushButton>("bbWriteAll"), Qt::LeftButton);
    EXPECT_EQ(Sim().ParamValue(0, 12), QByteArray("000030"));
    EXPECT_EQ(Sim().ParamValue(1, 22), QByteArray("000250"));
    EXPECT_FALSE(List().Row(Row(12)).Changed);
    EXPECT_EQ(Item(22)->text(3), QStringLiteral("2,50"));
    EXPECT_EQ(Writes(), 2);
    // Asked first, counting the refused row too; then the failed rows in
    // one error box, a line each.
    ASSERT_EQ(Dialogs.Messages().size(), 2);
    EXPECT_EQ(Dialogs.Messages()[0].Text, FormatMessage(OwnMessage(853), 3, 1, 1));
    EXPECT_EQ(Dialogs.Messages()[1].Kind, MsgKind::Error);
    EXPECT_TRUE(Dialogs.Messages()[1].Text.contains(QStringLiteral("36 (Тайм-аут разрешения долива): ")
                                                    + LangString(23)));
    EXPECT_EQ(DialogLineBreaks(Dialogs.Messages()[1].Text).count(QLatin1Char('\n')), 3);
    EXPECT_EQ(Item(36)->foreground(3).color(), QColor(255, 0, 0));
    EXPECT_EQ(Status().Text(), OwnMessage(403));
    EXPECT_EQ(Status().Colour(), StatusColour::Error);
}

TEST_F(ParamsPageTest, CtrlStepsTheHoseAddressByTen)
{
    QSpinBox* box = Find<QSpinBox>("seRKAddr");
    box->setEnabled(true);
    box->setValue(1);
    QTest::keyClick(box, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(box->value(), 11);
    QTest::keyClick(box, Qt::Key_Up);
    EXPECT_EQ(box->value(), 12);
    // The arrow buttons too.
    QStyleOptionSpinBox option;
    option.initFrom(box);
    option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
    option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    const QPoint up = box->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, box).center();
    QTest::mouseClick(box, Qt::LeftButton, Qt::ControlModifier, up);
    EXPECT_EQ(box->value(), 22);
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, up);
    EXPECT_EQ(box->value(), 23);
}

TEST_F(ParamsPageTest, RefillingFromTheCatalogueEmptiesTheList)
{
    List().SetValue(Row(12), QStringLiteral("30"));
    List().SetChanged(Row(12), true);
    Page->FillParamList();
    EXPECT_TRUE(Item(12)->text(3).isEmpty());
    EXPECT_TRUE(Item(12)->icon(0).isNull());
}

TEST_F(ParamsPageTest, ALanguageSwitchRefillsTheListInThatLanguage)
{
    // A data folder with one language: the window starts with it.
    Window.reset();
    WriteCp1251(QDir(Data.path()).filePath(QStringLiteral("Test.lng")),
                QStringLiteral("[Common]\r\nName=Test\r\nCode=TT\r\n[Strings]\r\nS168=Value\r\n"
                               "[Params]\r\nP2201=Minimum dose\r\nP2204=, l\r\n"));
    Window = StartDemoWindow(Data.path());
    Page = &Window->Params();
    ASSERT_EQ(Window->Languages().Items().size(), 1);
    Window->Languages().SelectLanguage(0);
    EXPECT_EQ(View().headerItem()->text(3), QStringLiteral("Value"));
    EXPECT_EQ(Item(22)->text(2), QStringLiteral("Minimum dose, l"));
    // No help documents in this language: the plain text.
    View().setCurrentItem(Item(22));
    EXPECT_TRUE(Find<QTextEdit>("reDescr")->toPlainText().contains(QStringLiteral(" \"Minimum dose\"\n")))
        << qPrintable(Find<QTextEdit>("reDescr")->toPlainText());

    // A value shown stays through a switch.
    List().SetValue(Row(12), QStringLiteral("30"));
    Window->Languages().SelectLanguage(0);
    EXPECT_EQ(Item(12)->text(3), QStringLiteral("30"));
}

// The dialog for any parameter by number.
class RandomParamTest : public ParamsPageTest
{
protected:
    void SetUp() override
    {
        ParamsPageTest::SetUp();
        OpenPort();
        Dialog = &Window->RandomParamDialog();
        QTest::mouseClick(Find<QToolButton>("sbPar"), Qt::LeftButton);
        ASSERT_TRUE(Dialog->isVisible());
    }
    void TearDown() override
    {
        Dialog->reject();
        ParamsPageTest::TearDown();
    }

    template <typename T = QWidget>
    T* Control(const char* name) const
    {
        return Dialog->findChild<T*>(QLatin1String(name));
    }
    void Set(int address, int code)
    {
        Control<QSpinBox>("SpinEdit1")->setValue(address);
        Control<QSpinBox>("SpinEdit2")->setValue(code);
    }

    TfRParam* Dialog = nullptr;
};

TEST_F(RandomParamTest, ReadsTheRawValueAtTheAddressTyped)
{
    Sim().SetParamValue(5, 12, "000033");
    Set(5, 12);
    QTest::mouseClick(Control<QPushButton>("BitBtn1"), Qt::LeftButton);
    EXPECT_EQ(Control<QLineEdit>("Edit1")->text(), QStringLiteral("000033"));
    EXPECT_EQ(Dialog->StatusText(), LangString(160));
    EXPECT_EQ(Sim().Requests(), (std::vector<QByteArray> {Frame(5, 'A', "12", "0")}));

    // The whole range of addresses and codes is reachable.
    Sim().ClearRequests();
    Set(127, 999999);
    EXPECT_EQ(Control<QSpinBox>("SpinEdit1")->value(), 127);
    EXPECT_EQ(Control<QSpinBox>("SpinEdit2")->value(), 999999);
    QTest::mouseClick(Control<QPushButton>("BitBtn1"), Qt::LeftButton);
    EXPECT_EQ(Sim().Requests(), (std::vector<QByteArray> {Frame(127, 'A', "999999", "0")}));
    EXPECT_EQ(Dialog->StatusText(), ErrorText(Results::NoSuchParameter));
    EXPECT_EQ(Control<QLineEdit>("Edit1")->text(), QStringLiteral("000033"));
    // No negative code.
    Control<QSpinBox>("SpinEdit2")->setValue(-5);
    EXPECT_EQ(Control<QSpinBox>("SpinEdit2")->value(), 0);
}

TEST_F(RandomParamTest, ThePasswordIsNotReadAndAnEmptyValueNotWritten)
{
    Set(0, 500);
    QTest::mouseClick(Control<QPushButton>("BitBtn1"), Qt::LeftButton);
    EXPECT_EQ(Dialog->StatusText(), LangString(159));
    QTest::mouseClick(Control<QPushButton>("BitBtn2"), Qt::LeftButton);
    EXPECT_EQ(Dialog->StatusText(), LangString(161));
    EXPECT_TRUE(Sim().Requests().empty());
}

TEST_F(RandomParamTest, WritesTheTypedDigitsAsTheyAre)
{
    Set(5, 12);
    QLineEdit* value = Control<QLineEdit>("Edit2");
    QTest::keyClicks(value, QStringLiteral("4a,-5"));
    EXPECT_EQ(value->text(), QStringLiteral("45"));
    QTest::mouseClick(Control<QPushButton>("BitBtn2"), Qt::LeftButton);
    EXPECT_EQ(Sim().ParamValue(5, 12), QByteArray("000045"));
    EXPECT_EQ(Dialog->StatusText(), LangString(27));
    EXPECT_EQ(Sim().Requests(), (std::vector<QByteArray> {Frame(5, 'A', "500", "1234"), Frame(5, 'B', "12", "45")}));
}

// The controller's line rate written here is followed as every write of it
// is: at the controller's own address the port takes the new rate; code 42
// at another address, or a write the controller refuses, leaves the port.
TEST_F(RandomParamTest, ANewLineRateIsFollowedByThePort)
{
    const struct
    {
        const char* Case;
        int Address;
        const char* Password;
        int Rate;
        QString Status;
    } rows[] = {
        {"another address", 5, "1234", 9600, LangString(27)},
        {"refused", 0, "9999", 9600, QString()},
        {"the controller's own", 0, "1234", 57600, LangString(27)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Case);
        Window->CurrentSession().Commands().EnterWritePassword(QString::fromLatin1(row.Password));
        Set(row.Address, 42);
        Control<QLineEdit>("Edit2")->setText(QStringLiteral("7"));
        QTest::mouseClick(Control<QPushButton>("BitBtn2"), Qt::LeftButton);
        EXPECT_EQ(Demo().Settings().BaudRate, row.Rate);
        if (!row.Status.isEmpty()) {
            EXPECT_EQ(Dialog->StatusText(), row.Status);
        }
    }
    EXPECT_EQ(Sim().ParamValue(0, 42), QByteArray("000007"));
}

TEST_F(RandomParamTest, EnterInAFieldDoesItsActionAndTabSkipsTheValueRead)
{
    Sim().SetParamValue(5, 12, "000033");
    Set(5, 12);
    // The address and the code are typed to read; the new value to write.
    const struct
    {
        const char* Field;
        std::vector<QByteArray> Sent;
    } fields[] = {
        {"SpinEdit1", {Frame(5, 'A', "12", "0")}},
        {"SpinEdit2", {Frame(5, 'A', "12", "0")}},
        {"Edit2", {Frame(5, 'A', "500", "1234"), Frame(5, 'B', "12", "45")}},
    };
    Control<QLineEdit>("Edit2")->setText(QStringLiteral("45"));
    for (const auto& f : fields) {
        SCOPED_TRACE(f.Field);
        Sim().ClearRequests();
        QWidget* field = Control(f.Field);
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(Sim().Requests(), f.Sent);
        EXPECT_TRUE(Dialog->isVisible());
    }
    EXPECT_EQ(Control<QLineEdit>("Edit1")->text(), QStringLiteral("000033"));
    EXPECT_EQ(Dialog->StatusText(), LangString(27));

    // Tab goes from the code to the read button, past the value read.
    Control("SpinEdit2")->setFocus();
    QTest::keyClick(Control("SpinEdit2"), Qt::Key_Tab);
    EXPECT_EQ(Dialog->focusWidget(), Control("BitBtn1"));
}

TEST_F(RandomParamTest, StatusMessagesClearThemselves)
{
    Set(0, 500);
    QTest::mouseClick(Control<QPushButton>("BitBtn1"), Qt::LeftButton);
    QTimer* timer = Control<QTimer>("Timer1") ? Control<QTimer>("Timer1") : Dialog->findChild<QTimer*>();
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 2000);
    EXPECT_TRUE(timer->isActive());
    QTest::qWait(1000);
    // A second message within the interval starts it again.
    QTest::mouseClick(Control<QPushButton>("BitBtn2"), Qt::LeftButton);
    EXPECT_GT(timer->remainingTime(), 1500);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Dialog->StatusText().isEmpty(); }, 3000));
    EXPECT_FALSE(timer->isActive());
}

NM40_UI_TEST_MAIN()
