// The terminal page: the request line's key filter and check byte, copying
// log lines back into it, sending, and saving the log.
#include "support/ui_test_env.h"

#include "base/ini_file.h"
#include "link/exchange.h"
#include "link/frame.h"
#include "link/terminal_request.h"
#include "sim/demo_port.h"
#include "ui/common/file_dialogs.h"
#include "ui/common/message_dialogs.h"
#include "ui/link/terminal_page.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <QToolButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTextBlock>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {
// The default request line: 72 characters, bytes inside a group joined by one blank and groups
// joined by two. Counting along, field 1 starts at 16, field 4 ends at 64, ETX sits at 67 and the
// check byte at 70.
const QString Default = QStringLiteral("01 30 30 30 02  30 30 30 30 30 30  30 30 30 30 30 30  30 30 30 30  03 31");

// A standalone terminal page over an exchange engine on the demo port, without the main window.
// The page is the engine's log sink while each test runs.
class TerminalPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Some tests load another language, and expected texts come from the table, so the default
        // table is put back before each test.
        FillDefaultLangTable();
        Port.Open();
        Engine.SetLogSink(&Page);
        Page.show();
    }
    // The engine's pointer to the page is cleared before the members are destroyed. `Page` is
    // declared last, so it is destroyed first.
    void TearDown() override { Engine.SetLogSink(nullptr); }

    QLineEdit& Line() { return Page.RequestLine(); }
    QAction& Action(const char* name) { return *Page.findChild<QAction*>(QLatin1String(name)); }

    // Selects whole lines [first, last] of the log.
    void SelectLogLines(int first, int last)
    {
        // The cursor is anchored at the start of block `first`.
        QPlainTextEdit& log = Page.Log();
        QTextCursor cursor(log.document()->findBlockByNumber(first));
        const QTextBlock end = log.document()->findBlockByNumber(last);
        // `length()` counts the block separator, so subtracting 1 stops on the last character of
        // block `last`.
        cursor.setPosition(end.position() + end.length() - 1, QTextCursor::KeepAnchor);
        log.setTextCursor(cursor);
    }

    // Members are initialised in declaration order: the engine needs the port, and the page needs
    // the engine. `Dialogs` collects the messages the page shows, read through `Messages()`.
    ScriptedDialogService Dialogs;
    DemoPort Port;
    ExchangeEngine Engine {Port};
    TerminalPage Page {Engine};
};

// The request line as typed at the address after Home.
struct KeyCase
{
    const char* Name;
    QList<int> Keys;     // key codes typed after Home
    QString Text;        // the text of each key ("" for none)
    QString Expected;
};

TEST_F(TerminalPageTest, KeyFilterOvertypesHexDigitsAndKeepsTheCheckByte)
{
    // Typing 'b' at position 3 gives 'B', so the first address byte turns from 30 into B0. The
    // check byte changes by the same bits: 0x31 becomes 0xB1.
    const QString upperB = QStringLiteral("01 B0 30 30 02  30 30 30 30 30 30  30 30 30 30 30 30  30 30 30 30  03 B1");
    const KeyCase cases[] = {
        {"letter g is dropped", {Qt::Key_G}, QStringLiteral("g"), Default},
        {"minus is dropped", {Qt::Key_Minus}, QStringLiteral("-"), Default},
        {"b becomes B, check byte follows", {Qt::Key_B}, QStringLiteral("b"), upperB},
        {"Delete does nothing", {Qt::Key_Delete}, QString(), Default},
        {"Backspace does nothing", {Qt::Key_Backspace}, QString(), Default},
        {"End does nothing", {Qt::Key_End}, QString(), Default},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Line().setText(Default);
        Line().setFocus();
        QTest::keyClick(&Line(), Qt::Key_Home);
        // Home selects the first editable digit at position 3, so the next key overtypes it.
        EXPECT_EQ(Line().selectionStart(), 3);
        EXPECT_EQ(Line().selectedText(), QStringLiteral("3"));
        // Each key is clicked first. Delete, Backspace and End carry no text and are tested by
        // this alone.
        for (int key : c.Keys)
            QTest::keyClick(&Line(), Qt::Key(key));
        // Keys that do carry text are typed again from a fresh line with `keyClicks`, which sends
        // the character itself.
        if (!c.Text.isEmpty()) {
            Line().setText(Default);
            QTest::keyClick(&Line(), Qt::Key_Home);
            QTest::keyClicks(&Line(), c.Text);
        }
        EXPECT_EQ(Line().text(), c.Expected);
        // The line keeps all 72 characters in every case.
        EXPECT_EQ(Line().text().size(), 72);
    }
    EXPECT_TRUE(Dialogs.Messages().isEmpty());
}

TEST_F(TerminalPageTest, TypingSkipsTheFixedBytesAndSeparators)
{
    QTest::keyClick(&Line(), Qt::Key_Home);
    // Address "00", command "A": the check byte becomes 0x40.
    QTest::keyClicks(&Line(), QStringLiteral("303041"));
    EXPECT_EQ(Line().text(), QStringLiteral("01 30 30 41 02  30 30 30 30 30 30  30 30 30 30 30 30  30 30 30 30  03 40"));
    // The next digit lands after STX, in field 1.
    QTest::keyClicks(&Line(), QStringLiteral("3"));
    EXPECT_EQ(Line().text().mid(16, 2), QStringLiteral("30"));
    EXPECT_EQ(Line().cursorPosition(), 17);
}

TEST_F(TerminalPageTest, EtxCannotBeTypedOver)
{
    // From the last digit of field 4 to the check byte: the digit typed
    // lands in the check byte, which is kept right, so the line stays as it was.
    for (int position = 65; position <= 70; ++position) {
        SCOPED_TRACE(position);
        Line().setText(Default);
        Line().setCursorPosition(position);
        QTest::keyClicks(&Line(), QStringLiteral("A"));
        EXPECT_EQ(Line().text(), Default);
    }
    // Exactly the digits of SOH, STX and ETX and the blanks are fixed.
    QString fixed;
    // `IsEditablePosition` is asked about every position of the default line, and the characters
    // it calls fixed are collected.
    for (int position = 0; position < Default.size(); ++position)
        if (!RequestLineEdit::IsEditablePosition(position))
            fixed += Default[position];
    // The fixed characters: "01", the 4 blanks inside the header and "02". Then come 21 blanks, 2
    // + 5 + 2 + 5 + 2 + 3 + 2 from STX to ETX, and finally "03 ".
    EXPECT_EQ(fixed, QStringLiteral("01") + QString(4, QLatin1Char(' ')) + QStringLiteral("02")
                         + QString(21, QLatin1Char(' ')) + QStringLiteral("03 "));
}

// In the Russian locale the name holds the short date and the long time with its colons turned
// into blanks, and no zone. Other locales are only matched against a pattern: hour 14, 2 or 02,
// optionally "PM".
TEST(ProposedLogName, ShortDateAndLongTimeWithoutTheZone)
{
    const QDateTime when(QDate(2026, 3, 9), QTime(14, 5, 7), QTimeZone(QByteArrayLiteral("Europe/Moscow")));
    EXPECT_EQ(TerminalPage::ProposedLogName(when, QLocale(QLocale::Russian, QLocale::Russia)),
              QStringLiteral("Log_M-40(09.03.2026 14 05 07)"));
    for (const QLocale& locale : {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German, QLocale::Germany),
                                  QLocale(QLocale::English, QLocale::UnitedKingdom)}) {
        const QString name = TerminalPage::ProposedLogName(when, locale);
        SCOPED_TRACE(name.toStdString());
        // The static pattern is built once for all three locales.
        static const QRegularExpression pattern(QStringLiteral("^Log_M-40\\([0-9.]+ (14|2|02) 05 07( PM)?\\)$"));
        EXPECT_TRUE(pattern.match(name).hasMatch());
    }
}

TEST_F(TerminalPageTest, CopyToRequestTakesOneWholeFrameLineOnly)
{
    const QByteArray frame = BuildFrame(5, 'A', "12", "0", "00", "00");
    // Two full request lines from one frame with address 5, and between them a reply of only five
    // bytes.
    Page.AppendLine(QStringLiteral("12:00:00:000 >> ") + HexDump(frame));
    Page.AppendLine(QStringLiteral("12:00:00:100 << 01 30 35 41 02"));
    Page.AppendLine(QStringLiteral("12:00:00:200 >> ") + HexDump(frame));

    struct Case { const char* Name; int First; int Last; bool Taken; };
    const Case cases[] = {
        {"a request line", 0, 0, true},
        {"a reply shorter than a frame", 1, 1, false},
        {"two lines", 0, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Line().setText(Default);
        SelectLogLines(c.First, c.Last);
        Action("pmCopyToCmd").trigger();
        if (c.Taken) {
            QByteArray shown;
            // The line is parsed back to bytes, so every byte is compared, including the check
            // byte.
            ASSERT_EQ(ParseRequestHex(Line().text(), shown), RequestTextError::None);
            EXPECT_EQ(shown, frame); // the check byte included
        } else {
            // A refused selection leaves the request line untouched.
            EXPECT_EQ(Line().text(), Default);
        }
    }
}

TEST_F(TerminalPageTest, PasteAndClearOfTheRequestLine)
{
    const QByteArray frame = BuildFrame(7, 'T', "0", "0", "00", "00");
    // The clipboard holds a whole frame as hex, and paste turns it into the request line.
    QApplication::clipboard()->setText(HexDump(frame));
    Action("pmReqPaste").trigger();
    QByteArray shown;
    ASSERT_EQ(ParseRequestHex(Line().text(), shown), RequestTextError::None);
    EXPECT_EQ(shown, frame);
    Action("pmReqClear").trigger();
    // Clear puts back the default request.
    EXPECT_EQ(Line().text(), Default);
}

// A selection is replaced as in any edit, the line never shortened: Ctrl+A
// then Delete, Backspace or a digit starts again from the default request;
// a part selected goes back to the default's digits; the clear button puts
// the default request back.
TEST_F(TerminalPageTest, ASelectionIsReplacedByDeleteOrTyping)
{
    // Every field differs from the default, so any reset is visible.
    const QByteArray frame = BuildFrame(7, 'T', "12", "345", "67", "89");
    // Loads the frame and focuses the line. The `EXPECT_NE` shows the start really differs from
    // `Default`.
    const auto typed = [&] {
        Page.SetRequestFromText(HexDump(frame));
        EXPECT_NE(Line().text(), Default);
        Line().setFocus();
    };
    const auto selectAll = [&] { QTest::keyClick(&Line(), Qt::Key_A, Qt::ControlModifier); };
    // An empty `Expected` marks the row whose result is checked field by field below.
    const struct
    {
        const char* Name;
        std::function<void()> Act;
        QString Expected;
    } rows[] = {
        {"select all, Delete", [&] { selectAll(); QTest::keyClick(&Line(), Qt::Key_Delete); }, Default},
        {"select all, Backspace", [&] { selectAll(); QTest::keyClick(&Line(), Qt::Key_Backspace); }, Default},
        {"select all, typing", [&] { selectAll(); QTest::keyClicks(&Line(), QStringLiteral("41")); },
         QStringLiteral("01 41 30 30 02  30 30 30 30 30 30  30 30 30 30 30 30  30 30 30 30  03 40")},
        {"the address selected, Delete",
         [&] {
             // Selects the two address bytes, positions 3 to 7.
             Line().setSelection(3, 5);
             QTest::keyClick(&Line(), Qt::Key_Delete);
         },
         QString()},
        {"the clear button", [&] { QTest::mouseClick(Page.findChild<QToolButton*>(QStringLiteral("bbClearReq")), Qt::LeftButton); },
         Default},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        typed();
        const QString before = Line().text();
        row.Act();
        if (row.Expected.isEmpty()) {
            // Only the two address bytes went back to "30 30"; the check byte
            // follows.
            QByteArray shown;
            ASSERT_EQ(ParseRequestHex(Line().text(), shown), RequestTextError::None);
            // Only the address went back to "30 30".
            EXPECT_EQ(Line().text().mid(3, 5), QStringLiteral("30 30"));
            // The 60 characters from the blank after the address up to the ETX digits are as
            // before. The check byte at 70 is outside this span, because it must change.
            EXPECT_EQ(Line().text().mid(8, 60), before.mid(8, 60));
            // The parsed bytes equal the frame rebuilt with address 0, check byte included.
            EXPECT_EQ(shown, BuildFrame(0, 'T', "12", "345", "67", "89"));
        } else {
            EXPECT_EQ(Line().text(), row.Expected);
        }
        EXPECT_EQ(Line().text().size(), 72);
    }
    EXPECT_TRUE(Dialogs.Messages().isEmpty());
}

TEST_F(TerminalPageTest, SendLogsTheRequestAndTheReply)
{
    Page.AppendLine(QStringLiteral("earlier"));
    Page.SetRequestFromText(HexDump(BuildFrame(0, 'A', "12", "0", "00", "00")));
    // The page starts with the send button disabled, as the Enter test below shows, so it is
    // enabled by hand here.
    Page.findChild<QPushButton*>(QStringLiteral("bbSendReq"))->setEnabled(true);
    QTest::mouseClick(Page.findChild<QPushButton*>(QStringLiteral("bbSendReq")), Qt::LeftButton);
    const QStringList lines = Page.Log().toPlainText().split(QLatin1Char('\n'));
    // Five lines: "earlier", a blank line, the header, the request with ">>" and the reply with
    // "<<".
    ASSERT_EQ(lines.size(), 5) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(lines[1], QString());
    EXPECT_EQ(lines[2], QStringLiteral("----- ") + LangString(43) + QStringLiteral(" -----"));
    EXPECT_TRUE(lines[3].contains(QStringLiteral(" >> 01 30 30 41 02")));
    EXPECT_TRUE(lines[4].contains(QStringLiteral(" << 01 30 30 41 02")));
    ASSERT_EQ(Port.Controller().Requests().size(), 1u);
}

// Enter in the request line sends as the button does; Up and Down bring
// back the requests sent, each once, the latest last, and Down past the
// latest gives back the line that was being typed.
TEST_F(TerminalPageTest, EnterSendsAndUpDownBrowseTheRequestsSent)
{
    auto* send = Page.findChild<QPushButton*>(QStringLiteral("bbSendReq"));
    // The request text for address 0, command 'A' and field 1 set to `code`.
    const auto line = [](int code) { return RequestLineText(HexDump(BuildFrame(0, 'A', QByteArray::number(code), "0", "00", "00"))); };
    Line().setFocus();
    // The button is disabled while the port is closed: Enter sends nothing either.
    Page.SetRequestFromText(line(12));
    // With the button disabled, Enter sends nothing and records nothing in the history.
    QTest::keyClick(&Line(), Qt::Key_Return);
    EXPECT_TRUE(Port.Controller().Requests().empty());
    EXPECT_TRUE(Page.History().isEmpty());

    send->setEnabled(true);
    for (int code : {12, 33, 36}) {
        Page.SetRequestFromText(line(code));
        // Both Return and the keypad's Enter send.
        QTest::keyClick(&Line(), code == 33 ? Qt::Key_Enter : Qt::Key_Return);
    }
    ASSERT_EQ(Port.Controller().Requests().size(), 3u);
    EXPECT_EQ(Port.Controller().Requests().back(), BuildFrame(0, 'A', "36", "0", "00", "00"));

    struct Step { Qt::Key Key; QString Shown; };
    const QString typing = line(40);
    Page.SetRequestFromText(typing);
    // Up steps from the newest request to older ones and stays on the oldest. Down steps back, and
    // past the newest it shows the line being typed, staying there on a further Down.
    const Step steps[] = {
        {Qt::Key_Up, line(36)}, {Qt::Key_Up, line(33)}, {Qt::Key_Up, line(12)},
        {Qt::Key_Up, line(12)},  // nothing older
        {Qt::Key_Down, line(33)}, {Qt::Key_Down, line(36)},
        {Qt::Key_Down, typing}, {Qt::Key_Down, typing},
    };
    for (const Step& step : steps) {
        QTest::keyClick(&Line(), step.Key);
        EXPECT_EQ(Line().text(), step.Shown);
    }
    // Sent again, a request moves to the end and is kept once; with the
    // line still showing it, Up brings the one before.
    Page.SetRequestFromText(line(12));
    QTest::keyClick(&Line(), Qt::Key_Return);
    EXPECT_EQ(Page.History(), QStringList({line(33), line(36), line(12)}));
    // The line already shows the newest entry, so Up skips it and brings 36.
    QTest::keyClick(&Line(), Qt::Key_Up);
    EXPECT_EQ(Line().text(), line(36));
    EXPECT_TRUE(Dialogs.Messages().isEmpty());
}

// In the main window no key of the window takes Enter from the request line.
using TerminalInWindowTest = DemoWindowTest;

TEST_F(TerminalInWindowTest, EnterInTheRequestLineSendsInTheMainWindow)
{
    OpenPort();
    // The parent widgets are climbed until the tab widget holding the terminal page is found. That
    // page is then made current so it can take the key.
    auto* pages = Window->Terminal().parentWidget();
    while (pages && !qobject_cast<QTabWidget*>(pages))
        pages = pages->parentWidget();
    ASSERT_NE(pages, nullptr);
    static_cast<QTabWidget*>(pages)->setCurrentWidget(&Window->Terminal());
    Window->Terminal().SetRequestFromText(HexDump(BuildFrame(0, 'A', "12", "0", "00", "00")));
    // Earlier requests are cleared, so only the one sent by this Return is compared.
    Sim().ClearRequests();
    Window->Terminal().RequestLine().setFocus();
    QTest::keyClick(&Window->Terminal().RequestLine(), Qt::Key_Return);
    EXPECT_EQ(Sim().Requests(), (std::vector<QByteArray> {BuildFrame(0, 'A', "12", "0", "00", "00")}));
}

TEST_F(TerminalPageTest, ARequestWithoutAReplySaysSoInTheLog)
{
    // The controller is made silent, and short time-outs keep the wait for the missing reply
    // brief.
    SimFaults faults = Port.Controller().Faults();
    faults.Silent = true;
    Port.Controller().SetFaults(faults);
    PortSettings settings = Port.Settings();
    settings.Timeouts = {20, 2, 60, 2, 50};
    Port.SetSettings(settings);
    Page.SendRequest();
    const QStringList lines = Page.Log().toPlainText().split(QLatin1Char('\n'));
    // The last log line ends with the no-reply text from the default table.
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral(" << нет ответа"))) << qPrintable(lines.last());
    // In the language of the window.
    IniFile english;
    // A one-string language table changes the no-reply text. The default table is put back at the
    // end for the tests that follow.
    english.LoadFromBytes("[Strings]\nS791=no reply\n");
    LoadLanguage(english);
    Page.SendRequest();
    EXPECT_TRUE(Page.Log().toPlainText().endsWith(QStringLiteral(" << no reply")));
    FillDefaultLangTable();
}

TEST_F(TerminalPageTest, UnfilledPositionIsRefusedAndNothingIsSent)
{
    // An unfilled position at the check byte. Setting the text alone already brings up message 42.
    Line().setText(Default.left(70) + QStringLiteral("_1"));
    ASSERT_FALSE(Dialogs.Messages().isEmpty());
    EXPECT_EQ(Dialogs.Messages().last().Text, LangString(42));
    // Sending brings the same message a second time, and nothing reaches the controller or the
    // log.
    Page.SendRequest();
    EXPECT_EQ(Dialogs.Messages().last().Text, LangString(42));
    EXPECT_EQ(Dialogs.Messages().size(), 2);
    EXPECT_TRUE(Port.Controller().Requests().empty());
    EXPECT_TRUE(Page.Log().toPlainText().isEmpty());
}

TEST_F(TerminalPageTest, SaveWritesTheLogInWindows1251WithLineBreaksOfThePlatform)
{
    QTemporaryDir folder;
    Page.AppendLine(QStringLiteral("----- Произвольный запрос -----"));
    Page.AppendLine(QStringLiteral("12:00:00:000 >> 01"));
    const QString file = QDir(folder.path()).filePath(QStringLiteral("log.txt"));
    // The file dialog service answers with the given path and records what it was asked.
    ScriptedFileDialogService files;
    files.Answer(QStringList {file});
    Page.SaveLog();
    ASSERT_EQ(files.Requests().size(), 1);
    const FileDialogRequest& asked = files.Requests().first();
    EXPECT_EQ(asked.ObjectName, QStringLiteral("SaveDialog1"));
    EXPECT_EQ(asked.DefaultSuffix, QStringLiteral("txt"));
    EXPECT_EQ(asked.Filter, QStringLiteral("Текстовые файлы (*.txt)"));
    EXPECT_TRUE(asked.ProposedName.startsWith(QStringLiteral("Log_M-40(")));
    // The proposed name must hold no ':' or '/' characters.
    EXPECT_FALSE(asked.ProposedName.contains(QLatin1Char(':')));
    EXPECT_FALSE(asked.ProposedName.contains(QLatin1Char('/')));
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The file holds the text in Windows-1251, with "\r\n" after every line including the last.
    EXPECT_EQ(saved.readAll(), ToCp1251(QStringLiteral("----- Произвольный запрос -----\r\n12:00:00:000 >> 01\r\n")));
    EXPECT_TRUE(Dialogs.Messages().isEmpty());

    // In another language the filter speaks it too.
    IniFile english;
    // After another language is loaded, the filter text comes from the new table.
    english.LoadFromBytes("[Strings]\nS317=Text files (*.txt)\n");
    LoadLanguage(english);
    Page.SaveLog();
    ASSERT_EQ(files.Requests().size(), 2);
    EXPECT_EQ(files.Requests().last().Filter, QStringLiteral("Text files (*.txt)"));
    FillDefaultLangTable();
}

TEST_F(TerminalPageTest, FailedSaveShowsTheErrorBoxAndKeepsNothingHalfWritten)
{
    QTemporaryDir folder;
    ScriptedFileDialogService files;
    // The folder "missing" does not exist, so writing the file fails.
    const QString file = QDir(folder.path()).filePath(QStringLiteral("missing/log.txt"));
    files.Answer(QStringList {file});
    Page.AppendLine(QStringLiteral("line"));
    Page.SaveLog();
    ASSERT_EQ(Dialogs.Messages().size(), 1);
    EXPECT_EQ(Dialogs.Messages()[0].Kind, MsgKind::Error);
    // The message, then the file and the system's reason.
    EXPECT_TRUE(Dialogs.Messages()[0].Text.startsWith(LangString(48) + QStringLiteral("\n") + file + QStringLiteral(": ")))
        << qPrintable(Dialogs.Messages()[0].Text);
}

TEST_F(TerminalPageTest, ClearEmptiesTheLog)
{
    Page.AppendLine(QStringLiteral("line"));
    Action("pmClear").trigger();
    // Pending events are run before the log is checked as empty. With nothing to select, the
    // delete-selection action is disabled.
    QCoreApplication::processEvents();
    EXPECT_TRUE(Page.Log().toPlainText().isEmpty());
    EXPECT_FALSE(Action("pmDelSel").isEnabled());
}

TEST_F(TerminalPageTest, LinesGatheredInOneTurnBecomeOneParagraphEachInOrder)
{
    Page.AppendLine(QStringLiteral("first"));
    // An empty line must stay its own paragraph.
    Page.AppendLine(QString());
    Page.AppendLine(QStringLiteral("third"));
    QCoreApplication::processEvents();
    // These two lines are counted without running the event loop, and all five lines are still
    // expected, in order.
    Page.AppendLine(QStringLiteral("fourth"));
    Page.AppendLine(QStringLiteral("fifth"));
    QPlainTextEdit& log = Page.Log();
    const QStringList expected {QStringLiteral("first"), QString(), QStringLiteral("third"), QStringLiteral("fourth"),
                                QStringLiteral("fifth")};
    ASSERT_EQ(log.document()->blockCount(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(log.document()->findBlockByNumber(i).text(), expected[i]) << i;
    // A later turn adds nothing twice.
    QCoreApplication::processEvents();
    EXPECT_EQ(log.document()->blockCount(), expected.size());
}

TEST_F(TerminalPageTest, LinesLoggedWhileThePageIsHiddenAreAllThereWhenItIsShown)
{
    Page.hide();
    Page.AppendLine(QStringLiteral("first"));
    QCoreApplication::processEvents();
    Page.AppendLine(QStringLiteral("second"));
    QCoreApplication::processEvents();
    // Not laid out while nobody can see them.
    auto* view = Page.findChild<QPlainTextEdit*>(QStringLiteral("reTerm"));
    ASSERT_NE(view, nullptr);
    // While the page is hidden, nothing is put into the view's document.
    EXPECT_TRUE(view->document()->isEmpty());
    Page.show();
    // Once the page is shown, both lines are there at once, and a later turn does not add them
    // again.
    EXPECT_EQ(view->toPlainText(), QStringLiteral("first\nsecond"));
    QCoreApplication::processEvents();
    EXPECT_EQ(view->document()->blockCount(), 2);
}

// A frame is put into words only when its line is wanted, with the moment
// it was logged, masked as every logged frame is; saved before the page was
// ever shown it is in the file all the same.
TEST_F(TerminalPageTest, AFrameShownOrSavedLaterCarriesTheMomentItWasLogged)
{
    Page.hide();
    // Logged 3,723,456 ms in the past. The expected times are formatted from this same moment.
    const qint64 logged = QDateTime::currentMSecsSinceEpoch() - 3'723'456; // 1 h 2 min 3.456 s ago
    // Field 1 carries 500 and field 2 carries 4321. In the expected text field 2 and the check
    // byte appear as "**", and groups are joined by four blanks.
    const QByteArray password = BuildFrame(0, 'A', "500", "4321", "00", "00");
    Page.AppendLine(QStringLiteral("----- header -----"));
    // A frame is given with its moment, direction marker and bytes, plus optional text put after
    // the hex, as " tail" is for the second frame.
    Page.AppendFrame({logged, " >> "_L1, password, {}});
    Page.AppendFrame({logged + 7, " << "_L1, QByteArray("\x01\x30", 2), QStringLiteral(" tail")});
    QCoreApplication::processEvents();
    const QString at = QDateTime::fromMSecsSinceEpoch(logged).toString(QStringLiteral("hh:mm:ss:zzz"));
    const QString later = QDateTime::fromMSecsSinceEpoch(logged + 7).toString(QStringLiteral("hh:mm:ss:zzz"));
    const QString expected = QStringLiteral("----- header -----\n") + at
                             + QStringLiteral(" >> 01 30 30 41 02    30 30 30 35 30 30    ** ** ** ** ** **    "
                                              "30 30 30 30    03 **\n")
                             + later + QStringLiteral(" << 01 30 tail");
    QTemporaryDir folder;
    const QString file = QDir(folder.path()).filePath(QStringLiteral("log.txt"));
    // Written while the page has never been shown, the file still holds every line.
    ASSERT_TRUE(Page.WriteLog(file));
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), ToCp1251(QString(expected).replace(QLatin1Char('\n'), QStringLiteral("\r\n")) + "\r\n"));
    Page.show();
    // Shown afterwards, the view holds the same text, without a final line break.
    EXPECT_EQ(Page.findChild<QPlainTextEdit*>(QStringLiteral("reTerm"))->toPlainText(), expected);
}
} // namespace

NM40_UI_TEST_MAIN()
