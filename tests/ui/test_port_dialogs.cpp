// The port dialogs: opening and closing the virtual controller in-process
// and over a pseudo-terminal, the settings checks, defaults and applying.
#include "support/ui_test_env.h"

#include "app/main_window.h"
#include "base/message_format.h"
#include "base/own_messages.h"
#include "link/frame.h"
#include "session/session.h"
#include "sim/demo_port.h"
#include "sim/pty_server.h"
#include "ui/common/message_dialogs.h"
#include "ui/common/status_line.h"
#include "ui/link/com_settings_dialog.h"
#include "ui/link/port_dialog.h"
#include "ui/link/terminal_page.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QSettings>
#include <QToolButton>

#include <memory>

namespace {
class PortDialogTest : public DemoWindowTest
{
protected:
    void SetUp() override
    {
        DemoWindowTest::SetUp();
        // The lister returns one fixed device, so the dialog's contents do not depend on the
        // machine's serial devices: "/dev/ttyS0" comes first and the demo port after it.
        Window->PortDialog().SetPortLister([] { return QStringList {QStringLiteral("/dev/ttyS0")}; });
    }

    // Both helpers look the widget up by object name on each call. The same button opens and
    // closes the port, and its text tells which it will do.
    QComboBox& List() { return *Find<QComboBox>(Window->PortDialog(), "ComComboBox1"); }
    QPushButton& Button() { return *Find<QPushButton>(Window->PortDialog(), "BitBtn1"); }
    // True while the session's current port reports a connection. It is read after each click,
    // because the one button both opens and closes.
    bool PortOpen() { return Window->CurrentSession().CurrentPort().Connected(); }
};

// One full open and close of the demo port, checking which widgets follow the port's state at each
// step.
TEST_F(PortDialogTest, OpensAndClosesTheDemoPort)
{
    Window->OpenPortDialog();
    ASSERT_TRUE(Window->PortDialog().isVisible());
    // The listed device is item 0, yet the demo port is the current text when the dialog is first
    // shown.
    EXPECT_EQ(List().findText(QStringLiteral("/dev/ttyS0")), 0);
    EXPECT_EQ(List().currentText(), DemoPort::Name());
    EXPECT_EQ(Button().text(), LangString(76));

    // One click opens the port selected, here the demo port.
    QTest::mouseClick(&Button(), Qt::LeftButton);
    EXPECT_TRUE(PortOpen());
    EXPECT_FALSE(Window->PortDialog().isVisible()); // opening closes the dialog
    EXPECT_EQ(Window->Status().Text(), LangString(79));
    // The send button and the mode action become usable only once a port is open, and they are
    // disabled again after closing.
    EXPECT_TRUE(Find<QWidget>(*Window, "bbSendReq")->isEnabled());
    EXPECT_TRUE(Find<QAction>(*Window, "miSoprMode")->isEnabled());
    // The totalizers dialog reads the configuration itself when none was read.
    EXPECT_TRUE(Find<QAction>(*Window, "miSums")->isEnabled());

    // Shown again with a port open, the button has the close text and the list is locked, so the
    // port cannot be changed while connected.
    Window->OpenPortDialog();
    EXPECT_EQ(Button().text(), LangString(78));
    EXPECT_FALSE(List().isEnabled());
    QTest::mouseClick(&Button(), Qt::LeftButton);
    EXPECT_FALSE(PortOpen());
    EXPECT_TRUE(Window->PortDialog().isVisible()); // closing keeps it open
    EXPECT_EQ(Button().text(), LangString(76));
    EXPECT_TRUE(List().isEnabled());
    EXPECT_FALSE(Find<QWidget>(*Window, "bbSendReq")->isEnabled());
    // Escape dismisses the dialog. With no port open, the status line then shows its text in the
    // error colour.
    QTest::keyClick(&Window->PortDialog(), Qt::Key_Escape);
    EXPECT_FALSE(Window->PortDialog().isVisible());
    EXPECT_EQ(Window->Status().Text(), LangString(80));
    EXPECT_EQ(Window->Status().Colour(), StatusColour::Error);
}

// Return typed in the editable list's line edit must reach the dialog's default button, which is
// the open button.
TEST_F(PortDialogTest, EnterOpensThePort)
{
    Window->OpenPortDialog();
    ASSERT_TRUE(Window->PortDialog().isVisible());
    EXPECT_TRUE(Button().isDefault());
    List().setFocus();
    QTest::keyClick(List().lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(PortOpen());
    EXPECT_FALSE(Window->PortDialog().isVisible());
}

// A real round trip: a pseudo-terminal served by the in-process controller is opened by typing its
// device path, and one request is sent over it.
TEST_F(PortDialogTest, OpensATypedPseudoTerminalAndTalksToTheController)
{
    VirtualController controller;
    PtyServer server(controller);
    // If no pseudo-terminal can be made, the test stops here rather than failing in every check
    // below.
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(OpenTypedPort(*Window, server.DevicePath()));
    // The typed path is stored in the port settings as it was typed.
    EXPECT_EQ(Window->CurrentSession().CurrentPort().Settings().Port, server.DevicePath());

    // Address 0 and command 'A' give the header bytes 01 30 30 41 02, and the reply is expected to
    // begin with the same bytes.
    Window->Terminal().SetRequestFromText(HexDump(BuildFrame(0, 'A', "12", "0", "00", "00")));
    QTest::mouseClick(Find<QPushButton>(*Window, "bbSendReq"), Qt::LeftButton);
    EXPECT_EQ(controller.Requests().size(), 1u);
    const QStringList log = Window->Terminal().Log().toPlainText().split(QLatin1Char('\n'));
    // The reply is the last log line. The whole log is printed if the check fails.
    EXPECT_TRUE(log.last().contains(QStringLiteral(" << 01 30 30 41 02"))) << log.join(QLatin1Char('\n')).toStdString();

    // The port is closed through the dialog while the controller and server still exist; both are
    // destroyed at the end of the block.
    Window->OpenPortDialog();
    QTest::mouseClick(&Button(), Qt::LeftButton);
    EXPECT_FALSE(PortOpen());
}

// A device name that does not exist must fail to open, give exactly one message, and leave the
// dialog, its button and the send button as they were.
TEST_F(PortDialogTest, APortThatCannotBeOpenedIsReportedAndTheDialogStays)
{
    Window->OpenPortDialog();
    List().setEditText(QStringLiteral("/dev/nm40-no-such-port"));
    QTest::mouseClick(&Button(), Qt::LeftButton);
    EXPECT_FALSE(PortOpen());
    ASSERT_EQ(Dialogs.Messages().size(), 1);
    // The message, and the system's reason under it.
    const QStringList lines = Dialogs.Messages()[0].Text.split(QLatin1Char('\n'));
    // The message is one line from the language table, with the system's reason on a second line.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], LangString(77));
    // Only the fixed prefix and the numeric error code are compared. The system's own wording
    // after them is left free.
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Не могу открыть COM порт (error code 2: "))) << lines[1].toStdString();
    EXPECT_TRUE(Window->PortDialog().isVisible());
    EXPECT_EQ(Button().text(), LangString(76));
    EXPECT_FALSE(Find<QWidget>(*Window, "bbSendReq")->isEnabled());
}

// The list shows what the system tells of each device, and a USB adapter is
// kept by its stable path, so it is found again in another socket.
TEST_F(PortDialogTest, TheListShowsEachDeviceAndKeepsAUsbAdapterByItsStablePath)
{
    // `socket` is captured by reference in the lister below, so assigning it later lists the same
    // adapter under another socket name, as if it had been plugged in elsewhere.
    const QString stable = QStringLiteral("/dev/serial/by-id/usb-Maker_Adapter_A1B2-if00-port0");
    QString socket = QStringLiteral("ttyUSB0");
    // The adapter entry carries a description, a maker, a serial number and a stable path. "ttyS0"
    // carries only its name.
    Window->PortDialog().SetPortLister([&] {
        return QList<PortListing> {
            {QStringLiteral("ttyS0"), {}, {}, {}, {}},
            {socket, QStringLiteral("USB serial adapter"), QStringLiteral("Maker Ltd"), QStringLiteral("A1B2"), stable},
        };
    });
    // The expected suffix of the adapter's item: an em dash, then the description and maker, then
    // the serial number put into the template `OwnMessage(759)`.
    const QString adapterLine = QStringLiteral(" \u2014 USB serial adapter, Maker Ltd, ")
                                + FormatMessage(OwnMessage(759), QStringLiteral("A1B2"));
    Window->OpenPortDialog();
    // Three items: the two listed devices, then the demo port last.
    ASSERT_EQ(List().count(), 3);
    EXPECT_EQ(List().itemText(0), QStringLiteral("ttyS0"));
    EXPECT_EQ(List().itemText(1), socket + adapterLine);
    EXPECT_EQ(List().itemText(2), DemoPort::Name());
    // The stable path is not part of the item text; it appears in the item's tooltip.
    EXPECT_TRUE(List().itemData(1, Qt::ToolTipRole).toString().contains(stable));

    // Chosen and opened: the stable path is what the port keeps (there is
    // no such device here, so the open is refused).
    List().setCurrentIndex(1);
    // Opening the adapter entry stores its stable path, not its socket name. With no such device
    // present the open fails, which gives the one message checked next.
    QTest::mouseClick(&Button(), Qt::LeftButton);
    EXPECT_EQ(Window->CurrentSession().CurrentPort().Settings().Port, stable);
    ASSERT_EQ(Dialogs.Messages().size(), 1);
    EXPECT_TRUE(Dialogs.Messages()[0].Text.contains(OwnMessage(750))) << Dialogs.Messages()[0].Text.toStdString();
    // The failed open leaves the dialog shown, so it is dismissed here.
    Window->PortDialog().reject();

    // Plugged into another socket: the list shows the adapter chosen.
    socket = QStringLiteral("ttyUSB3");
    Window->OpenPortDialog();
    EXPECT_EQ(List().currentIndex(), 1);
    EXPECT_EQ(List().currentText(), socket + adapterLine);
    Window->PortDialog().reject();

    // Kept by its name before, or its name typed: the stable path is taken.
    for (const bool typed : {false, true}) {
        SCOPED_TRACE(typed ? "typed" : "kept by name");
        // In the typed case the session holds another port, so only the typed text can lead to the
        // adapter.
        Window->CurrentSession().SetPortName(typed ? QStringLiteral("ttyS0") : socket);
        Window->OpenPortDialog();
        if (typed)
            List().setEditText(socket);
        else
            EXPECT_EQ(List().currentIndex(), 1);
        QTest::mouseClick(&Button(), Qt::LeftButton);
        EXPECT_EQ(Window->CurrentSession().CurrentPort().Settings().Port, stable);
        Window->PortDialog().reject();
    }
    // A port without a stable path is kept by its name.
    Window->OpenPortDialog();
    List().setCurrentIndex(0);
    QTest::mouseClick(&Button(), Qt::LeftButton);
    EXPECT_EQ(Window->CurrentSession().CurrentPort().Settings().Port, QStringLiteral("ttyS0"));
}

// Fixture for the port settings dialog: `Box` and `Edit` find its combo boxes and line edits by
// object name, and `Apply` clicks OK.
class ComSettingsTest : public PortDialogTest
{
protected:
    TfComSettings& Dialog() { return Window->ComSettingsDialog(); }
    QComboBox& Box(const char* name) { return *Find<QComboBox>(Dialog(), name); }
    QLineEdit& Edit(const char* name) { return *Find<QLineEdit>(Dialog(), name); }
    void Apply() { QTest::mouseClick(Find<QPushButton>(Dialog(), "bbOK"), Qt::LeftButton); }
};

TEST_F(ComSettingsTest, DataAndStopBitCombinationsAndTimeOutsAreChecked)
{
    struct Case { const char* Name; int DataBits; int StopBits; QString Timeout; int Message; };
    // A non-zero `Message` marks a refused case. Data bits run from 5 to 8, and the stop-bit value
    // is used directly as the item index.
    const Case cases[] = {
        {"8 data bits with 1.5 stop bits", 8, 1, QStringLiteral("200"), 81},
        {"6 data bits with 1.5 stop bits", 6, 1, QStringLiteral("200"), 81},
        {"5 data bits with 2 stop bits", 5, 2, QStringLiteral("200"), 81},
        {"5 data bits with 1.5 stop bits", 5, 1, QStringLiteral("200"), 0},
        {"8 data bits with 2 stop bits", 8, 2, QStringLiteral("200"), 0},
        {"a time-out with a point", 8, 0, QStringLiteral("1.5"), 82},
        {"an empty time-out", 8, 0, QString(), 82},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const qsizetype before = Dialogs.Messages().size();
        Window->OpenComSettings();
        // The item index is the number of data bits minus 5, so 8 data bits is item 3 and 5 data
        // bits is item 0.
        Box("cbByteSize").setCurrentIndex(c.DataBits - 5);
        Box("cbStopBits").setCurrentIndex(c.StopBits);
        Edit("eRTTC").setText(c.Timeout);
        Apply();
        // A refused case adds exactly one message and keeps the dialog open for correction.
        if (c.Message) {
            ASSERT_EQ(Dialogs.Messages().size(), before + 1);
            EXPECT_EQ(Dialogs.Messages().last().Text, LangString(c.Message));
            EXPECT_TRUE(Dialog().isVisible());
            Dialog().reject();
            // Makes sure the refused "1.5" did not reach the settings cut down to 1.
            EXPECT_NE(Window->CurrentSession().CurrentPort().Settings().Timeouts.ReadTotalConstant, 1);
        } else {
            EXPECT_EQ(Dialogs.Messages().size(), before);
            // An accepted case closes the dialog and stores the data bits and stop bits as chosen.
            EXPECT_FALSE(Dialog().isVisible());
            EXPECT_EQ(Window->CurrentSession().CurrentPort().Settings().DataBits, c.DataBits);
            EXPECT_EQ(int(Window->CurrentSession().CurrentPort().Settings().StopBits), c.StopBits);
        }
    }
}

TEST_F(ComSettingsTest, ReadTimeOutsWithWhichAReadCouldWaitForEverAreRefused)
{
    struct Case { const char* Interval; const char* Multiplier; const char* Constant; int Message; };
    // Read time-outs given as interval, multiplier and constant. A case is refused when the
    // multiplier and the constant are both 0, whatever the interval; a non-zero value in either is
    // accepted.
    const Case cases[] = {
        {"0", "0", "0", 226},
        {"200", "0", "0", 226},
        {"0", "0", "800", 0},
        {"0", "50", "0", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Interval) + "/" + c.Multiplier + "/" + c.Constant);
        const qsizetype before = Dialogs.Messages().size();
        Window->OpenComSettings();
        Edit("eRIT").setText(QLatin1String(c.Interval));
        Edit("eRTTM").setText(QLatin1String(c.Multiplier));
        Edit("eRTTC").setText(QLatin1String(c.Constant));
        Apply();
        const PortTimeouts& now = Window->CurrentSession().CurrentPort().Settings().Timeouts;
        if (c.Message) {
            ASSERT_EQ(Dialogs.Messages().size(), before + 1);
            EXPECT_EQ(Dialogs.Messages().last().Text, OwnMessage(228));
            EXPECT_TRUE(Dialog().isVisible());
            Dialog().reject();
            // The read time-outs kept after a refusal must still be ones under which a read ends.
            EXPECT_FALSE(ReadCanWaitForever(now));
        } else {
            EXPECT_EQ(Dialogs.Messages().size(), before);
            EXPECT_FALSE(Dialog().isVisible());
            // The expected constant is parsed from the same digits as were typed.
            EXPECT_EQ(now.ReadTotalConstant, QByteArray(c.Constant).toInt());
        }
    }
}

// A setting the open pseudo-terminal rejects must leave both the stored settings and the
// connection as they were.
TEST_F(ComSettingsTest, ASettingTheOpenPortRefusesIsNotKept)
{
    VirtualController controller;
    PtyServer server(controller);
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(OpenTypedPort(*Window, server.DevicePath()));
    // A copy of the settings that opened the port, compared whole after the refused apply.
    const PortSettings working = Window->CurrentSession().CurrentPort().Settings();

    // A pseudo-terminal has no parity.
    Window->OpenComSettings();
    // The `Parity` value is used directly as the item index.
    Box("cbParity").setCurrentIndex(int(Parity::Even));
    Apply();
    ASSERT_EQ(Dialogs.Messages().size(), 1);
    // The message names the setting that was refused.
    EXPECT_TRUE(Dialogs.Messages()[0].Text.contains(QStringLiteral("Even parity"))) << Dialogs.Messages()[0].Text.toStdString();
    EXPECT_EQ(Window->CurrentSession().CurrentPort().Settings(), working);
    EXPECT_TRUE(PortOpen());

    // So the settings stored at exit are those that worked.
    Window->close();
    QSettings store(QStringLiteral("Zarod"), QStringLiteral("NM-40"));
    EXPECT_EQ(store.value(QStringLiteral("ComPort/Parity")).toString(), QStringLiteral("None"));
}

TEST_F(ComSettingsTest, DtrHandshakeSaysWhatItDoes)
{
    // The DTR box's tooltip must describe the mode, and it is checked without opening the dialog.
    EXPECT_TRUE(Box("cbDTR").toolTip().contains(QStringLiteral("DTR поднят"))) << Box("cbDTR").toolTip().toStdString();
}

TEST_F(ComSettingsTest, TimeOutBoxesTakeOnlyDigitsAndThePoint)
{
    Window->OpenComSettings();
    QLineEdit& box = Edit("eRIT");
    box.clear();
    // Letters and the minus sign are dropped as the keys are typed. Digits and the point are kept.
    QTest::keyClicks(&box, QStringLiteral("1a-2.3x456"));
    // From "1a-2.3x456" only "12.34" remains, so the trailing 5 and 6 are dropped as well.
    EXPECT_EQ(box.text(), QStringLiteral("12.34"));
}

// With the demo port open, applying changes the live port's rate and read interval, and the echo
// box reaches the exchange engine. The port must stay open throughout.
TEST_F(ComSettingsTest, ApplyingReachesAnOpenPortAndTheEchoSetting)
{
    Window->OpenPortDialog();
    QTest::mouseClick(&Button(), Qt::LeftButton);
    ASSERT_TRUE(PortOpen());
    Window->OpenComSettings();
    // The dialog shows the name of the port that is open.
    EXPECT_EQ(Find<QLabel>(Dialog(), "pCOMName")->text(), DemoPort::Name());
    Box("cbBaudRate").setCurrentText(QStringLiteral("19200"));
    Edit("eRIT").setText(QStringLiteral("150"));
    Find<QCheckBox>(Dialog(), "chEcho")->setChecked(true);
    Apply();
    const PortSettings& now = Window->CurrentSession().CurrentPort().Settings();
    EXPECT_EQ(now.BaudRate, 19200);
    EXPECT_EQ(now.Timeouts.ReadInterval, 150);
    EXPECT_TRUE(Window->CurrentSession().Engine().EchoEnabled);
    EXPECT_TRUE(PortOpen());
}

// The defaults button resets every list and time-out box but leaves the echo box alone.
TEST_F(ComSettingsTest, DefaultsLeaveTheEchoAsItIs)
{
    Window->OpenComSettings();
    Find<QCheckBox>(Dialog(), "chEcho")->setChecked(true);
    Box("cbBaudRate").setCurrentText(QStringLiteral("300"));
    Box("cbParity").setCurrentIndex(2);
    Box("cbRTS").setCurrentIndex(0);
    Edit("eWTTC").setText(QStringLiteral("9"));
    // Every widget was first moved away from its default, so each check below shows a real reset.
    QTest::mouseClick(Find<QPushButton>(Dialog(), "bbDefault"), Qt::LeftButton);
    EXPECT_EQ(Box("cbBaudRate").currentText(), QStringLiteral("9600"));
    // Index 3 means 8 data bits.
    EXPECT_EQ(Box("cbByteSize").currentIndex(), 3);
    EXPECT_EQ(Box("cbStopBits").currentIndex(), 0);
    EXPECT_EQ(Box("cbParity").currentIndex(), 0);
    EXPECT_EQ(Box("cbRTS").currentIndex(), 3);
    EXPECT_EQ(Box("cbDTR").currentIndex(), 1);
    // The five time-out boxes, in order, with their default values.
    const char* names[] = {"eRIT", "eRTTM", "eRTTC", "eWTTM", "eWTTC"};
    const char* values[] = {"200", "50", "800", "50", "200"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Edit(names[i]).text(), QLatin1String(values[i])) << names[i];
    EXPECT_TRUE(Find<QCheckBox>(Dialog(), "chEcho")->isChecked());
}

// A rate that is not among the 11 listed items is shown through an extra item and must survive an
// apply that changed only the echo box.
TEST_F(ComSettingsTest, ARateOutsideTheListSurvivesApplyingOtherChanges)
{
    PortSettings odd = Window->CurrentSession().CurrentPort().Settings();
    odd.BaudRate = 56000;
    Window->CurrentSession().SetPortSettings(odd);
    Window->OpenComSettings();
    // The odd rate is shown as the current text.
    EXPECT_EQ(Box("cbBaudRate").currentText(), QStringLiteral("56000"));
    Find<QCheckBox>(Dialog(), "chEcho")->setChecked(true);
    Apply();
    EXPECT_EQ(Window->CurrentSession().CurrentPort().Settings().BaudRate, 56000);
    // Shown again with a listed rate, the extra item is gone.
    Window->OpenComSettings();
    Box("cbBaudRate").setCurrentText(QStringLiteral("9600"));
    Apply();
    Window->OpenComSettings();
    EXPECT_EQ(Box("cbBaudRate").findText(QStringLiteral("56000")), -1);
    Dialog().reject();
}

TEST_F(ComSettingsTest, ListTextsComeFromTheLanguageTable)
{
    // The list texts are built from language-table strings. They are read without opening the
    // dialog.
    EXPECT_EQ(Box("cbParity").itemText(0), LangString(170));
    EXPECT_EQ(Box("cbRTS").itemText(3), LangString(178) + QStringLiteral(" RTS"));
    EXPECT_EQ(Box("cbDTR").itemText(2), LangString(177));
    EXPECT_EQ(Box("cbByteSize").itemText(3), QStringLiteral("8 ") + LangString(169));
    // Eleven rates are listed when there is no extra item.
    EXPECT_EQ(Box("cbBaudRate").count(), 11);
}
} // namespace

NM40_UI_TEST_MAIN()
