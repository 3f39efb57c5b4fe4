// The service tool windows against the virtual controller, driven through
// their object names: the menu items and tool buttons that open them, the
// totalizer grid with its colours, cancel and saved file, the link test's
// panels, the dispenser commands with their own status bar, and the Censtar
// channels with the busy pauses on a clock that does not sleep.
#include "support/ui_test_env.h"

#include "app/main_window.h"
#include "base/own_messages.h"
#include "link/commands.h"
#include "ui/config/config_page.h"
#include "session/session.h"
#include "sim/demo_port.h"
#include "sim/pty_server.h"
#include "support/held_window.h"
#include "support/recording_clock.h"
#include "ui/common/file_dialogs.h"
#include "ui/common/message_dialogs.h"
#include "ui/common/status_line.h"
#include "ui/link/port_dialog.h"
#include "ui/service/censtar_dialog.h"
#include "ui/service/dispenser_commands_dialog.h"
#include "ui/service/link_test_dialog.h"
#include "ui/service/sums_dialog.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>

namespace {
// The fixture installs a RecordingClock for the Censtar exchanges, so busy pauses are recorded in
// Clock.Sleeps rather than slept. The Censtar tests check the recorded pauses.
class ToolsDialogsTest : public DemoWindowTest
{
protected:
    void SetUp() override
    {
        DemoWindowTest::SetUp();
        // Called after the base SetUp, which the fixture relies on for Window.
        Window->CurrentSession().Censtar().SetClock(Clock);
    }
    void TearDown() override
    {
        // Hides every dialog child of the window, so no tool window a test opened is still shown
        // when the base tears down.
        for (QDialog* dialog : Window->findChildren<QDialog*>())
            dialog->hide();
        // Puts the system clock back before the base teardown, while this fixture's Clock member
        // still exists.
        Window->CurrentSession().Censtar().SetClock(WaitClock::System());
        DemoWindowTest::TearDown();
    }

    // Looks up an action by object name among the menu bar's children. It returns null when there
    // is none.
    QAction* Action(const char* name) const { return Window->menuBar()->findChild<QAction*>(QLatin1String(name)); }

    void SetFaults(const std::function<void(SimFaults&)>& edit)
    {
        // Reads the current faults, edits them and writes them back, so fields the edit does not
        // touch keep their values.
        SimFaults faults = Sim().Faults();
        edit(faults);
        Sim().SetFaults(faults);
    }

    // Sides 1 and 2 with four hoses each, addresses 1..8, all on.
    void ReadConfig()
    {
        QTest::mouseClick(Window->findChild<QPushButton*>(QStringLiteral("bbReadConfig")), Qt::LeftButton);
        // Checked after the read. Clearing the requests then means later counts see only the
        // tool's own exchanges.
        ASSERT_TRUE(Action("miSums")->isEnabled());
        Sim().ClearRequests();
    }

    RecordingClock Clock;
};

QString StatusText(TForm1& window)
{
    return window.Status().Text();
}

// Runs action once, at the first chance the event loop gives while running
// holds: inside the run, between its exchanges.
void WhileRunning(QObject& owner, const std::function<bool()>& running, const std::function<void()>& action)
{
    // The timer is parented to owner, so it is destroyed with owner even if it never fires. With
    // interval 0 it polls each time the loop is free and does nothing while running returns false.
    // It stops and schedules its deletion before calling action, so nested event processing inside
    // action (a click, for instance) cannot run action a second time.
    auto* timer = new QTimer(&owner);
    QObject::connect(timer, &QTimer::timeout, &owner, [timer, running, action] {
        if (!running())
            return;
        timer->stop();
        timer->deleteLater();
        action();
    });
    timer->start(0);
}
} // namespace

TEST_F(ToolsDialogsTest, MenuItemsAndButtonsFollowThePortAndTheConfiguration)
{
    // Hidden items ("miSum", "miAztCmds") count as disabled whatever the
    // port; they are reached by triggering them below.
    const char* const portItems[] = {"miTest", "miCenstar", "miSums"};
    // With the port closed, each port item is disabled.
    for (const char* name : portItems)
        EXPECT_FALSE(Action(name)->isEnabled()) << name;
    EXPECT_FALSE(Window->findChild<QToolButton*>(QStringLiteral("sbSum"))->isEnabled());
    OpenPort();
    for (const char* name : portItems)
        EXPECT_TRUE(Action(name)->isEnabled()) << name;
    EXPECT_TRUE(Window->findChild<QToolButton*>(QStringLiteral("sbTest"))->isEnabled());
    // The totalizers read the configuration themselves when none was read.
    EXPECT_TRUE(Action("miSums")->isEnabled());
    EXPECT_FALSE(Action("miAztCmds")->isVisible());
    EXPECT_FALSE(Action("miSum")->isVisible());
    ReadConfig();

    // Pairs each opener with the dialog it should show. A tool button with that name is clicked;
    // otherwise the action is triggered, which is how the hidden miAztCmds is reached.
    struct Row { const char* Opener; QDialog* Dialog; };
    const Row rows[] = {
        {"sbSum", &Window->SumsDialog()},
        {"miSums", &Window->SumsDialog()},
        {"sbTest", &Window->TestDialog()},
        {"miTest", &Window->TestDialog()},
        {"miAztCmds", &Window->AztCmdsDialog()},
        {"miCenstar", &Window->CenstarDialog()},
    };
    for (const Row& row : rows) {
        if (auto* button = Window->findChild<QToolButton*>(QLatin1String(row.Opener)))
            QTest::mouseClick(button, Qt::LeftButton);
        else
            Action(row.Opener)->trigger();
        EXPECT_TRUE(row.Dialog->isVisible()) << row.Opener;
        EXPECT_TRUE(row.Dialog->isModal()) << row.Opener;
        // Esc must close each dialog before the next opener is tried.
        QTest::keyClick(row.Dialog, Qt::Key_Escape);
        EXPECT_FALSE(row.Dialog->isVisible()) << row.Opener;
    }
}

TEST_F(ToolsDialogsTest, TotalizerGridShowsEachReadingInItsColour)
{
    OpenPort();
    ReadConfig();
    // Dispenser 1's totalizer is expected back as 1000 and two hundredths digits. Dispenser 2's
    // reading is marked invalid and is expected in yellow. Under ReadConfig's layout these are
    // side 1, hoses 1 and 2.
    Sim().WithState([](SimState& s) {
        s.Dispensers.At(1).Totalizer = 100000;
        s.Dispensers.At(2).Totalizer = 99900000;
        s.Dispensers.At(2).TotalizerValid = false;
    });
    // Address 5, side 2 hose 1 under that layout, gets no reply to command '3'. Its cell is
    // expected to show an error in red.
    SetFaults([](SimFaults& f) {
        f.SilentAddress = 5;
        f.SilentCommand = '3';
    });
    TfSums& dialog = Window->SumsDialog();
    Window->OpenSums();
    auto* grid = Find<QTableWidget>(dialog, "StringGrid1");
    EXPECT_EQ(grid->item(0, 3)->text(), QStringLiteral("Рукав 3"));
    EXPECT_EQ(grid->item(12, 0)->text(), QStringLiteral("Сторона 12"));
    QTest::mouseClick(Find<QPushButton>(dialog, "bReadSums"), Qt::LeftButton);

    // The expected numbers are built with the system locale's decimal point, the same one the grid
    // uses.
    const QString point = QLocale::system().decimalPoint();
    struct Row { int Row, Column; QString Text; QColor Colour; };
    const QColor face = QApplication::palette().color(QPalette::Button);
    // Row 1 column 5 and row 3 are outside the configuration and keep the button face colour with
    // no text.
    const Row rows[] = {
        {1, 1, QStringLiteral("1000") + point + QStringLiteral("00"), Qt::white},
        {1, 2, QStringLiteral("1000") + point + QStringLiteral("00"), QColor(255, 255, 0)},
        {2, 1, QStringLiteral("Err: 101"), QColor(255, 0, 0)},
        {2, 2, QStringLiteral("1294") + point + QStringLiteral("56"), Qt::white},
        {1, 5, QString(), face},
        {3, 1, QString(), face},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(grid->item(row.Row, row.Column)->text(), row.Text) << row.Row << "," << row.Column;
        EXPECT_EQ(grid->item(row.Row, row.Column)->background().color(), row.Colour) << row.Row << "," << row.Column;
    }
    EXPECT_FALSE(Find<QWidget>(dialog, "pProgress")->isVisible());
    EXPECT_FALSE(Window->Busy());

    // Saved through the file dialog: the grid's numbers, the failed cell empty.
    ScriptedFileDialogService files;
    const QString path = QDir(Data.path()).filePath(QStringLiteral("sums.csv"));
    files.Answer(QStringList {path});
    QTest::mouseClick(Find<QToolButton>(dialog, "sbSave"), Qt::LeftButton);
    ASSERT_EQ(files.Requests().size(), 1);
    EXPECT_EQ(files.Requests()[0].ObjectName, QStringLiteral("SaveDialog1"));
    EXPECT_EQ(files.Requests()[0].DefaultSuffix, QStringLiteral("csv"));
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = saved.readAll().split('\n');
    EXPECT_EQ(FromCp1251(lines[2]), QStringLiteral("Сторона 2;;1294,56;1304,56;1314,56;;;;;\r").replace(QLatin1Char(','), point));

    // A file that cannot be written: an error that names it.
    ScriptedDialogService boxes;
    files.Answer(QStringList {QDir(Data.path()).filePath(QStringLiteral("none/sums.csv"))});
    QTest::mouseClick(Find<QToolButton>(dialog, "sbSave"), Qt::LeftButton);
    ASSERT_EQ(boxes.Messages().size(), 1);
    EXPECT_EQ(boxes.Messages()[0].Kind, MsgKind::Error);
    EXPECT_TRUE(boxes.Messages()[0].Text.contains(QStringLiteral("none"))) << qPrintable(boxes.Messages()[0].Text);
}

TEST_F(ToolsDialogsTest, CancelStopsTheReadingAndHoldsTheWindowMeanwhile)
{
    OpenPort();
    ReadConfig();
    TfSums& dialog = Window->SumsDialog();
    Window->OpenSums();
    bool busyDuringRun = false;
    // Starts non-empty, so the lambda not running would fail the comparison with the empty set.
    InputNames takenDuringRun {"not run"};
    // Clicked at the first chance the run gives: before the second reading.
    WhileRunning(dialog, [&] { return dialog.Running(); }, [&] {
        busyDuringRun = Window->Busy() && dialog.Running();
        takenDuringRun = InputTheWindowTakes(*Window);
        QTest::mouseClick(Find<QPushButton>(dialog, "bCancel"), Qt::LeftButton);
    });
    QTest::mouseClick(Find<QPushButton>(dialog, "bReadSums"), Qt::LeftButton);
    EXPECT_TRUE(busyDuringRun);
    // While reading, the window takes no input at all.
    EXPECT_EQ(takenDuringRun, InputNames {});
    // Cancel lands before the second reading, so only the first hose was asked. That hose is done;
    // the second stays pending with a blank cell.
    EXPECT_EQ(Sim().Requests().size(), 1u);
    EXPECT_FALSE(dialog.Table().At(1, 1).Pending);
    EXPECT_TRUE(dialog.Table().At(1, 2).Pending);
    EXPECT_EQ(Find<QTableWidget>(dialog, "StringGrid1")->item(1, 2)->text(), QString());
    EXPECT_FALSE(Window->Busy());
    EXPECT_TRUE(Window->menuBar()->isEnabled());
}

// Opened from the menu before any configuration read (the item is offered
// as soon as the port is open), "read" reads the configuration first, as the
// configuration page's button does, and the page shows it; then the hoses it
// names.
TEST_F(ToolsDialogsTest, TotalizersReadTheConfigurationFirstWhenNoneWasRead)
{
    OpenPort();
    Sim().ClearRequests();
    Sim().WithState([](SimState& s) { s.Dispensers.At(1).Totalizer = 100000; });
    TfSums& dialog = Window->SumsDialog();
    ASSERT_TRUE(Action("miSums")->isEnabled());
    Action("miSums")->trigger();
    ASSERT_TRUE(dialog.isVisible());
    // The configuration grid is disabled while no configuration has been read.
    ASSERT_FALSE(Window->Configuration().GridEnabled());

    // Esc while the configuration is read stops it there, quietly: no
    // totalizer asked for, the window kept.
    WhileRunning(dialog, [&] { return dialog.Running(); }, [&] { QTest::keyClick(&dialog, Qt::Key_Escape); });
    QTest::mouseClick(Find<QPushButton>(dialog, "bReadSums"), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    // Byte 3 of each request is compared with '3', the byte the totalizer requests carry there.
    for (const QByteArray& r : Sim().Requests())
        EXPECT_NE(r[3], '3');
    EXPECT_FALSE(Window->Configuration().GridEnabled());
    EXPECT_TRUE(Dialogs.Messages().isEmpty());
    EXPECT_FALSE(Window->Busy());

    Sim().ClearRequests();
    QTest::mouseClick(Find<QPushButton>(dialog, "bReadSums"), Qt::LeftButton);
    const std::vector<QByteArray> requests = Sim().Requests();
    // The first totalizer request must come after at least one configuration request. Exactly
    // eight must follow it.
    const auto firstTotalizer = std::find_if(requests.begin(), requests.end(), [](const QByteArray& r) { return r[3] == '3'; });
    ASSERT_NE(firstTotalizer, requests.end());
    EXPECT_NE(firstTotalizer, requests.begin()) << "the configuration is read first";
    EXPECT_EQ(std::count_if(firstTotalizer, requests.end(), [](const QByteArray& r) { return r[3] == '3'; }), 8)
        << "then the eight hoses it names";
    EXPECT_EQ(Find<QTableWidget>(dialog, "StringGrid1")->item(1, 1)->text(),
              QStringLiteral("1000") + QLocale::system().decimalPoint() + QStringLiteral("00"));
    EXPECT_TRUE(Window->Configuration().GridEnabled());
    EXPECT_TRUE(Action("miSums")->isEnabled());
    EXPECT_FALSE(Find<QWidget>(dialog, "pProgress")->isVisible());
    EXPECT_FALSE(Window->Busy());
    EXPECT_TRUE(Dialogs.Messages().isEmpty());

    // Read once, not again.
    Sim().ClearRequests();
    QTest::mouseClick(Find<QPushButton>(dialog, "bReadSums"), Qt::LeftButton);
    // Eight requests: only the totalizers, with no second configuration read.
    EXPECT_EQ(Sim().Requests().size(), 8u);
}

TEST_F(ToolsDialogsTest, TotalizersSayWhyNothingWasRead)
{
    OpenPort();
    TfSums& dialog = Window->SumsDialog();
    Window->OpenSums();

    // The configuration cannot be read: why, and no totalizer asked for.
    SetFaults([](SimFaults& f) { f.Silent = true; });
    Sim().ClearRequests();
    QTest::mouseClick(Find<QPushButton>(dialog, "bReadSums"), Qt::LeftButton);
    ASSERT_EQ(Dialogs.Messages().size(), 1);
    EXPECT_EQ(Dialogs.Messages()[0].Kind, MsgKind::Warning);
    EXPECT_TRUE(Dialogs.Messages()[0].Text.startsWith(OwnMessage(860) + QStringLiteral("\r\n")));
    EXPECT_TRUE(Dialogs.Messages()[0].Text.contains(ErrorText(Results::NoReply))) << qPrintable(Dialogs.Messages()[0].Text);
    // Non-empty: the configuration read was tried before giving up.
    EXPECT_FALSE(Sim().Requests().empty());
    for (const QByteArray& r : Sim().Requests())
        EXPECT_NE(r[3], '3');
    EXPECT_FALSE(Window->Configuration().GridEnabled());
    EXPECT_FALSE(Window->Busy());

    // The port closed meanwhile: said so, nothing sent.
    SetFaults([](SimFaults& f) { f.Silent = false; });
    // The port is closed through the session. The message is exactly 859 and no request goes out.
    Window->CurrentSession().CurrentPort().Close();
    Sim().ClearRequests();
    QTest::mouseClick(Find<QPushButton>(dialog, "bReadSums"), Qt::LeftButton);
    ASSERT_EQ(Dialogs.Messages().size(), 2);
    EXPECT_EQ(Dialogs.Messages()[1].Text, OwnMessage(859));
    EXPECT_TRUE(Sim().Requests().empty());

    // A configuration without a hose switched on: said so.
    Window->CurrentSession().CurrentPort().Open();
    // With every hose switched off, the configuration is still read (the grid becomes enabled),
    // and an information box with message 502 says there is nothing to read.
    Sim().WithState([](SimState& s) {
        for (SimSides::Hose& hose : s.Sides.Hoses)
            hose.On = false;
    });
    QTest::mouseClick(Find<QPushButton>(dialog, "bReadSums"), Qt::LeftButton);
    ASSERT_EQ(Dialogs.Messages().size(), 3);
    EXPECT_EQ(Dialogs.Messages()[2].Text, OwnMessage(502));
    EXPECT_EQ(Dialogs.Messages()[2].Kind, MsgKind::Information);
    EXPECT_TRUE(Window->Configuration().GridEnabled());
}

TEST_F(ToolsDialogsTest, LinkTestPanels)
{
    OpenPort();
    TfTest& dialog = Window->TestDialog();
    Window->OpenToolDialog(dialog);
    // Dispenser 5 has no link, a lifted nozzle and status 1. The three panels and the status line
    // each show their part.
    Sim().WithState([](SimState& s) {
        SimDispenser& d = s.Dispensers.At(5);
        d.Link = false;
        d.NozzleLifted = true;
        d.Status = 1; // status code 31
    });
    auto* address = Find<QSpinBox>(dialog, "seAddr");
    address->setValue(5);
    // Enter in the address runs the test and keeps the dialog open.
    QTest::keyClick(address, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(Find<QLabel>(dialog, "pConnect")->text(), QStringLiteral("Связи контроллера с ТРК нет (адрес 5)"));
    EXPECT_EQ(Find<QLabel>(dialog, "pConnect")->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_EQ(Find<QLabel>(dialog, "pStatus")->text(), QStringLiteral("Готовность к пуску"));
    EXPECT_EQ(Find<QLabel>(dialog, "pRkState")->text(), QStringLiteral("Кран снят"));
    EXPECT_EQ(StatusText(*Window), QStringLiteral("Тест связи выполнен"));

    // A failure leaves nothing of the last test behind.
    SetFaults([](SimFaults& f) { f.Silent = true; });
    QTest::mouseClick(Find<QPushButton>(dialog, "bbTest"), Qt::LeftButton);
    EXPECT_EQ(Find<QLabel>(dialog, "pConnect")->text(), QStringLiteral("Устройство не отвечает"));
    EXPECT_EQ(Find<QLabel>(dialog, "pStatus")->text(), QString());
    EXPECT_EQ(Find<QLabel>(dialog, "pRkState")->text(), QString());
    EXPECT_EQ(StatusText(*Window), QStringLiteral("Устройство не отвечает"));
    EXPECT_EQ(Window->Status().Colour(), QColor(255, 0, 0));
    EXPECT_TRUE(Find<QPushButton>(dialog, "bbTest")->isEnabled());
}

TEST_F(ToolsDialogsTest, DispenserCommandsReportInTheirOwnStatusBar)
{
    OpenPort();
    TfAztCmds& dialog = Window->AztCmdsDialog();
    Window->OpenToolDialog(dialog);
    QTest::mouseClick(Find<QPushButton>(dialog, "bGetStatus"), Qt::LeftButton);
    EXPECT_EQ(dialog.Status().Text(), QStringLiteral("нет команды, готов принять команду"));

    // Interrupted while it executes: the other buttons wait meanwhile.
    Sim().WithState([](SimState& s) { s.Dispensers.Switches.CommandRunMs = 60000; });
    bool othersDisabled = false;
    QString runningText;
    WhileRunning(dialog, [&] { return dialog.Running(); }, [&] {
        othersDisabled = !Find<QPushButton>(dialog, "bLightOff")->isEnabled()
                         && !Find<QPushButton>(dialog, "bGetStatus")->isEnabled();
        runningText = dialog.Status().Text();
        QTest::mouseClick(Find<QPushButton>(dialog, "bCancel"), Qt::LeftButton);
    });
    QTest::mouseClick(Find<QPushButton>(dialog, "bLightOn"), Qt::LeftButton);
    EXPECT_TRUE(othersDisabled);
    EXPECT_EQ(runningText, QStringLiteral("Выполнение команды \"Включить освещение\"..."));
    // The last frame sent is compared whole with the one BuildFrame makes for address 1 and
    // command ':'.
    EXPECT_EQ(Sim().Requests().back(), BuildFrame(1, ':', "0", "0", "00", "99"));
    EXPECT_EQ(dialog.Status().Text(),
              QStringLiteral("команда выполнена с ошибкой (или отменена), готов принять команду"));
    EXPECT_EQ(dialog.Status().Colour(), QColor(255, 0, 0));
    EXPECT_TRUE(Find<QPushButton>(dialog, "bLightOff")->isEnabled());

    // A command while one still executes: refused, nothing sent but the state request.
    Sim().WithState([](SimState& s) { s.Dispensers.At(1).CommandState = 1; });
    Sim().ClearRequests();
    QTest::mouseClick(Find<QPushButton>(dialog, "bHighlightOff"), Qt::LeftButton);
    EXPECT_EQ(dialog.Status().Text(),
              QStringLiteral("Контроллер не готов к настройке (идет отпуск или выполнен вход в меню)"));
    EXPECT_EQ(Sim().Requests().size(), 1u);
}

TEST_F(ToolsDialogsTest, CenstarChannels)
{
    OpenPort();
    TfCenstar& dialog = Window->CenstarDialog();
    Window->OpenToolDialog(dialog);
    Sim().WithState([](SimState& s) {
        // Channel 1 holds 7. The two busy reads before it give two 800 ms pauses recorded on
        // Clock.
        s.Censtar.Channels[0] = 7;
        s.Censtar.BusyReads = 2;
    });
    QTest::mouseClick(Find<QPushButton>(dialog, "bbRead1"), Qt::LeftButton);
    EXPECT_EQ(dialog.AddressEdit(1).value(), 7);
    EXPECT_TRUE(dialog.ShownAsRead(1));
    // A value read from the device is shown on a green base and counts as read.
    EXPECT_EQ(dialog.AddressEdit(1).palette().color(QPalette::Base), QColor(0, 255, 0));
    EXPECT_EQ(Clock.Sleeps, (std::vector<int> {800, 800}));
    EXPECT_EQ(StatusText(*Window), QStringLiteral("Адрес канала считан"));
    // Typing makes it an address of the engineer's again.
    dialog.AddressEdit(1).setValue(12);
    EXPECT_FALSE(dialog.ShownAsRead(1));

    // The device keeps a different value than was written. The write is reported as failed in red,
    // and the edit is no longer shown as read.
    Sim().WithState([](SimState& s) { s.Censtar.StoresWrong = true; });
    QTest::mouseClick(Find<QPushButton>(dialog, "bbWrite1"), Qt::LeftButton);
    EXPECT_EQ(StatusText(*Window), QStringLiteral("Данные не записались в устройство"));
    EXPECT_EQ(Window->Status().Colour(), QColor(255, 0, 0));
    EXPECT_FALSE(dialog.ShownAsRead(1));

    // An empty channel in a run over all: the others are read all the same.
    Sim().WithState([](SimState& s) {
        s.Censtar.StoresWrong = false;
        // Channel 3 (index 2) holds 255. Reading all reports it by number and goes on: channel 6
        // is still read, and holds 6.
        s.Censtar.Channels[2] = 255;
    });
    QTest::mouseClick(Find<QPushButton>(dialog, "bbReadAll"), Qt::LeftButton);
    EXPECT_EQ(StatusText(*Window), QStringLiteral("Канал 3: Устройство не отвечает"));
    EXPECT_FALSE(dialog.ShownAsRead(3));
    EXPECT_TRUE(dialog.ShownAsRead(6));
    EXPECT_EQ(dialog.AddressEdit(6).value(), 6);
    EXPECT_FALSE(Window->Busy());

    // With the port closed nothing is sent.
    Demo().Close();
    Sim().ClearRequests();
    dialog.AddressEdit(3).setValue(3);
    Dialogs.AnswerMessage(MsgButton::Yes);
    QTest::mouseClick(Find<QPushButton>(dialog, "bbWriteAll"), Qt::LeftButton);
    EXPECT_EQ(StatusText(*Window), QStringLiteral("COM-порт закрыт"));
    EXPECT_TRUE(Sim().Requests().empty());
}

// A channel is written only with an address read or typed: the edits start
// with none, and "write all" needs all six and asks first, listing them.
TEST_F(ToolsDialogsTest, CenstarWritesOnlyAddressesReadOrTyped)
{
    OpenPort();
    TfCenstar& dialog = Window->CenstarDialog();
    Window->OpenToolDialog(dialog);
    Sim().ClearRequests();
    // Before any read or typing, each edit shows a dash, meaning no address.
    for (int channel = 1; channel <= 6; ++channel)
        EXPECT_EQ(dialog.AddressEdit(channel).text(), QStringLiteral("—")) << channel;

    QTest::mouseClick(Find<QPushButton>(dialog, "bbWrite2"), Qt::LeftButton);
    EXPECT_EQ(StatusText(*Window), QStringLiteral("Канал 2: адрес не считан и не введен, канал не записан"));
    EXPECT_EQ(Window->Status().Colour(), QColor(255, 0, 0));
    QTest::mouseClick(Find<QPushButton>(dialog, "bbWriteAll"), Qt::LeftButton);
    EXPECT_EQ(StatusText(*Window), QStringLiteral("Адреса каналов 1, 2, 3, 4, 5, 6 не считаны и не введены: каналы не записаны"));
    EXPECT_TRUE(Sim().Requests().empty());
    EXPECT_TRUE(Dialogs.Messages().isEmpty()) << "nothing to ask about";

    // A typed address is written.
    dialog.AddressEdit(2).setFocus();
    // Up from the empty edit gives 1. Writing channel 2 then stores 1 at index 1 of the device's
    // channels.
    QTest::keyClick(&dialog.AddressEdit(2), Qt::Key_Up);
    EXPECT_EQ(dialog.AddressEdit(2).value(), 1);
    QTest::mouseClick(Find<QPushButton>(dialog, "bbWrite2"), Qt::LeftButton);
    EXPECT_EQ(StatusText(*Window), QStringLiteral("Адрес канала записан"));
    EXPECT_EQ(Sim().WithState([](SimState& s) { return s.Censtar.Channels[1]; }), 1);

    // Five still unknown: named, nothing written.
    Sim().ClearRequests();
    QTest::mouseClick(Find<QPushButton>(dialog, "bbWriteAll"), Qt::LeftButton);
    EXPECT_EQ(StatusText(*Window), QStringLiteral("Адреса каналов 1, 3, 4, 5, 6 не считаны и не введены: каналы не записаны"));
    EXPECT_TRUE(Sim().Requests().empty());

    // All six read: the question lists them; No writes nothing, Yes all six.
    const auto channels = [this] {
        return Sim().WithState([](SimState& s) { return std::to_array(s.Censtar.Channels); });
    };
    // All six are read, then channel 4 is typed to 20. The question lists the typed 20 in place of
    // the 10 that was read.
    Sim().WithState([](SimState& s) { std::ranges::copy(std::array {7, 1, 9, 10, 11, 12}, s.Censtar.Channels); });
    QTest::mouseClick(Find<QPushButton>(dialog, "bbReadAll"), Qt::LeftButton);
    dialog.AddressEdit(4).setValue(20);
    Sim().ClearRequests();
    Dialogs.AnswerMessage(MsgButton::No);
    QTest::mouseClick(Find<QPushButton>(dialog, "bbWriteAll"), Qt::LeftButton);
    ASSERT_EQ(Dialogs.Messages().size(), 1);
    EXPECT_EQ(Dialogs.Messages().last().Text, QStringLiteral("Записать адреса во все шесть каналов?\r\nКанал 1: 7\r\nКанал 2: 1\r\n"
                                                             "Канал 3: 9\r\nКанал 4: 20\r\nКанал 5: 11\r\nКанал 6: 12"));
    EXPECT_EQ(Dialogs.Messages().last().Buttons, MsgButtons(MsgButton::Yes | MsgButton::No));
    // No is the default, so Enter alone never writes.
    EXPECT_EQ(Dialogs.Messages().last().Default, MsgButton::No) << "Enter never writes";
    EXPECT_TRUE(Sim().Requests().empty());
    Dialogs.AnswerMessage(MsgButton::Yes);
    QTest::mouseClick(Find<QPushButton>(dialog, "bbWriteAll"), Qt::LeftButton);
    EXPECT_EQ(StatusText(*Window), QStringLiteral("Адреса каналов записаны"));
    EXPECT_EQ(channels(), (std::array {7, 1, 9, 20, 11, 12}));
}

// The window's face of the long jobs on a line that fails in the middle:
// the pseudo-terminal of a controller of the test's own closed (an adapter
// pulled out) or the controller gone silent once it has seen what the row
// waits for. What the job had done is kept, the failure is told with its
// reason, and the window is given back.
TEST_F(ToolsDialogsTest, ALineFailingMidJobIsToldAndWhatWasDoneIsKept)
{
    enum class Fault { PortLost, Silent };
    using Requests = std::vector<QByteArray>;
    // Counts requests whose byte 3 is command. The size check skips requests too short to have
    // that byte.
    const auto count = [](const Requests& requests, char command) {
        return int(std::count_if(requests.begin(), requests.end(),
                                 [command](const QByteArray& r) { return r.size() > 3 && r[3] == command; }));
    };
    // The lost port's reason is expected as the EIO error code with the system's text for it.
    const QString reason = QStringLiteral("(error code %1: ").arg(EIO) + QString::fromLocal8Bit(std::strerror(EIO));
    const QString image = QDir(Data.path()).filePath(QStringLiteral("dev.conf"));
    ScriptedFileDialogService files;
    TfSums& sums = Window->SumsDialog();
    TfAztCmds& commands = Window->AztCmdsDialog();
    const auto readSums = [&] {
        Window->OpenSums();
        QTest::mouseClick(Find<QPushButton>(sums, "bReadSums"), Qt::LeftButton);
        sums.hide();
    };
    const auto lightOn = [&] {
        commands.show();
        QTest::mouseClick(Find<QPushButton>(commands, "bLightOn"), Qt::LeftButton);
        commands.hide();
    };
    const auto readConfig = [&] { QTest::mouseClick(Find<QPushButton>("bbReadConfig"), Qt::LeftButton); };
    const auto saveImage = [&] {
        files.Answer(QStringList {image});
        Action("miSaveImage")->trigger();
    };
    const auto readAll = [&] {
        Window->findChild<QTabWidget*>(QStringLiteral("PageControl1"))->setCurrentIndex(1);
        QTest::mouseClick(Find<QPushButton>("bbReadAll"), Qt::LeftButton);
    };
    const auto noImage = [&] { EXPECT_FALSE(QFile::exists(image)); };
    const auto firstHoseKept = [&] {
        EXPECT_FALSE(sums.Table().At(1, 1).Pending);
        EXPECT_EQ(sums.Table().At(1, 1).Result, Results::Ok);
    };
    // Each row starts a job that runs to its end. When FailWhen holds for the requests so far, the
    // row's fault is injected. Told, when not empty, must appear among what the window said, and
    // Done checks what was kept. Each job appears once per fault.
    const struct
    {
        const char* Job;
        std::function<void()> Start;
        std::function<bool(const Requests&)> FailWhen;
        Fault LineFault;
        QString Told;
        std::function<void()> Done;
    } rows[] = {
        {"totalizers", readSums, [&](const Requests& r) { return count(r, '3') >= 1; }, Fault::PortLost, reason,
         [&] {
             firstHoseKept();
             EXPECT_TRUE(sums.Table().At(2, 4).Pending) << "a hose after the loss";
         }},
        {"totalizers", readSums, [&](const Requests& r) { return count(r, '3') >= 1; }, Fault::Silent, QString(),
         [&] {
             firstHoseKept();
             EXPECT_EQ(sums.Table().At(2, 4).Result, Results::NoReply);
         }},
        {"light", lightOn, [&](const Requests& r) { return count(r, ':') >= 3; }, Fault::PortLost, reason, [] {}},
        {"light", lightOn, [&](const Requests& r) { return count(r, ':') >= 3; }, Fault::Silent, ErrorText(Results::CommandStateOf(1)), [] {}},
        {"read-config", readConfig, [](const Requests& r) { return r.size() >= 5; }, Fault::PortLost, reason,
         [&] { EXPECT_FALSE(Window->Configuration().GridEnabled()); }},
        {"read-config", readConfig, [](const Requests& r) { return r.size() >= 5; }, Fault::Silent, ErrorText(Results::NoReply),
         [&] { EXPECT_FALSE(Window->Configuration().GridEnabled()); }},
        {"save-image", saveImage, [](const Requests& r) { return r.size() >= 40; }, Fault::PortLost, reason, noImage},
        {"save-image", saveImage, [](const Requests& r) { return r.size() >= 40; }, Fault::Silent, ErrorText(Results::NoReply),
         noImage},
        {"read-params", readAll, [](const Requests& r) { return r.size() >= 10; }, Fault::PortLost, reason, [] {}},
        {"read-params", readAll, [](const Requests& r) { return r.size() >= 10; }, Fault::Silent, ErrorText(Results::NoReply),
         [] {}},
    };
    Session& session = Window->CurrentSession();
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.Job) + (row.LineFault == Fault::PortLost ? ", port lost" : ", silent"));
        // Each row gets a fresh controller behind a pseudo-terminal, with replies delayed 30 ms so
        // the fault timer can act between exchanges. The session's port is reopened on that device
        // with short timeouts.
        VirtualController controller;
        controller.SetFaults(SimFaults {.DelayMs = 30});
        controller.WithState([](SimState& s) { s.Dispensers.Switches.CommandRunMs = 60000; });
        PtyServer server(controller);
        ASSERT_TRUE(server.Start());
        session.CurrentPort().Close();
        session.SetPortName(server.DevicePath());
        PortSettings settings = session.CurrentPort().Settings();
        settings.Timeouts = {20, 2, 100, 2, 50};
        session.CurrentPort().SetSettings(settings);
        session.CurrentPort().Open();
        ASSERT_TRUE(session.CurrentPort().Connected());
        // The window follows, as when its port dialog opens the port.
        emit Window->PortDialog().PortStateChanged(true);
        QFile::remove(image);
        // Only boxes shown after this count belong to this row.
        const int boxesBefore = int(Dialogs.Messages().size());
        // Nothing a row before told counts for this one.
        Window->Status().ShowStatus(QString(), StatusColour::Info, false);
        commands.Status().ShowStatus(QString(), StatusColour::Info, false);

        bool failed = false;
        // Polls every 2 ms while the job's own loop runs. It injects the fault once, the first
        // time FailWhen holds: the server is stopped for a lost port, or the controller is made
        // silent.
        QTimer fault;
        fault.setInterval(2);
        QObject::connect(&fault, &QTimer::timeout, [&] {
            if (failed || !row.FailWhen(controller.Requests()))
                return;
            failed = true;
            if (row.LineFault == Fault::PortLost)
                server.Stop();
            else
                controller.SetFaults(SimFaults {.Silent = true});
        });
        fault.start();
        row.Start();
        fault.stop();
        // If the job finished before FailWhen ever held, the row tested nothing; the request count
        // and status help to move the threshold.
        ASSERT_TRUE(failed) << "the job ended before the fault: " << controller.Requests().size() << " requests; "
                            << qPrintable(Window->Status().Text());

        // Everything the window told: its boxes, its status line, the
        // commands window's own.
        QStringList told;
        // Gathers the boxes shown since boxesBefore, the main status line and the commands
        // window's status line.
        for (qsizetype i = boxesBefore; i < Dialogs.Messages().size(); ++i)
            told << Dialogs.Messages()[i].Text;
        told << Window->Status().Text() << commands.Status().Text();
        if (!row.Told.isEmpty()) {
            EXPECT_TRUE(told.join(QLatin1Char('\n')).contains(row.Told)) << qPrintable(told.join(QLatin1Char('\n')));
        }
        // The state of a command still running is no outcome of a lost port.
        if (row.LineFault == Fault::PortLost) {
            EXPECT_FALSE(told.join(QLatin1Char('\n')).contains(ErrorText(Results::CommandStateOf(1)))) << qPrintable(told.join(QLatin1Char('\n')));
        }
        row.Done();
        EXPECT_FALSE(Window->Busy());
        // Runs events this row left queued while its controller and server still exist.
        QCoreApplication::processEvents();
    }
}

NM40_UI_TEST_MAIN()
