/*
 * These tests check the message-box and input-dialog helpers along two routes. While a
 * ScriptedDialogService is alive, each request is recorded as a MessageRequest or InputRequest and
 * answered from queued answers. Without one, a real modal widget opens, and WhenModalOpens drives
 * it from a polling timer. The fixture makes a main window the dialog owner, so box titles come
 * from its caption. SwitchToEnglishButtons reloads the button strings, which checks that captions
 * are read at every opening.
 */
#include "base/ini_file.h"
#include "base/lang_table.h"
#include "params/param_catalogue.h"
#include "ui/common/message_dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "support/built_in_texts.h"

#include <gtest/gtest.h>

#include <functional>

namespace {
class DialogsTest : public BuiltInTextsTest
{
protected:
    void SetUp() override
    {
        BuiltInTextsTest::SetUp();
        window.setObjectName(QStringLiteral("Form1"));
        window.setWindowTitle(QStringLiteral("Настройка \"Viviri M-40\""));
        // Boxes take their title from this window's caption; TearDown clears the owner before the
        // member window is destroyed.
        SetDialogOwner(&window);
    }
    void TearDown() override
    {
        SetDialogOwner(nullptr);
        BuiltInTextsTest::TearDown();
    }

    // Loads an in-memory language section holding only the Yes, No and Cancel strings; the tests
    // then expect OK to stay "OK" while the others turn English.
    static void SwitchToEnglishButtons()
    {
        IniFile ini;
        ini.LoadFromBytes("[Strings]\nS091=Yes\nS092=No\nS093=Cancel\n");
        LoadLanguage(ini);
    }

    QMainWindow window;
};

// Runs action on the modal window once it is open.
void WhenModalOpens(std::function<void(QWidget&)> action)
{
    // A modal call blocks the test in its own event loop, so the action has to run from a timer
    // firing inside that loop. The timer polls every 10 ms until a modal widget exists. It stops
    // before running the action so that the action runs once, and deleteLater frees it because it
    // has no parent.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            action(*modal);
        }
    });
    timer->start();
}

void PressKey(QWidget& target, Qt::Key key, const QString& text = {})
{
    // sendEvent delivers synchronously to target itself, with no routing to the focus widget, so
    // callers must pass the widget that should handle the key.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(&target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(&target, &release);
}
} // namespace

// The title is changed between the first and second box, so the recorded titles show that the
// caption is read at each call; every box has a single Ok button captioned "OK".
TEST_F(DialogsTest, BoxesCarryTheMainWindowCaptionAndFixedButtons)
{
    ScriptedDialogService script;
    ShowWarning(QStringLiteral("w"));
    window.setWindowTitle(QStringLiteral("Другой"));
    ShowInfo(QStringLiteral("i"));
    ShowError(QStringLiteral("e"));
    ASSERT_EQ(script.Messages().size(), 3);
    const MsgKind kinds[] = {MsgKind::Warning, MsgKind::Information, MsgKind::Error};
    for (int i = 0; i < 3; ++i) {
        const MessageRequest& m = script.Messages()[i];
        EXPECT_EQ(m.Kind, kinds[i]);
        EXPECT_EQ(m.Buttons, MsgButtons(MsgButton::Ok));
        EXPECT_EQ(m.Captions, QStringList{QStringLiteral("OK")});
    }
    EXPECT_EQ(script.Messages()[0].Title, QStringLiteral("Настройка \"Viviri M-40\""));
    EXPECT_EQ(script.Messages()[1].Title, QStringLiteral("Другой"));
}

// Each queued answer is used by one request: Yes gives true, no queued answer gives false, No
// gives No, and no answer to the three-button question gives Cancel. The first captions are
// Russian, and after the switch they are English.
TEST_F(DialogsTest, QuestionsTakeTheirCaptionsAtEachOpening)
{
    ScriptedDialogService script;
    script.AnswerMessage(MsgButton::Yes);
    EXPECT_TRUE(AskYesNo(QStringLiteral("q"), MsgKind::Warning));
    SwitchToEnglishButtons();
    EXPECT_FALSE(AskYesNo(QStringLiteral("q"))); // closed without a click
    script.AnswerMessage(MsgButton::No);
    EXPECT_EQ(AskYesNoCancel(QStringLiteral("q")), MsgButton::No);
    EXPECT_EQ(AskYesNoCancel(QStringLiteral("q")), MsgButton::Cancel);

    ASSERT_EQ(script.Messages().size(), 4);
    EXPECT_EQ(script.Messages()[0].Kind, MsgKind::Warning);
    EXPECT_EQ(script.Messages()[0].Captions, (QStringList{QStringLiteral("Да"), QStringLiteral("Нет")}));
    EXPECT_EQ(script.Messages()[1].Captions, (QStringList{QStringLiteral("Yes"), QStringLiteral("No")}));
    // AskYesNoCancel asks as a confirmation with three buttons.
    EXPECT_EQ(script.Messages()[2].Kind, MsgKind::Confirmation);
    EXPECT_EQ(script.Messages()[2].Buttons, MsgButton::Yes | MsgButton::No | MsgButton::Cancel);
    EXPECT_EQ(script.Messages()[2].Captions,
              (QStringList{QStringLiteral("Yes"), QStringLiteral("No"), QStringLiteral("Cancel")}));
}

// Without a queued answer, InputDialog returns false and leaves text untouched. An empty answer is
// accepted and clears it, and a 300-character answer is cut to the request's MaxLength of 255.
TEST_F(DialogsTest, InputDialogChangesTheTextOnlyOnOk)
{
    ScriptedDialogService script;
    QString text = QStringLiteral("старое");
    EXPECT_FALSE(InputDialog(QStringLiteral("Ввод пароля"), QStringLiteral("Введите"), text, true));
    EXPECT_EQ(text, QStringLiteral("старое"));

    script.AnswerInput(QString());
    EXPECT_TRUE(InputDialog(QStringLiteral("c"), QStringLiteral("p"), text));
    EXPECT_TRUE(text.isEmpty());

    SwitchToEnglishButtons();
    script.AnswerInput(QString(300, QLatin1Char('x')));
    EXPECT_TRUE(InputDialog(QStringLiteral("c"), QStringLiteral("p"), text));
    EXPECT_EQ(text.size(), 255);

    ASSERT_EQ(script.Inputs().size(), 3);
    const InputRequest& first = script.Inputs()[0];
    EXPECT_EQ(first.Title, QStringLiteral("Ввод пароля"));
    // The request carries the text as it was before the dialog, with masking taken from the fourth
    // argument.
    EXPECT_EQ(first.Text, QStringLiteral("старое"));
    EXPECT_TRUE(first.Masked);
    EXPECT_EQ(first.MaxLength, 255);
    EXPECT_EQ(first.OkCaption, QStringLiteral("OK"));
    EXPECT_EQ(first.CancelCaption, QStringLiteral("Отмена"));
    EXPECT_FALSE(script.Inputs()[1].Masked);
    EXPECT_EQ(script.Inputs()[2].CancelCaption, QStringLiteral("Cancel"));
}

TEST_F(DialogsTest, ScriptedServiceRestoresThePreviousOne)
{
    // Each scripted service on destruction brings back the one that was active when it was made,
    // so nesting unwinds in order.
    DialogService* before = &Dialogs();
    {
        ScriptedDialogService outer;
        {
            ScriptedDialogService inner;
            EXPECT_EQ(&Dialogs(), &inner);
        }
        EXPECT_EQ(&Dialogs(), &outer);
    }
    EXPECT_EQ(&Dialogs(), before);
}

TEST_F(DialogsTest, WidgetInputDialogLimitsTypingAndMasks)
{
    SwitchToEnglishButtons();
    QString seenCancel;
    bool masked = false;
    int length = -1;
    // The real dialog's children are found by object name. selectAll makes the first keystroke
    // replace the prefilled text, so 300 key presses leave exactly 255 letters.
    WhenModalOpens([&](QWidget& dialog) {
        auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("Edit"));
        seenCancel = dialog.findChild<QPushButton*>(QStringLiteral("Cancel"))->text();
        masked = edit->echoMode() == QLineEdit::Password;
        edit->selectAll();
        for (int i = 0; i < 300; ++i)
            PressKey(*edit, Qt::Key_A, QStringLiteral("a"));
        length = int(edit->text().size());
        dialog.findChild<QPushButton*>(QStringLiteral("OK"))->click();
    });
    QString text = QStringLiteral("prefilled");
    EXPECT_TRUE(InputDialog(QStringLiteral("Password"), QStringLiteral("Enter"), text, true));
    EXPECT_EQ(seenCancel, QStringLiteral("Cancel"));
    EXPECT_TRUE(masked);
    EXPECT_EQ(length, 255);
    EXPECT_EQ(text, QString(255, QLatin1Char('a')));

    // Escape closes the real dialog without OK, so the false result keeps the text.
    WhenModalOpens([](QWidget& dialog) { PressKey(dialog, Qt::Key_Escape); });
    QString kept = QStringLiteral("kept");
    EXPECT_FALSE(InputDialog(QStringLiteral("c"), QStringLiteral("p"), kept));
    EXPECT_EQ(kept, QStringLiteral("kept"));
}

TEST_F(DialogsTest, WidgetQuestionClosedWithoutYesIsNo)
{
    QString title;
    QStringList captions;
    // In the real question box, Escape or a plain close both count as No, and only clicking the
    // button captioned "Да" gives true.
    WhenModalOpens([&](QWidget& box) {
        title = box.windowTitle();
        for (QAbstractButton* button : box.findChildren<QAbstractButton*>())
            captions.append(button->text());
        PressKey(box, Qt::Key_Escape);
    });
    EXPECT_FALSE(AskYesNo(QStringLiteral("Перечитать конфигурацию?")));
    EXPECT_EQ(title, QStringLiteral("Настройка \"Viviri M-40\""));
    EXPECT_TRUE(captions.contains(QStringLiteral("Да")));
    EXPECT_TRUE(captions.contains(QStringLiteral("Нет")));

    WhenModalOpens([](QWidget& box) { box.close(); });
    EXPECT_FALSE(AskYesNo(QStringLiteral("q")));

    WhenModalOpens([](QWidget& box) {
        for (QAbstractButton* button : box.findChildren<QAbstractButton*>())
            if (button->text() == QStringLiteral("Да"))
                button->click();
    });
    EXPECT_TRUE(AskYesNo(QStringLiteral("q")));

    // For the three-button question, Escape answers Cancel.
    WhenModalOpens([](QWidget& box) { PressKey(box, Qt::Key_Escape); });
    EXPECT_EQ(AskYesNoCancel(QStringLiteral("q")), MsgButton::Cancel);
}

// Enter on a box on screen presses the button the request names its
// default: a question before a write answers No to it, the one after a
// restore that only reads again answers Yes.
TEST_F(DialogsTest, EnterOnAWidgetBoxPressesItsDefault)
{
    // Each row opens a real box and presses Enter. The answer must be the default that the request
    // named: No for a warning question, Yes when named, Cancel for AskYesNoCancel, and No for
    // MessageDialog's explicit default.
    const struct
    {
        const char* What;
        std::function<MsgButton()> Ask;
        MsgButton Expected;
    } rows[] = {
        {"a question before a write", [] { return AskYesNo(QStringLiteral("q"), MsgKind::Warning) ? MsgButton::Yes : MsgButton::No; },
         MsgButton::No},
        {"a question named Yes by default",
         [] { return AskYesNo(QStringLiteral("q"), MsgKind::Information, MsgButton::Yes) ? MsgButton::Yes : MsgButton::No; },
         MsgButton::Yes},
        {"yes, no or cancel", [] { return AskYesNoCancel(QStringLiteral("q")); }, MsgButton::Cancel},
        {"a box of its own with No",
         [] {
             return MessageDialog(QStringLiteral("q"), MsgKind::Confirmation, MsgButton::Yes | MsgButton::No | MsgButton::Cancel,
                                  {}, MsgButton::No);
         },
         MsgButton::No},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.What);
        WhenModalOpens([](QWidget& box) {
            // PressKey does not route to the focus widget, so Enter goes to the focused button
            // when there is one.
            QWidget* target = box.focusWidget() ? box.focusWidget() : &box;
            PressKey(*target, Qt::Key_Return);
        });
        EXPECT_EQ(row.Ask(), row.Expected);
    }
    // The scripted service keeps what the request named.
    ScriptedDialogService script;
    AskYesNo(QStringLiteral("q"));
    AskYesNo(QStringLiteral("q"), MsgKind::Information, MsgButton::Yes);
    AskYesNoCancel(QStringLiteral("q"));
    ASSERT_EQ(script.Messages().size(), 3);
    // A plain AskYesNo records No as its default.
    EXPECT_EQ(script.Messages()[0].Default, MsgButton::No);
    EXPECT_EQ(script.Messages()[1].Default, MsgButton::Yes);
    EXPECT_EQ(script.Messages()[2].Default, MsgButton::Cancel);
}

// Lists of failed rows and duplicate addresses break their lines with CR,
// which a box on screen shows as one run-on line.
TEST_F(DialogsTest, WidgetBoxesBreakLinesAtCr)
{
    // Each lone CR becomes LF, a CR LF pair becomes one LF, and a lone LF is kept. For example,
    // "a\n\rb" holds an LF followed by a separate CR, which gives two line breaks.
    const struct
    {
        QString In;
        QString Out;
    } rows[] = {
        {"a\r\rb\rc\r", "a\n\nb\nc\n"},
        {"a\r\nb", "a\nb"},
        {"a\nb", "a\nb"},
        {"a\n\rb", "a\n\nb"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(DialogLineBreaks(row.In), row.Out) << qPrintable(row.In);

    QString shown;
    WhenModalOpens([&](QWidget& box) {
        // The modal widget that ShowError opens is a QMessageBox, so its text can be read before
        // Escape closes it.
        shown = static_cast<QMessageBox&>(box).text();
        PressKey(box, Qt::Key_Escape);
    });
    ShowError(QStringLiteral("Не записаны следующие параметры:\r\r12 (x): y\r"));
    EXPECT_EQ(shown, QStringLiteral("Не записаны следующие параметры:\n\n12 (x): y\n"));
}

int main(int argc, char** argv)
{
    // The QApplication must exist before any test creates widgets.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
