// Work is never lost without a word: closing the window during a write asks
// whether to stop it, shows what was written, then asks about the edits the
// stop left unwritten before the window goes; closing during an image job
// (no window blocks the close box) stops it;
// closing with edits not yet written asks whether to write them; a language
// switch keeps the values and the pending edits, only their texts change.
#include "support/ui_test_env.h"

#include "app/main_window.h"
#include "app/progress_window.h"
#include "base/lang_table.h"
#include "base/message_format.h"
#include "base/own_messages.h"
#include "params/param_catalogue.h"
#include "params/param_values.h"
#include "session/session.h"
#include "sim/demo_port.h"
#include "ui/common/message_dialogs.h"
#include "ui/config/config_page.h"
#include "ui/image/image_menu.h"
#include "ui/image/text_list_dialog.h"
#include "ui/params/params_page.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <utility>

namespace {
// Boxes answered by script; a hook runs when the write password is asked
// for, which a write does at its first step. Each box lets pending events
// run, as a box on screen does while it waits, and notes whether the main
// window was still there under it.
class PromptHookDialogs : public ScriptedDialogService
{
public:
    std::function<void()> OnPasswordPrompt;
    QWidget* Window = nullptr;
    QList<bool> WindowShownUnder;

    MsgButton ShowMessage(const MessageRequest& request) override
    {
        QCoreApplication::processEvents();
        WindowShownUnder << (Window && Window->isVisible());
        return ScriptedDialogService::ShowMessage(request);
    }

    std::optional<QString> ShowInput(const InputRequest& request) override
    {
        if (auto hook = std::exchange(OnPasswordPrompt, {}))
            hook();
        return ScriptedDialogService::ShowInput(request);
    }
};

// Time for the readiness waits that strides a second at each pause: a wait
// for a controller that stays busy ends after a few dozen polls.
class StridingClock : public WaitClock
{
public:
    qint64 NowMs() override { return m_now; }
    void SleepMs(int) override { m_now += 1000; }

private:
    qint64 m_now = 0;
};

class UnwrittenWorkTest : public DemoWindowFixture<PromptHookDialogs>
{
protected:
    void SetUp() override
    {
        DemoWindowFixture::SetUp();
        Dialogs.Window = Window.get();
        Window->CurrentSession().SetClock(Clock);
    }

    ParamListModel& List() const { return Window->Params().List(); }
    int Row(int code) const { return List().FindRowByCode(code); }
    ConfigGridModel& Grid() const { return Window->Configuration().Model(); }

    // A lazy edit of a row, as the editor leaves it: marked, nothing sent.
    void EditLazily(int code, const QString& text)
    {
        const RowValue value = List().CheckValue(Row(code), text);
        ASSERT_TRUE(value.Accepted()) << qPrintable(text);
        List().TakeEdit(Row(code), value, true);
    }
    void ReadConfiguration()
    {
        QTest::mouseClick(Find<QPushButton>("bbReadConfig"), Qt::LeftButton);
        ASSERT_TRUE(Window->Configuration().GridEnabled());
    }
    // The next write asks for the password (answered with the right one)
    // and, while it asks, the engineer closes the window.
    void CloseAtTheFirstWrite(bool& closed)
    {
        Window->CurrentSession().Commands().EnterWritePassword(QString());
        Dialogs.OnPasswordPrompt = [this, &closed] { closed = Window->close(); };
        Dialogs.AnswerInput(QStringLiteral("1234"));
    }
    QStringList Texts() const
    {
        QStringList texts;
        for (const MessageRequest& m : Dialogs.Messages())
            texts << m.Text;
        return texts;
    }
    QByteArray Value(int code) const { return Sim().ParamValue(0, code); }
    int HoseAddress(int hose) const
    {
        return Sim().WithState([hose](SimState& s) { return s.Sides.Hoses[hose].Address; });
    }

    StridingClock Clock;
};

// The two writes that hold a page's edits: a failed or stopped write of
// either leaves the edits after the current step unwritten.
enum class WriteKind { AllParams, Configuration };

struct StopCase
{
    WriteKind Write;
    MsgButton Answer;
};

class StopWriteTest : public UnwrittenWorkTest, public ::testing::WithParamInterface<StopCase>
{
};

TEST_P(StopWriteTest, ClosingDuringAWriteAsksAndShowsWhatWasWritten)
{
    const StopCase c = GetParam();
    OpenPort();
    const QByteArray before31 = Value(31);
    const int hoseBefore = HoseAddress(0);
    bool closed = true;
    if (c.Write == WriteKind::AllParams) {
        // Written in list order: code 12 first, then 31.
        EditLazily(12, QStringLiteral("30"));
        EditLazily(31, QStringLiteral("2"));
        ASSERT_NE(Value(31), QByteArray("000002"));
        CloseAtTheFirstWrite(closed);
        Dialogs.AnswerMessage(c.Answer);
        Dialogs.AnswerMessage(MsgButton::Ok);
        Dialogs.AnswerMessage(MsgButton::No); // the edits left: discarded
        Window->Params().WriteAllParams();
    } else {
        ReadConfiguration();
        ASSERT_TRUE(Grid().FinishEdit(2, 1, QStringLiteral("99")));
        CloseAtTheFirstWrite(closed);
        Dialogs.AnswerMessage(c.Answer);
        Dialogs.AnswerMessage(MsgButton::Ok);
        Dialogs.AnswerMessage(MsgButton::No); // the edits left: discarded
        QTest::mouseClick(Find<QPushButton>("bbWriteConfig"), Qt::LeftButton);
    }
    EXPECT_FALSE(closed) << "a close during a write never closes at once";
    const QStringList texts = Texts();
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_EQ(texts[0], OwnMessage(830));
    EXPECT_EQ(Dialogs.Messages()[0].Buttons, MsgButton::Yes | MsgButton::No);
    EXPECT_EQ(Dialogs.Messages()[0].Default, MsgButton::No) << "Enter goes on writing";

    if (c.Answer == MsgButton::No) {
        // The write went on to its end and the window stays.
        if (c.Write == WriteKind::AllParams) {
            EXPECT_EQ(Value(31), QByteArray("000002"));
            EXPECT_EQ(Window->Params().UnwrittenChanges(), 0);
        } else {
            EXPECT_EQ(HoseAddress(0), 99);
        }
        QTest::qWait(20);
        EXPECT_TRUE(Window->isVisible());
        EXPECT_FALSE(texts.contains(FormatMessage(OwnMessage(832), 1)));
        return;
    }
    // Stopped after the step under way: that value was written, nothing
    // after it, and the box says so before the window goes.
    const QString stopped = LangString(218) + QStringLiteral("\r\r") + FormatMessage(OwnMessage(832), 1);
    ASSERT_GE(texts.size(), 2) << qPrintable(texts.join(QLatin1Char('|')));
    EXPECT_EQ(texts[1], stopped);
    EXPECT_TRUE(Dialogs.WindowShownUnder.value(1)) << "the window waits until the outcome was seen";
    if (c.Write == WriteKind::AllParams) {
        EXPECT_EQ(Dialogs.Messages()[1].Kind, MsgKind::Warning);
        EXPECT_EQ(Value(12), QByteArray("000030"));
        EXPECT_EQ(Value(31), before31);
        EXPECT_TRUE(List().Row(Row(31)).Changed);
    } else {
        EXPECT_EQ(Dialogs.Messages()[1].Kind, MsgKind::Error);
        EXPECT_EQ(HoseAddress(0), hoseBefore);
    }
    // Then the edits the stop left unwritten are asked about as at a plain
    // close (discarded here), and the window goes.
    QTRY_VERIFY_WITH_TIMEOUT(!Window->isVisible(), 3000);
    ASSERT_EQ(Dialogs.Messages().size(), 3) << qPrintable(Texts().join(QLatin1Char('|')));
    const MessageRequest& left = Dialogs.Messages()[2];
    EXPECT_EQ(left.Text, c.Write == WriteKind::AllParams ? FormatMessage(OwnMessage(831), 1, 1, 0)
                                                         : FormatMessage(OwnMessage(831), 1, 0, 1));
    EXPECT_EQ(left.Buttons, MsgButton::Yes | MsgButton::No | MsgButton::Cancel);
}

// Cancel on the question about the edits left after a stopped write keeps
// the window and the edits.
TEST_F(UnwrittenWorkTest, CancelAfterAStoppedWriteKeepsTheWindowAndTheEdits)
{
    OpenPort();
    EditLazily(12, QStringLiteral("30"));
    EditLazily(31, QStringLiteral("2"));
    bool closed = true;
    CloseAtTheFirstWrite(closed);
    Dialogs.AnswerMessage(MsgButton::Yes);
    Dialogs.AnswerMessage(MsgButton::Ok);
    Dialogs.AnswerMessage(MsgButton::Cancel);
    Window->Params().WriteAllParams();
    QTRY_COMPARE_WITH_TIMEOUT(Dialogs.Messages().size(), 3, 3000);
    QTest::qWait(20);
    EXPECT_TRUE(Window->isVisible());
    EXPECT_TRUE(List().Row(Row(31)).Changed);
    EXPECT_FALSE(Window->StopAndCloseAsked());
}

// An image create is a read: closing the window (no modal window stands in
// the way of its close box) stops it after its current step with no
// question; the box says no file was written, none is, and the window goes.
TEST_F(UnwrittenWorkTest, ClosingDuringAnImageCreateStopsItAndLeavesNoFile)
{
    OpenPort();
    const QString file = QDir(Data.path()).filePath(QStringLiteral("dev.conf"));
    const std::size_t before = Sim().RequestCount();
    bool closed = true;
    bool blocked = true;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (closed && Window->ProgressWindow().isVisible() && Sim().RequestCount() > before + 5) {
            // What the window system asks before it hands the window a close.
            blocked = QGuiApplication::modalWindow() != nullptr;
            closed = Window->close();
        }
    });
    watch.start();
    EXPECT_FALSE(Window->Images().CreateImageFile(file));
    EXPECT_FALSE(closed);
    EXPECT_FALSE(blocked) << "the main window's close box reaches it";
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(Texts(), QStringList {OwnMessage(858)});
    QTRY_VERIFY_WITH_TIMEOUT(!Window->isVisible(), 3000);
}

INSTANTIATE_TEST_SUITE_P(Writes, StopWriteTest,
                         ::testing::Values(StopCase {WriteKind::AllParams, MsgButton::Yes},
                                           StopCase {WriteKind::AllParams, MsgButton::No},
                                           StopCase {WriteKind::Configuration, MsgButton::Yes},
                                           StopCase {WriteKind::Configuration, MsgButton::No}));

TEST_F(UnwrittenWorkTest, ClosingDuringAReadStopsItWithoutAsking)
{
    OpenPort();
    bool closed = true;
    QTimer::singleShot(0, this->Window.get(), [&] { closed = Window->close(); });
    QTest::mouseClick(Find<QPushButton>("bbReadAll"), Qt::LeftButton);
    EXPECT_FALSE(closed);
    QTRY_VERIFY_WITH_TIMEOUT(!Window->isVisible(), 3000);
    EXPECT_FALSE(Texts().contains(OwnMessage(830)));
}

// Closing with edits not yet written: one question counting them, with
// write / discard / cancel.
struct CloseCase
{
    const char* What;
    bool Edits;
    MsgButton Answer;
    bool SilentController;
    // The controller reports busy after the writes, so they end without
    // its readiness confirmed: still all written.
    bool BusyAfterWrites;
    bool Closes;
    bool Written;
};

class UnwrittenCloseTest : public UnwrittenWorkTest, public ::testing::WithParamInterface<CloseCase>
{
};

TEST_P(UnwrittenCloseTest, ClosingWithUnwrittenEditsAsks)
{
    const CloseCase c = GetParam();
    OpenPort();
    ReadConfiguration();
    const int hoseBefore = HoseAddress(0);
    if (c.Edits) {
        Find<QCheckBox>("cbLazyWrite")->setChecked(true);
        EditLazily(12, QStringLiteral("30"));
        ASSERT_TRUE(Grid().FinishEdit(2, 1, QStringLiteral("99")));
    }
    if (c.BusyAfterWrites) {
        Sim().WithState([](SimState& state) { state.Sides.Switches.ApplyBusyMs = 600000; });
        ASSERT_EQ(Window->CurrentSession().Commands().WriteParam(0, 29, QStringLiteral("0"), QString(), true, false), Results::Ok);
    }
    if (c.SilentController) {
        SimFaults faults;
        faults.Silent = true;
        Sim().SetFaults(faults);
    }
    Sim().ClearRequests();
    Dialogs.AnswerMessage(c.Answer);
    EXPECT_EQ(Window->close(), c.Closes);
    QTest::qWait(20);
    EXPECT_EQ(Window->isVisible(), !c.Closes);

    if (!c.Edits) {
        EXPECT_TRUE(Dialogs.Messages().isEmpty());
        return;
    }
    ASSERT_FALSE(Dialogs.Messages().isEmpty());
    const MessageRequest& asked = Dialogs.Messages()[0];
    EXPECT_EQ(asked.Text, FormatMessage(OwnMessage(831), 2, 1, 1));
    EXPECT_EQ(asked.Buttons, MsgButton::Yes | MsgButton::No | MsgButton::Cancel);
    EXPECT_EQ(asked.Captions, (QStringList {OwnMessage(833), OwnMessage(834), LangString(93)}));
    EXPECT_EQ(asked.Default, MsgButton::Cancel) << "Enter neither writes nor discards";

    if (c.Written) {
        EXPECT_EQ(Value(12), QByteArray("000030"));
        EXPECT_EQ(HoseAddress(0), 99);
        return;
    }
    if (!c.SilentController) {
        EXPECT_EQ(Sim().RequestCount(), 0u) << "nothing is sent";
    }
    EXPECT_EQ(HoseAddress(0), hoseBefore);
    // What was not written is still there to write.
    if (!c.Closes) {
        EXPECT_TRUE(List().Row(Row(12)).Changed);
        EXPECT_EQ(Grid().UnwrittenChanges(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, UnwrittenCloseTest,
    ::testing::Values(CloseCase {"nothing to lose", false, MsgButton::None, false, false, true, false},
                      CloseCase {"cancel", true, MsgButton::Cancel, false, false, false, false},
                      CloseCase {"discard", true, MsgButton::No, false, false, true, false},
                      CloseCase {"write", true, MsgButton::Yes, false, false, true, true},
                      CloseCase {"write with readiness unconfirmed", true, MsgButton::Yes, false, true, true, true},
                      CloseCase {"write fails", true, MsgButton::Yes, true, false, false, false}),
    [](const ::testing::TestParamInfo<CloseCase>& info) {
        QString name = QString::fromLatin1(info.param.What);
        name.replace(QLatin1Char(' '), QLatin1Char('_'));
        return name.toStdString();
    });

// A restore stopped to close the window lists what it wrote and what not,
// with no question after it (the controller is not read again), and the
// window closes once the list was seen.
TEST_F(UnwrittenWorkTest, ClosingDuringARestoreListsWhatWasWrittenThenCloses)
{
    OpenPort();
    const QString file = QDir(Data.path()).filePath(QStringLiteral("dev.conf"));
    Window->Images().CreateImageFile(file);
    ASSERT_TRUE(QFile::exists(file));
    const qsizetype boxes = Dialogs.Messages().size();
    const std::size_t before = Sim().RequestCount();

    bool closed = true;
    bool blocked = true;
    bool windowUnderList = false;
    QStringList listed;
    QString question = QStringLiteral("none");
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (closed && Window->ProgressWindow().isVisible() && Sim().RequestCount() > before + 5) {
            Dialogs.AnswerMessage(MsgButton::Yes);
            blocked = QGuiApplication::modalWindow() != nullptr;
            closed = Window->close();
        }
        if (auto* list = qobject_cast<TfTextList*>(QApplication::activeModalWidget())) {
            listed = list->findChild<QPlainTextEdit*>(QStringLiteral("mLines"))->toPlainText().split(QLatin1Char('\n'));
            const auto* asked = list->findChild<QLabel*>(QStringLiteral("lQuestion"));
            question = asked ? asked->text() : QString();
            windowUnderList = Window->isVisible();
            QTest::mouseClick(list->findChild<QPushButton*>(QStringLiteral("bbClose")), Qt::LeftButton);
        }
    });
    watch.start();
    Window->Images().RestoreImageFile(file);
    EXPECT_FALSE(closed);
    EXPECT_FALSE(blocked) << "the main window's close box reaches it";
    ASSERT_EQ(Dialogs.Messages().size(), boxes + 1) << "the stop question, no other box";
    EXPECT_EQ(Dialogs.Messages().last().Text, OwnMessage(830));
    EXPECT_TRUE(question.isEmpty()) << qPrintable(question);
    EXPECT_TRUE(listed.contains(LangString(218))) << qPrintable(listed.join(QLatin1Char('|')));
    EXPECT_TRUE(windowUnderList);
    QTRY_VERIFY_WITH_TIMEOUT(!Window->isVisible(), 3000);
}

// An address typed into the cell editor and not yet confirmed is an edit
// like any other when the window closes.
TEST_F(UnwrittenWorkTest, AnAddressStillInTheCellEditorCounts)
{
    OpenPort();
    ReadConfiguration();
    ConfigGrid& grid = Window->Configuration().Grid();
    const QRect cell = grid.CellRect(2, 1);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(cell.right() - 4, cell.top() + 3));
    ASSERT_TRUE(Window->Configuration().EditorOpen());
    auto* editor = Find<QLineEdit>("CellEdit");
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("77"));
    Dialogs.AnswerMessage(MsgButton::Cancel);
    EXPECT_FALSE(Window->close());
    ASSERT_EQ(Dialogs.Messages().size(), 1);
    EXPECT_EQ(Dialogs.Messages()[0].Text, FormatMessage(OwnMessage(831), 1, 0, 1));
    EXPECT_EQ(Grid().Config().Sides[0].Hoses[0].Addr, 77);
}

// A language switch keeps every value read and every edit not yet written:
// option texts and the markers are said in the new language, numbers stay,
// and the marks stay.
TEST_F(UnwrittenWorkTest, ALanguageSwitchKeepsTheValuesAndThePendingEdits)
{
    Window.reset();
    for (const char* name : {"Russian.lng", "English.lng"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(NM40_LANG_DIR "/") + QLatin1String(name),
                                QDir(Data.path()).filePath(QLatin1String(name))));
    Window = StartDemoWindow(Data.path());
    Dialogs.Window = Window.get();
    Window->show();
    Window->CurrentSession().SetClock(Clock);
    const int english = Window->Languages().FindLanguageItem(QStringLiteral("English.lng"));
    const int russian = Window->Languages().FindLanguageItem(QStringLiteral("Russian.lng"));
    ASSERT_GE(english, 0);
    ASSERT_GE(russian, 0);
    ASSERT_EQ(Window->Languages().LanguageFile(), QStringLiteral("Russian.lng"));
    OpenPort();
    Sim().ForgetParam(13); // read as "not supported"
    QTest::mouseClick(Find<QPushButton>("bbReadAll"), Qt::LeftButton);
    Find<QCheckBox>("cbLazyWrite")->setChecked(true);
    EditLazily(12, QStringLiteral("30"));
    // The second option of code 5, chosen and not yet written.
    const QString secondOption = SplitOptions(ParDefs().at(FindParam(5)).Options).at(1);
    EditLazily(5, secondOption);
    Window->Params().View().setCurrentItem(Window->Params().View().topLevelItem(Row(5)));

    const auto column = [this] {
        QStringList values;
        for (int row = 0; row < List().RowCount(); ++row)
            values << List().Row(row).Value;
        return values;
    };
    const QStringList russianValues = column();
    ASSERT_EQ(List().Row(Row(13)).Value, LangString(19));

    ASSERT_TRUE(Window->Languages().SelectLanguage(english));
    EXPECT_EQ(List().Row(Row(12)).Value, QStringLiteral("30"));
    EXPECT_TRUE(List().Row(Row(12)).Changed);
    EXPECT_FALSE(Window->Params().View().topLevelItem(Row(12))->icon(0).isNull());
    EXPECT_EQ(List().Row(Row(5)).Value, SplitOptions(ParDefs().at(FindParam(5)).Options).at(1));
    EXPECT_NE(List().Row(Row(5)).Value, secondOption) << "said in English";
    EXPECT_TRUE(List().Row(Row(5)).Changed);
    EXPECT_EQ(List().Row(Row(13)).Value, LangString(19));
    EXPECT_NE(LangString(19), russianValues.at(Row(13)));
    EXPECT_EQ(Window->Params().View().currentItem(), Window->Params().View().topLevelItem(Row(5)));
    for (int row = 0; row < List().RowCount(); ++row) {
        const TParam* entry = List().Entry(row);
        if (entry && entry->Format != FormatOptions && !IsValueMarker(List().Row(row).Value)) {
            EXPECT_EQ(List().Row(row).Value, russianValues.at(row)) << entry->Code;
        }
    }

    // Back again: every text as it was.
    ASSERT_TRUE(Window->Languages().SelectLanguage(russian));
    EXPECT_EQ(column(), russianValues);

    // The edits kept are written as chosen, whatever the language.
    ASSERT_TRUE(Window->Languages().SelectLanguage(english));
    ASSERT_TRUE(Window->Params().WriteAllParams());
    EXPECT_EQ(Value(12), QByteArray("000030"));
    EXPECT_EQ(Value(5), QByteArray("000001"));
}
} // namespace

NM40_UI_TEST_MAIN()
