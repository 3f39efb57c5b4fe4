// The image items of the main window's file menu, offscreen, with scripted
// file dialogs and message boxes, against the in-process virtual controller.
#include "app/progress_window.h"
#include "base/message_format.h"
#include "base/own_messages.h"
#include "image/image_file.h"
#include "link/frame.h"
#include "session/session.h"
#include "sim/pty_server.h"
#include "ui/common/file_dialogs.h"
#include "ui/common/message_dialogs.h"
#include "ui/image/image_menu.h"
#include "ui/image/text_list_dialog.h"
#include "ui/link/port_dialog.h"
#include "support/ui_test_env.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {
// Notes for every box whether the progress window was still up.
class WatchingDialogs : public ScriptedDialogService
{
public:
    // Before passing the box on to the scripted answers, notes whether the progress window was
    // visible at that moment. With no window attached it notes false. One entry is added per box,
    // so ProgressShown[i] belongs to Messages()[i] of the same service.
    MsgButton ShowMessage(const MessageRequest& request) override
    {
        ProgressShown << (Window && Window->ProgressWindow().isVisible());
        return ScriptedDialogService::ShowMessage(request);
    }
    // Set in SetUp once the fixture has built the window, and cleared in TearDown before the base
    // fixture's TearDown runs, so a box raised during that teardown does not consult the window
    // through this pointer.
    TForm1* Window = nullptr;
    QList<bool> ProgressShown;
};

// The demo window fixture with WatchingDialogs as its dialog service. File dialogs are answered
// from the queue in Files, and pages that would go to the desktop are collected in Opened instead.
class ImageMenuTest : public DemoWindowFixture<WatchingDialogs>
{
protected:
    void SetUp() override
    {
        // The base SetUp must run first: it creates Window, and only after that can the dialog
        // service and the page opener be tied to it.
        DemoWindowFixture::SetUp();
        Dialogs.Window = Window.get();
        // With the opener replaced, a viewed image's page is only recorded here, so the view tests
        // check the path handed over without any desktop.
        Window->Images().SetPageOpener([this](const QString& path) { Opened << path; });
    }
    void TearDown() override
    {
        Dialogs.Window = nullptr;
        DemoWindowFixture::TearDown();
    }

    // Looks the action up by object name under the menu bar. A name the window does not use gives
    // null, and the call through it then crashes the test.
    QAction* Item(const char* name) const { return Window->menuBar()->findChild<QAction*>(QLatin1String(name)); }
    // Paths inside the fixture's own temporary data folder, so files written by one test are not
    // seen by another.
    QString File(const char* name) const { return QDir(Data.path()).filePath(QLatin1String(name)); }
    // Runs a menu item and waits for the box that ends it.
    void RunUntilBoxes(const char* item, qsizetype boxes)
    {
        // The job runs while events are processed, so the count is polled for up to 60 s. boxes is
        // the total count of boxes shown so far, not the number of new ones: a test that already
        // saw one box passes 3 to wait for two more.
        Item(item)->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(Dialogs.Messages().size(), boxes, 60000);
    }

    // What a list window showed, and the button that closed it.
    struct ListShown
    {
        QString Heading;
        QStringList Lines;
        QString Question;
        QString Title;
    };
    // Runs a menu item that ends in the list window, answers it with the
    // button, and gives what it showed.
    void RunUntilList(const char* item, const char* button, ListShown& shown)
    {
        // seen keeps the handler to the first list window only, so its contents are read and its
        // button clicked once.
        bool seen = false;
        QTimer watch;
        watch.setInterval(10);
        // The list window is modal and blocks inside trigger(), so it can only be answered from a
        // timer firing in its own event loop. A 10 ms timer polls for it.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* list = qobject_cast<TfTextList*>(QApplication::activeModalWidget());
            if (!list || seen)
                return;
            seen = true;
            shown.Heading = list->findChild<QLabel*>(QStringLiteral("lHeading"))->text();
            // Lines are split on '\n', and empty entries are dropped a few lines below, so
            // "a\n\nb\n" becomes {"a", "b"}.
            shown.Lines = list->findChild<QPlainTextEdit*>(QStringLiteral("mLines"))->toPlainText().split('\n');
            // Not every list window has a question label. Without one, Question stays empty, which
            // the comparison test expects.
            if (const auto* question = list->findChild<QLabel*>(QStringLiteral("lQuestion")))
                shown.Question = question->text();
            shown.Title = list->windowTitle();
            shown.Lines.removeAll(QString());
            // Records whether the progress window was still up beneath the list at the moment it
            // appeared.
            ProgressShownUnderList = Window->ProgressWindow().isVisible();
            // The button is found by object name ("bbNo", "bbClose"). Clicking it closes the modal
            // window, so the menu action can run to its end.
            QTest::mouseClick(list->findChild<QPushButton*>(QLatin1String(button)), Qt::LeftButton);
        });
        watch.start();
        Item(item)->trigger();
        // Both conditions are needed: seen alone turns true before the clicked window has closed.
        // The local timer stops when it goes out of scope on return.
        QTRY_VERIFY_WITH_TIMEOUT(seen && !QApplication::activeModalWidget(), 60000);
    }
    bool ProgressShownUnderList = false;

    ScriptedFileDialogService Files;
    QStringList Opened;
};
} // namespace

// View and compare work on files alone and are enabled from the start. Save and restore are
// enabled only once the demo port is open.
TEST_F(ImageMenuTest, SaveAndRestoreNeedThePortViewAndCompareDoNot)
{
    for (const char* name : {"miViewImage", "miCompareImages"})
        EXPECT_TRUE(Item(name)->isEnabled()) << name;
    for (const char* name : {"miSaveImage", "miRestoreFromImage"})
        EXPECT_FALSE(Item(name)->isEnabled()) << name;
    OpenDemoPort(*Window);
    for (const char* name : {"miSaveImage", "miRestoreFromImage"})
        EXPECT_TRUE(Item(name)->isEnabled()) << name;
}

TEST_F(ImageMenuTest, SaveThenRestoreThroughTheProgressWindow)
{
    OpenDemoPort(*Window);
    // A Cancel pressed during an earlier operation does not stop the job.
    Window->ShowProgressPanel();
    QTest::mouseClick(Window->centralWidget()->findChild<QPushButton*>(QStringLiteral("bCancel")), Qt::LeftButton);
    Window->HideProgressPanel();
    ASSERT_TRUE(Window->CancelFlag());

    // Queues the path the next file dialog will return.
    Files.Answer(QStringList {File("dev.conf")});
    RunUntilBoxes("miSaveImage", 1);
    ASSERT_EQ(Files.Requests().size(), 1);
    EXPECT_EQ(Files.Requests()[0].ObjectName, QStringLiteral("SaveDialog2"));
    EXPECT_EQ(Files.Requests()[0].Filter, QStringLiteral("Файлы образов (*.conf)"));
    // The box names the file made.
    EXPECT_EQ(Dialogs.Messages()[0].Text, QStringLiteral("Операция выполнена успешно\r\nФайл образа: ")
                                              + QDir::toNativeSeparators(File("dev.conf")));
    EXPECT_EQ(Dialogs.Messages()[0].Kind, MsgKind::Information);
    // The one box was recorded with the progress window hidden.
    EXPECT_EQ(Dialogs.ProgressShown, QList<bool> {false}) << "the box is never under the progress window";
    EXPECT_FALSE(Window->Busy());
    DeviceImage image;
    ASSERT_TRUE(ReadImageFile(File("dev.conf"), image));
    // The saved image holds the demo controller's configuration read back, with eight hoses in
    // all.
    EXPECT_EQ(image.Config.TotalHoses, 8u);

    // Restore without a password: asked once, after the question and
    // before the job.
    Files.Answer(QStringList {File("dev.conf")});
    // The answers are used in order: Yes to the question, the password to the single input, and No
    // to reading again. Together with the save's box, that makes three boxes.
    Dialogs.AnswerMessage(MsgButton::Yes);
    Dialogs.AnswerInput(QStringLiteral("1234"));
    Dialogs.AnswerMessage(MsgButton::No);
    RunUntilBoxes("miRestoreFromImage", 3);
    EXPECT_EQ(Dialogs.Inputs().size(), 1);
    // Message 850 opens the question, and its default button is No.
    EXPECT_TRUE(Dialogs.Messages()[1].Text.startsWith(OwnMessage(850)));
    EXPECT_EQ(Dialogs.Messages()[1].Default, MsgButton::No) << "Enter never restores";
    EXPECT_EQ(Dialogs.Messages()[2].Text, QStringLiteral("Операция выполнена успешно.\r\nПеречитать конфигурацию?"));
    EXPECT_EQ(Dialogs.Messages()[2].Buttons, MsgButton::Yes | MsgButton::No);
    EXPECT_EQ(Dialogs.Messages()[2].Default, MsgButton::Yes) << "reading again writes nothing";
    EXPECT_EQ(Dialogs.ProgressShown, (QList<bool> {false, false, false}));
    EXPECT_FALSE(Window->Busy());
}

TEST_F(ImageMenuTest, AFileThatIsNoImageIsRefusedBeforeAnythingIsSent)
{
    OpenDemoPort(*Window);
    QFile bad(File("bad.conf"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // Thirty-two bytes, a length that is not 360 plus a multiple of 16, so the length check
    // refuses it; the expected text quotes 32.
    bad.write("d41d8cd98f00b204e9800998ecf8427e");
    bad.close();
    // A whole image that holds the line rate twice: both would be written,
    // the port following the second.
    DeviceImage twice;
    // Every side is left with no address and no hoses, so only the duplicated parameter records
    // make the image wrong.
    for (SideRecord& side : twice.Config.Sides)
        side = SideRecord {NoAddress, 0, {}};
    // Two records with the same level 0, address 0 and code 42, which the reader refuses as
    // "records 1 and 2".
    twice.Params.Add(0, 0, QStringLiteral("000003"), 42);
    twice.Params.Add(0, 0, QStringLiteral("000008"), 42);
    ASSERT_TRUE(WriteImageFile(File("twice.conf"), twice));
    const struct
    {
        const char* File;
        QString Problem;
    } rows[] = {
        {"bad.conf", QStringLiteral("Длина файла 32 байт: образ занимает 360 + 16 x n байт.")},
        {"twice.conf", QStringLiteral("Записи 1 и 2: один и тот же уровень 0, адрес 0 и параметр 42, допускается одна запись.")},
    };
    for (const auto& row : rows) {
        // The counts are taken before each row, so each row checks only the box and the visibility
        // entry it adds itself.
        const qsizetype boxes = Dialogs.Messages().size();
        const qsizetype shown = Dialogs.ProgressShown.size();
        // Cleared so that an empty request list proves this row sent nothing.
        Sim().ClearRequests();
        Files.Answer(QStringList {File(row.File)});
        Item("miRestoreFromImage")->trigger();
        // What is wrong with the file, in a warning; no question, no password,
        // no progress window, nothing sent.
        ASSERT_EQ(Dialogs.Messages().size(), boxes + 1) << row.File;
        EXPECT_EQ(Dialogs.Messages()[boxes].Kind, MsgKind::Warning);
        EXPECT_EQ(Dialogs.Messages()[boxes].Text, QStringLiteral("Ошибка при чтении файла образа:\r\n") + row.Problem)
            << qPrintable(Dialogs.Messages()[boxes].Text);
        // mid(shown) keeps only this row's entry: the warning was shown without the progress
        // window.
        EXPECT_EQ(Dialogs.ProgressShown.mid(shown), QList<bool> {false}) << row.File;
        EXPECT_TRUE(Dialogs.Inputs().isEmpty());
        EXPECT_TRUE(Sim().Requests().empty()) << row.File;
        EXPECT_FALSE(Window->Busy());
    }
}

TEST_F(ImageMenuTest, ARestoredLineRateMovesThePort)
{
    OpenDemoPort(*Window);
    // With the password already entered, the restore asks none. That is why only two message
    // answers are queued: Yes to the question and No to reading again.
    Window->CurrentSession().Commands().EnterWritePassword(QStringLiteral("1234"));
    Files.Answer(QStringList {File("dev.conf")});
    RunUntilBoxes("miSaveImage", 1);
    DeviceImage image;
    ASSERT_TRUE(ReadImageFile(File("dev.conf"), image));
    TParList params;
    // Each record is copied, and only code 42 gets the value 000005; all other values stay as
    // saved.
    for (const TPar& par : image.Params.Items())
        params.Add(par.Level(), par.Address(), par.Code() == 42 ? QStringLiteral("000005") : par.Value(), par.Code());
    image.Params = params;
    ASSERT_TRUE(WriteImageFile(File("fast.conf"), image));

    Files.Answer(QStringList {File("fast.conf")});
    Dialogs.AnswerMessage(MsgButton::Yes);
    Dialogs.AnswerMessage(MsgButton::No);
    // Three boxes in all: the save's, the question, and the closing box.
    RunUntilBoxes("miRestoreFromImage", 3);
    // After the restore, the port is expected to run at 19200, the rate the closing box names for
    // the value written.
    EXPECT_EQ(Window->CurrentSession().CurrentPort().Settings().BaudRate, 19200);
    EXPECT_EQ(Dialogs.Messages()[2].Text,
              QStringLiteral("Операция выполнена успешно.\r\nСкорость обмена устройства (параметр 42) записана последней: "
                             "19200 бод; порт программы теперь работает на 19200 бод.\r\nПеречитать конфигурацию?"));
}

// An adapter unplugged in the middle of a restore: the problem list shows the
// write that met the loss with the system's reason, how many values were
// written before it and what of the configuration (hose counts, side
// addresses, hoses), whether the loss came among the configuration's writes
// or the values' (the parameter: among the values).
class ImageMenuPortLossTest : public ImageMenuTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(ImageMenuPortLossTest, APortLostMidRestoreListsWhatWasWrittenBeforeIt)
{
    OpenDemoPort(*Window);
    Files.Answer(QStringList {File("dev.conf")});
    RunUntilBoxes("miSaveImage", 1);

    // The writes a controller saw of codes from..to.
    const auto written = [](const VirtualController& controller, int from, int to) {
        const std::vector<QByteArray> requests = controller.Requests();
        return int(std::count_if(requests.begin(), requests.end(), [&](const QByteArray& r) {
            const int code = r.mid(5, 6).toInt();
            return r.size() == FrameLength && r[3] == 'B' && code >= from && code <= to;
        }));
    };
    // Values of the catalogue written: not the configuration's codes.
    const auto valuesWritten = [&](const VirtualController& controller) {
        // All writes minus the configuration codes 28–29, 101–148 and 201–212. For example, 40
        // writes with 2, 8 and 12 of those give 18 values.
        return written(controller, 0, 999999) - written(controller, 28, 29) - written(controller, 101, 148)
               - written(controller, 201, 212);
    };
    const bool amongValues = GetParam();
    // The line is pulled after 5 value writes, or after 3 hose writes (codes 101–148) when the
    // loss should fall among the configuration's writes.
    const int after = amongValues ? 5 : 3; // writes of that kind seen before the line goes
    // The same window on a line of a virtual controller that can be pulled out.
    VirtualController controller;
    PtyServer server(controller);
    ASSERT_TRUE(server.Start());
    Session& session = Window->CurrentSession();
    // The demo port is closed before it is renamed to the pty's device and reopened, so the same
    // session now talks to this controller.
    session.CurrentPort().Close();
    session.SetPortName(server.DevicePath());
    session.CurrentPort().Open();
    ASSERT_TRUE(session.CurrentPort().Connected());
    session.Commands().EnterWritePassword(QStringLiteral("1234"));

    QTimer unplug;
    unplug.setInterval(5);
    // Polls every 5 ms and stops the server once the threshold is reached. The timer is stopped
    // first, so the server is stopped once only.
    QObject::connect(&unplug, &QTimer::timeout, [&] {
        const int seen = amongValues ? valuesWritten(controller) : written(controller, 101, 148);
        if (seen >= after) {
            unplug.stop();
            server.Stop();
        }
    });
    unplug.start();
    Files.Answer(QStringList {File("dev.conf")});
    Dialogs.AnswerMessage(MsgButton::Yes);
    ListShown shown;
    RunUntilList("miRestoreFromImage", "bbNo", shown);

    EXPECT_EQ(shown.Heading, QStringLiteral("При записи образа возникли проблемы:"));
    // The first problem line must carry the system's text for EIO in the program's "(error code N:
    // reason" form.
    const QString reason = QStringLiteral("(error code %1: ").arg(EIO) + QString::fromLocal8Bit(std::strerror(EIO));
    ASSERT_FALSE(shown.Lines.isEmpty());
    EXPECT_TRUE(shown.Lines[0].contains(reason)) << qPrintable(shown.Lines.join('\n'));
    // The last request the controller saw may have gone unanswered.
    const int values = valuesWritten(controller);
    const int hoses = written(controller, 101, 148);
    const auto listed = [&](int message, QStringList arguments) {
        return shown.Lines.contains(FormatMessage(OwnMessage(message), arguments));
    };
    const auto hosesListed = [&](int told) {
        // Message 684 with its first two arguments fixed as shown and the count of hoses told as
        // the third.
        return listed(684, {QStringLiteral("12"), QStringLiteral("2"), QString::number(told)});
    };
    // When the line goes among the values, the configuration was finished, so all eight hoses are
    // listed.
    if (amongValues) {
        EXPECT_TRUE(listed(683, {QString::number(values)}) || listed(683, {QString::number(values - 1)}))
            << values << " values seen\n" << qPrintable(shown.Lines.join('\n'));
        EXPECT_TRUE(hosesListed(8)) << qPrintable(shown.Lines.join('\n'));
    } else {
        // When the line goes among the hoses, no value had been written yet, and message 683 says
        // 0.
        EXPECT_EQ(values, 0);
        EXPECT_TRUE(listed(683, {QStringLiteral("0")})) << qPrintable(shown.Lines.join('\n'));
        EXPECT_TRUE(hosesListed(hoses) || hosesListed(hoses - 1))
            << hoses << " hoses seen\n" << qPrintable(shown.Lines.join('\n'));
    }
    EXPECT_FALSE(Window->Busy());
}

// Names the two instances after where the line is lost.
INSTANTIATE_TEST_SUITE_P(Where, ImageMenuPortLossTest, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
    return std::string(info.param ? "AmongTheValues" : "AmongTheConfigurationsHoses");
});

TEST_F(ImageMenuTest, RestoreAsksNamingTheFileItsDateAndWhatItHoldsAndNoSendsNothing)
{
    OpenDemoPort(*Window);
    // Side 1 with two hoses (11, 12), side 3 with one (30); two values to
    // write and one the controller did not know.
    DeviceImage image;
    // Only side 1 (index 0) with hoses 11 and 12 and side 3 (index 2) with hose 30 have hoses, so
    // the question counts 2 sides and 3 hoses.
    for (SideRecord& side : image.Config.Sides)
        side.Count = 0;
    image.Config.Sides[0].Count = 2;
    image.Config.Sides[0].Hoses[0] = {11, 1, 1};
    image.Config.Sides[0].Hoses[1] = {12, 0, 1};
    image.Config.Sides[2].Count = 1;
    image.Config.Sides[2].Hoses[0] = {30, 1, 1};
    image.Config.TotalHoses = 3;
    image.Params.Add(0, 0, QStringLiteral("000030"), 12);
    image.Params.Add(1, 1, QStringLiteral("000250"), 22);
    // A "-//-" value is not written, so of three records the question counts 2 values to write.
    image.Params.Add(0, 0, QStringLiteral("-//-"), 13);
    ASSERT_TRUE(WriteImageFile(File("site.conf"), image));
    QFile file(File("site.conf"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // A fixed modification time makes the date line of the question predictable.
    ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2026, 3, 9), QTime(14, 5)), QFileDevice::FileModificationTime));
    file.close();
    Sim().ClearRequests();

    Files.Answer(QStringList {File("site.conf")});
    // Only No is queued, and the question is the only box; no input answer exists, so any password
    // prompt would show up in Inputs.
    Dialogs.AnswerMessage(MsgButton::No);
    Item("miRestoreFromImage")->trigger();
    ASSERT_EQ(Dialogs.Messages().size(), 1);
    EXPECT_EQ(Dialogs.Messages()[0].Text,
              OwnMessage(850) + QStringLiteral("\r\n\r\nФайл: ") + QDir::toNativeSeparators(File("site.conf"))
                  + QStringLiteral("\r\nДата файла: 09.03.2026 14:05"
                                   "\r\nСторон с рукавами: 2, рукавов: 3, значений параметров для записи: 2"
                                   "\r\nСторона 1: рукавов 2, адреса 11, 12"
                                   "\r\nСторона 3: рукавов 1, адреса 30"));
    EXPECT_EQ(Dialogs.Messages()[0].Kind, MsgKind::Warning);
    EXPECT_EQ(Dialogs.Messages()[0].Buttons, MsgButton::Yes | MsgButton::No);
    // No: no password asked, no progress window, nothing sent.
    EXPECT_TRUE(Dialogs.Inputs().isEmpty());
    EXPECT_EQ(Dialogs.ProgressShown, QList<bool> {false});
    EXPECT_TRUE(Sim().Requests().empty());
    EXPECT_FALSE(Window->Busy());
}

// Cancel in the progress window, or Esc, stops the image being made between
// two exchanges, and no file is written: the one already there stays.
TEST_F(ImageMenuTest, ACancelledImageWritesNoFile)
{
    OpenDemoPort(*Window);
    // Nor does it join the recent images.
    QStringList used;
    // Collects every ImageFileUsed emission across both passes; a cancelled save must add none.
    QObject::connect(&Window->Images(), &ImageMenu::ImageFileUsed, [&](const QString& file) { used << file; });
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Esc" : "Cancel");
        const qsizetype boxes = Dialogs.Messages().size();
        // The old file is rewritten each pass with known bytes, so that afterwards it can be
        // checked unchanged.
        QFile old(File("old.conf"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the engineer's old file");
        old.close();
        Sim().ClearRequests();
        bool seenButton = false;
        QTimer stop;
        stop.setInterval(5);
        // Waits until the progress window is up and at least 20 requests have gone out, then stops
        // with Esc or Cancel. seenButton records whether Cancel was visible and enabled at that
        // moment.
        QObject::connect(&stop, &QTimer::timeout, [&] {
            TfProgress& progress = Window->ProgressWindow();
            if (!progress.isVisible() || Sim().Requests().size() < 20)
                return;
            stop.stop();
            seenButton = progress.CancelButton().isVisible() && progress.CancelButton().isEnabled();
            if (escape)
                QTest::keyClick(&progress, Qt::Key_Escape);
            else
                QTest::mouseClick(&progress.CancelButton(), Qt::LeftButton);
        });
        stop.start();
        Files.Answer(QStringList {File("old.conf")});
        // The total count of boxes, one more than before this pass.
        RunUntilBoxes("miSaveImage", boxes + 1);
        EXPECT_TRUE(seenButton);
        EXPECT_EQ(Dialogs.Messages().last().Text, OwnMessage(858));
        EXPECT_EQ(Dialogs.Messages().last().Kind, MsgKind::Warning);
        EXPECT_FALSE(Window->ProgressWindow().isVisible());
        EXPECT_FALSE(Window->Busy());
        // Stopped at once: a whole image takes hundreds of exchanges.
        EXPECT_LT(Sim().Requests().size(), 40u);
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), QByteArray("the engineer's old file"));
        old.close();
    }
    EXPECT_TRUE(used.isEmpty()) << qPrintable(used.join(' '));
}

// Esc stops a restore before its next write; the problem list says how far
// it came and lists every value written, as the controller received them.
TEST_F(ImageMenuTest, AStoppedRestoreListsWhatWasWritten)
{
    OpenDemoPort(*Window);
    Files.Answer(QStringList {File("dev.conf")});
    RunUntilBoxes("miSaveImage", 1);
    DeviceImage image;
    ASSERT_TRUE(ReadImageFile(File("dev.conf"), image));
    // The number of records in the saved image that a restore writes, counted with the same
    // predicate the restore uses.
    const auto toWrite = std::count_if(image.Params.Items().begin(), image.Params.Items().end(), ImageValueWritten);
    Window->CurrentSession().Commands().EnterWritePassword(QStringLiteral("1234"));
    Sim().ClearRequests();

    // The values written: the writes of catalogue codes, not the
    // configuration's.
    const auto valueWrites = [this] {
        QList<QByteArray> writes;
        for (const QByteArray& r : Sim().Requests()) {
            const int code = r.mid(5, 6).toInt();
            if (r[3] == 'B' && code != 28 && code != 29 && !(code > 100 && code <= 148) && !(code > 200 && code <= 212))
                writes << r;
        }
        return writes;
    };
    QTimer stop;
    stop.setInterval(5);
    // Esc goes to the progress window once three values are written and it is still visible.
    QObject::connect(&stop, &QTimer::timeout, [&] {
        if (valueWrites().size() < 3 || !Window->ProgressWindow().isVisible())
            return;
        stop.stop();
        QTest::keyClick(&Window->ProgressWindow(), Qt::Key_Escape);
    });
    stop.start();
    Files.Answer(QStringList {File("dev.conf")});
    Dialogs.AnswerMessage(MsgButton::Yes);
    ListShown shown;
    RunUntilList("miRestoreFromImage", "bbNo", shown);

    const QList<QByteArray> writes = valueWrites();
    ASSERT_GE(writes.size(), 3);
    // Fewer writes than the image holds, so the restore really was stopped before its end.
    ASSERT_LT(writes.size(), toWrite);
    // The expected list: string 218, then message 855 with the writes done and the total, then one
    // line of message 857 per write. Each such line holds the address from frame bytes 1–2, the
    // code, and the six-character value at offset 11, in the order the controller received them.
    QStringList expected {LangString(218),
                          FormatMessage(OwnMessage(855), QString::number(writes.size()), QString::number(toWrite))};
    for (const QByteArray& r : writes)
        expected << FormatMessage(OwnMessage(857), QString::number(CharsToAddr(r[1], r[2])), QString::number(r.mid(5, 6).toInt()),
                                  QString::fromLatin1(r.mid(11, 6)));
    EXPECT_EQ(shown.Heading, QStringLiteral("При записи образа возникли проблемы:"));
    EXPECT_EQ(shown.Lines, expected);
    EXPECT_FALSE(Window->Busy());
}

TEST_F(ImageMenuTest, ViewWritesThePageToTheDataFolderAndOpensIt)
{
    DeviceImage image;
    // A value holding markup, which the page must show escaped.
    image.Params.Add(0, 0, QStringLiteral("<b>"), 77);
    ASSERT_TRUE(WriteImageFile(File("dev.conf"), image));
    Files.Answer(QStringList {File("dev.conf")});
    Item("miViewImage")->trigger();
    EXPECT_EQ(Files.Requests().last().ObjectName, QStringLiteral("OpenDialog1"));
    const QString page = File("Temp.html");
    EXPECT_EQ(Opened, QStringList {page});
    QFile file(page);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("<td>&lt;b&gt;</td>"));
    EXPECT_TRUE(Dialogs.Messages().isEmpty());

    // Not an image: said in a box, nothing opened.
    Files.Answer(QStringList {page});
    Item("miViewImage")->trigger();
    ASSERT_EQ(Dialogs.Messages().size(), 1);
    EXPECT_EQ(Dialogs.Messages()[0].Text, QStringLiteral("Ошибка при открытии файла"));
    EXPECT_EQ(Dialogs.Messages()[0].Kind, MsgKind::Information);
    EXPECT_EQ(Opened.size(), 1);

    // A page that cannot be written is not opened (the old one would show).
    ASSERT_TRUE(QFile::remove(page));
    // A folder now stands where the page would be written, so writing fails; a warning follows and
    // the old page is not opened.
    ASSERT_TRUE(QDir().mkdir(page));
    Files.Answer(QStringList {File("dev.conf")});
    Item("miViewImage")->trigger();
    ASSERT_EQ(Dialogs.Messages().size(), 2);
    EXPECT_EQ(Dialogs.Messages()[1].Kind, MsgKind::Warning);
    EXPECT_EQ(Opened.size(), 1);

    // Cancelled: nothing at all.
    Item("miViewImage")->trigger();
    EXPECT_EQ(Dialogs.Messages().size(), 2);
}

TEST_F(ImageMenuTest, CompareTwoFilesOnly)
{
    DeviceImage image;
    ASSERT_TRUE(WriteImageFile(File("a.conf"), image));
    ASSERT_TRUE(WriteImageFile(File("b.conf"), image));
    image.Params.Add(0, 0, QStringLiteral("000001"), 12);
    ASSERT_TRUE(WriteImageFile(File("c.conf"), image));

    // Four answers in order: one file, three files, two identical files, and a pair with a missing
    // file. Only the last two give a box.
    Files.Answer(QStringList {File("a.conf")});
    Files.Answer(QStringList {File("a.conf"), File("b.conf"), File("c.conf")});
    Files.Answer(QStringList {File("a.conf"), File("b.conf")});
    Files.Answer(QStringList {File("a.conf"), File("none.conf")});
    for (int i = 0; i < 4; ++i)
        Item("miCompareImages")->trigger();
    EXPECT_EQ(Files.Requests()[0].ObjectName, QStringLiteral("OpenDialog2"));
    EXPECT_EQ(Files.Requests()[0].DialogMode, FileDialogRequest::Mode::OpenMany);
    ASSERT_EQ(Dialogs.Messages().size(), 2) << "one or three files: nothing";
    EXPECT_EQ(Dialogs.Messages()[0].Text, QStringLiteral("Образы идентичны"));
    // The heading, then the file that could not be read and the system's reason.
    EXPECT_TRUE(Dialogs.Messages()[1].Text.startsWith(QStringLiteral("Ошибка при открытии файла образа:\r\n") + File("none.conf")
                                                      + QStringLiteral(": ")))
        << qPrintable(Dialogs.Messages()[1].Text);
    EXPECT_EQ(Dialogs.Messages()[1].Kind, MsgKind::Warning);

    // What differs goes to the list window.
    Files.Answer(QStringList {File("a.conf"), File("c.conf")});
    ListShown shown;
    RunUntilList("miCompareImages", "bbClose", shown);
    EXPECT_EQ(shown.Heading, QStringLiteral("Образы различны"));
    // The record is absent in the first file and 000001 in the second.
    EXPECT_EQ(shown.Lines, QStringList {QStringLiteral("Уровень 0, адрес 0, параметр 12: нет / 000001")});
    EXPECT_TRUE(shown.Question.isEmpty());
    // The list window carries the main window's title.
    EXPECT_EQ(shown.Title, Window->windowTitle());
    EXPECT_EQ(Dialogs.Messages().size(), 2);

    // A file that is no image: a warning naming it and what is wrong.
    QFile junk(File("junk.conf"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // Four bytes, refused by the same length check as in the restore.
    junk.write("junk");
    junk.close();
    Files.Answer(QStringList {File("a.conf"), File("junk.conf")});
    Item("miCompareImages")->trigger();
    ASSERT_EQ(Dialogs.Messages().size(), 3);
    EXPECT_EQ(Dialogs.Messages()[2].Kind, MsgKind::Warning);
    EXPECT_EQ(Dialogs.Messages()[2].Text,
              QStringLiteral("Ошибка при открытии файла образа:\r\nФайл junk.conf не является образом: "
                             "Длина файла 4 байт: образ занимает 360 + 16 x n байт."));
}

TEST_F(ImageMenuTest, ARangeOfNothingShowsAFullBar)
{
    // The mode is set before the range and cleared afterwards, so the bar is checked in the
    // progress window's mode alone.
    Window->SetProgressWindowMode();
    Window->SetProgressRange(0, QStringLiteral("Чтение параметров рукавов..."));
    const QProgressBar& gauge = Window->ProgressWindow().Gauge();
    // A range of zero steps must not produce a 0..0 bar, which Qt shows as a busy indicator. It
    // shows a full bar instead.
    EXPECT_GT(gauge.maximum(), 0) << "a range of 0 to 0 is the busy indicator";
    EXPECT_EQ(gauge.value(), gauge.maximum());
    Window->ClearProgressWindowMode();
}

NM40_UI_TEST_MAIN()
