// The window on a line behind a device server: the port dialog's network
// address and the addresses it remembers, the status line and the title, the
// terminal page through the server, a new controller rate a raw server
// cannot follow, and what the port settings dialog says of a raw server's
// line. The server is the virtual controller on a
// pseudo-terminal behind the simulator's own raw TCP listener on 127.0.0.1.
#include "support/ui_test_env.h"

#include "base/message_format.h"
#include "base/own_messages.h"
#include "link/exchange_log.h"
#include "link/frame.h"
#include "param_list/param_list.h"
#include "sim/pty_server.h"
#include "sim/tcp_listener.h"
#include "support/ser2net.h"
#include "ui/common/shell_services.h"
#include "ui/common/status_line.h"
#include "ui/link/com_settings_dialog.h"
#include "ui/link/terminal_page.h"
#include "ui/params/params_page.h"
#include "ui/params/rparam_dialog.h"

#include <QComboBox>
#include <QCompleter>
#include <QAbstractItemView>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <cerrno>
#include <cstring>

namespace {
class NetworkPortWindowTest : public DemoWindowTest
{
protected:
    void SetUp() override
    {
        DemoWindowTest::SetUp();
        Window->PortDialog().SetPortLister([] { return QStringList {QStringLiteral("/dev/ttyS0")}; });
    }

    // The controller behind a raw TCP server; its name, "tcp://127.0.0.1:N".
    QString StartServer()
    {
        EXPECT_TRUE(Line.Start());
        Listener = std::make_unique<TcpListener>(Line.DevicePath());
        QString why;
        EXPECT_TRUE(Listener->Start(QStringLiteral("127.0.0.1:0"), &why)) << qPrintable(why);
        return QStringLiteral("tcp://") + Listener->Address();
    }
    void TearDown() override
    {
        DemoWindowTest::TearDown();
        if (Listener)
            Listener->Stop();
        Line.Stop();
    }

    QComboBox& List() { return *Find<QComboBox>(Window->PortDialog(), "ComComboBox1"); }
    QLineEdit& Host() { return *Find<QLineEdit>(Window->PortDialog(), "edHost"); }
    QSpinBox& TcpPort() { return *Find<QSpinBox>(Window->PortDialog(), "seTcpPort"); }
    QComboBox& Mode() { return *Find<QComboBox>(Window->PortDialog(), "cbNetMode"); }
    QPushButton& Button() { return *Find<QPushButton>(Window->PortDialog(), "BitBtn1"); }
    bool PortOpen() { return Window->CurrentSession().CurrentPort().Connected(); }
    // Opens the server's port in the port dialog, enters the write password
    // and shows the parameters page; false when the port did not open.
    bool OpenOnTheParamsPage(const QString& name)
    {
        if (!OpenTypedPort(*Window, name))
            return false;
        Window->activateWindow();
        Window->CurrentSession().Commands().EnterWritePassword(QStringLiteral("1234"));
        Find<QTabWidget>("PageControl1")->setCurrentWidget(&Window->Params());
        return true;
    }
    QString PortField() { return Find<QLabel>("lPortState")->text(); }

    // Types an address into the fields as the engineer would: the host, the
    // port number, then the mode chosen with the arrow keys.
    void TypeAddress(const QString& host, quint16 port, bool raw)
    {
        Host().setFocus();
        QTest::keyClicks(&Host(), host);
        TcpPort().setFocus();
        TcpPort().selectAll();
        QTest::keyClicks(&TcpPort(), QString::number(port));
        Mode().setFocus();
        QTest::keyClick(&Mode(), raw ? Qt::Key_Down : Qt::Key_Up);
    }

    void StoreRecent(const QStringList& names)
    {
        QSettings(QStringLiteral("Zarod"), QStringLiteral("NM-40")).setValue(QStringLiteral("PortDialog/RecentAddresses"), names);
    }

    VirtualController Controller;
    PtyServer Line {Controller};
    std::unique_ptr<TcpListener> Listener;
};

// The whole way: an address typed in the fields, the port opened, the
// status line and title naming it, a request from the terminal page reaching
// the controller byte for byte, the address remembered for next time.
TEST_F(NetworkPortWindowTest, AnAddressTypedInTheFieldsOpensTheServerAndTheTerminalTalksThroughIt)
{
    const QString name = StartServer();
    ASSERT_FALSE(HasFailure());
    const quint16 port = quint16(name.section(QLatin1Char(':'), -1).toUInt());
    const QString caption = Window->windowTitle();

    Window->OpenPortDialog();
    ASSERT_TRUE(Window->PortDialog().isVisible());
    TypeAddress(QStringLiteral("127.0.0.1"), port, true);
    EXPECT_EQ(List().currentText(), name);
    QTest::mouseClick(&Button(), Qt::LeftButton);
    ASSERT_TRUE(PortOpen()) << (Dialogs.Messages().isEmpty() ? "" : qPrintable(Dialogs.Messages().last().Text));
    EXPECT_EQ(Window->CurrentSession().CurrentPort().Settings().Port, name);
    // The rate of a raw server's line is the server's: the field names the
    // address alone.
    EXPECT_EQ(PortField(), name);
    EXPECT_EQ(Window->windowTitle(), caption + QStringLiteral(" \u2014 ") + name);

    Window->activateWindow();
    const QByteArray request = BuildFrame(0, 'A', "12", "0", "00", "00");
    Window->Terminal().SetRequestFromText(HexDump(request));
    QTest::mouseClick(Find<QPushButton>("bbSendReq"), Qt::LeftButton);
    ASSERT_EQ(Controller.Requests().size(), 1u);
    EXPECT_EQ(Controller.Requests()[0], request);
    const QStringList log = Window->Terminal().Log().toPlainText().split(QLatin1Char('\n'));
    EXPECT_TRUE(log.last().contains(QStringLiteral(" << 01 30 30 41 02"))) << log.join(QLatin1Char('\n')).toStdString();

    EXPECT_EQ(Window->PortDialog().RecentAddresses(), QStringList {name});
    Window->OpenPortDialog();
    EXPECT_FALSE(Window->PortDialog().findChild<QGroupBox*>(QStringLiteral("gbNetwork"))->isEnabled());
    QTest::mouseClick(&Button(), Qt::LeftButton);
    EXPECT_FALSE(PortOpen());
    EXPECT_EQ(Window->windowTitle(), caption);
    EXPECT_EQ(PortField(), LangString(111));
    // Listed for next time, with the kind of server it is.
    const int item = List().findData(name);
    ASSERT_GE(item, 0);
    EXPECT_EQ(List().itemText(item), name + QStringLiteral(" \u2014 ") + OwnMessage(878));
}

// An RFC 2217 port sets the line: the status line gives its rate as for a
// serial port.
TEST_F(NetworkPortWindowTest, AServerThatSetsTheLineShowsItsRateInTheStatusLine)
{
    if (Ser2net::Program().isEmpty())
        GTEST_SKIP() << "ser2net is not installed (Debian package ser2net)";
    ASSERT_TRUE(Line.Start());
    Ser2net server;
    const QString why = server.Start(Line.DevicePath(), Ser2net::Mode::Rfc2217);
    ASSERT_TRUE(why.isEmpty()) << qPrintable(why);
    Window->OpenPortDialog();
    List().setEditText(server.PortName());
    QTest::mouseClick(&Button(), Qt::LeftButton);
    ASSERT_TRUE(PortOpen());
    EXPECT_EQ(PortField(), server.PortName() + QStringLiteral(", 9600"));
    EXPECT_TRUE(Window->windowTitle().endsWith(QStringLiteral(" \u2014 ") + server.PortName()));
    Window->OpenPortDialog();
    QTest::mouseClick(&Button(), Qt::LeftButton);
}

// The addresses kept come back latest first, each listed once in its usual
// spelling; a line the store holds that is no address is not offered.
// Choosing one fills the fields, and the fields changed choose the name.
TEST_F(NetworkPortWindowTest, RememberedAddressesAreListedAndFillTheFields)
{
    StoreRecent({QStringLiteral("rfc2217://10.0.0.5:2001"), QStringLiteral("TCP://station-7:4001"),
                 QStringLiteral("tcp://station-7:4001"), QStringLiteral("/dev/ttyS1"), QStringLiteral("tcp://[::1]:4002"),
                 QStringLiteral("tcp://10.0.0.5:2001")});
    Window->OpenPortDialog();
    const QStringList expected {QStringLiteral("rfc2217://10.0.0.5:2001"), QStringLiteral("tcp://station-7:4001"),
                                QStringLiteral("tcp://[::1]:4002"), QStringLiteral("tcp://10.0.0.5:2001")};
    EXPECT_EQ(Window->PortDialog().RecentAddresses(), expected);
    // The serial port and DEMO first, then the addresses.
    ASSERT_EQ(List().count(), 2 + expected.size());
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(List().itemData(2 + i).toString(), expected[i]);
    EXPECT_EQ(List().itemText(2), expected[0] + QStringLiteral(" \u2014 ") + OwnMessage(877));

    const struct
    {
        int Item;
        QString Host;
        int Port;
        int Mode;
    } rows[] = {
        {2, QStringLiteral("10.0.0.5"), 2001, 0},
        {3, QStringLiteral("station-7"), 4001, 1},
        {4, QStringLiteral("::1"), 4002, 1},
    };
    for (const auto& row : rows) {
        List().setCurrentIndex(row.Item);
        EXPECT_EQ(Host().text(), row.Host) << row.Item;
        EXPECT_EQ(TcpPort().value(), row.Port) << row.Item;
        EXPECT_EQ(Mode().currentIndex(), row.Mode) << row.Item;
    }

    // The first address with the other mode is the last one listed.
    List().setCurrentIndex(2);
    Mode().setFocus();
    QTest::keyClick(&Mode(), Qt::Key_Down);
    EXPECT_EQ(List().currentIndex(), 5);
    // A port number not listed makes a name of its own.
    TcpPort().setFocus();
    TcpPort().selectAll();
    QTest::keyClicks(&TcpPort(), QStringLiteral("2002"));
    EXPECT_EQ(List().currentText(), QStringLiteral("tcp://10.0.0.5:2002"));
    // The serial port chosen: the fields stay as they were.
    List().setCurrentIndex(0);
    EXPECT_EQ(List().currentText(), QStringLiteral("/dev/ttyS0"));
    EXPECT_EQ(Host().text(), QStringLiteral("10.0.0.5"));
}

// A typed prefix of a remembered address stays what was typed: the
// remembered ones are offered in a list below the line, each whole, and the
// button opens the address typed, not the longer one.
TEST_F(NetworkPortWindowTest, ATypedPrefixIsNeverCompletedToARememberedAddress)
{
    const QString remembered = QStringLiteral("tcp://127.0.0.1:47311");
    const QString typed = QStringLiteral("tcp://127.0.0.1:4731");
    StoreRecent({remembered, QStringLiteral("rfc2217://10.0.0.5:2001")});
    Window->OpenPortDialog();
    QLineEdit& line = *List().lineEdit();
    line.setFocus();
    line.selectAll();
    QTest::keyClicks(&line, typed);
    EXPECT_EQ(line.text(), typed);
    EXPECT_EQ(List().currentText(), typed);

    QCompleter* offered = List().completer();
    ASSERT_TRUE(offered);
    EXPECT_NE(offered->completionMode(), QCompleter::InlineCompletion);
    QStringList rows;
    for (int i = 0; i < offered->completionCount(); ++i) {
        offered->setCurrentRow(i);
        rows << offered->currentCompletion();
    }
    const QString whole = remembered + QStringLiteral(" \u2014 ") + OwnMessage(878);
    EXPECT_EQ(rows, QStringList {whole});
    EXPECT_GE(offered->popup()->minimumWidth(), offered->popup()->fontMetrics().horizontalAdvance(whole));
    EXPECT_EQ(line.text(), typed) << "looking through the offers leaves the line";

    // Opened as typed: nothing listens there, and the other server is not
    // asked either.
    QTest::mouseClick(&Button(), Qt::LeftButton);
    EXPECT_EQ(Window->CurrentSession().CurrentPort().Settings().Port, typed);
}

// An address nothing answers at is refused with the system's reason and
// not remembered; a name that is no address says what is wrong with it.
TEST_F(NetworkPortWindowTest, AnAddressThatCannotBeOpenedIsToldAndNotRemembered)
{
    const QString nobody = QStringLiteral("tcp://127.0.0.1:%1").arg(Ser2net::FreePort());
    const QString wrong = QStringLiteral("tcp://127.0.0.1:70000");
    const struct
    {
        QString Name;
        QString Reason;
    } rows[] = {
        {nobody, QString::fromLocal8Bit(std::strerror(ECONNREFUSED))},
        {wrong, FormatMessage(OwnMessage(702), wrong, QStringLiteral("70000"))},
    };
    for (const auto& row : rows) {
        const qsizetype before = Dialogs.Messages().size();
        Window->OpenPortDialog();
        List().setEditText(row.Name);
        QTest::mouseClick(&Button(), Qt::LeftButton);
        EXPECT_FALSE(PortOpen()) << qPrintable(row.Name);
        ASSERT_EQ(Dialogs.Messages().size(), before + 1) << qPrintable(row.Name);
        const QString text = Dialogs.Messages().last().Text;
        EXPECT_TRUE(text.startsWith(LangString(77) + QLatin1Char('\n'))) << qPrintable(text);
        EXPECT_TRUE(text.contains(row.Reason)) << qPrintable(text);
        EXPECT_TRUE(Window->PortDialog().isVisible());
        EXPECT_TRUE(Window->PortDialog().RecentAddresses().isEmpty());
        EXPECT_EQ(Window->windowTitle().contains(row.Name), false);
    }
}

// Behind a raw server the controller's new line rate cannot be followed: a
// write all that writes it stops there, saying to set the rate at the
// server, and the port keeps the rate so the next run goes through.
TEST_F(NetworkPortWindowTest, AWriteAllThatChangesTheRateOnARawServerStopsAndSaysSo)
{
    const QString name = StartServer();
    ASSERT_FALSE(HasFailure());
    Controller.SetParamValue(0, 42, "000005"); // 19200; the port is at 9600
    ASSERT_TRUE(OpenOnTheParamsPage(name));
    ParamsPage& page = Window->Params();
    page.ReadAllParams();
    ASSERT_LT(page.List().FindRowByCode(42), page.List().RowCount() - 1) << "rows follow the rate";

    Controller.ClearRequests();
    page.WriteAllParams();
    const QString said = FormatMessage(OwnMessage(870), QStringLiteral("19200"), name);
    EXPECT_TRUE(Window->Status().Text().contains(said)) << qPrintable(Window->Status().Text());
    EXPECT_EQ(Window->CurrentSession().CurrentPort().Settings().BaudRate, 19200);
    std::vector<QByteArray> writes;
    for (const QByteArray& request : Controller.Requests())
        if (request[3] == 'B')
            writes.push_back(request);
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.back().mid(5, 6), QByteArray("000042"));

    // The rate kept is the controller's now: the next write all goes through.
    Controller.ClearRequests();
    page.WriteAllParams();
    EXPECT_FALSE(Window->Status().Text().contains(said)) << qPrintable(Window->Status().Text());
    EXPECT_NE(Controller.Requests().back().mid(5, 6), QByteArray("000042"));
}

// A single write of the controller's line rate behind a raw server, an edit
// on the parameters page or a write in the dialog for any parameter: the
// status says to set the rate at the server, and no readiness wait or
// "written" hides it.
TEST_F(NetworkPortWindowTest, ASingleRateWriteOnARawServerSaysToSetTheServer)
{
    const QString name = StartServer();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(OpenOnTheParamsPage(name));
    ParamsPage& page = Window->Params();

    // The option of 19200 chosen in the value cell of code 42.
    QTreeWidget& view = page.View();
    QTreeWidgetItem* item = view.topLevelItem(page.List().FindRowByCode(42));
    view.scrollToItem(item);
    const QHeaderView* header = view.header();
    const QPoint cell(header->sectionViewportPosition(3) + header->sectionSize(3) / 2, view.visualItemRect(item).center().y());
    QTest::mouseClick(view.viewport(), Qt::RightButton, Qt::NoModifier, cell);
    QComboBox* options = Find<QComboBox>("cbParam");
    ASSERT_TRUE(options->isVisible());
    options->hidePopup();
    Controller.ClearRequests();
    emit options->activated(5);
    EXPECT_EQ(Controller.ParamValue(0, 42), QByteArray("000005"));
    EXPECT_EQ(Window->Status().Text(), FormatMessage(OwnMessage(870), QStringLiteral("19200"), name));
    EXPECT_EQ(Window->Status().Colour(), StatusColour::Error);
    const QByteArray last = Controller.Requests().back();
    EXPECT_EQ(last[3] + last.mid(5, 6), QByteArray("B000042")) << "nothing is sent after it";

    // The same in the dialog, at the controller's own address.
    TfRParam& dialog = Window->RandomParamDialog();
    dialog.findChild<QSpinBox*>(QStringLiteral("SpinEdit1"))->setValue(0);
    dialog.findChild<QSpinBox*>(QStringLiteral("SpinEdit2"))->setValue(42);
    dialog.findChild<QLineEdit*>(QStringLiteral("Edit2"))->setText(QStringLiteral("6"));
    dialog.WriteValue();
    EXPECT_EQ(Controller.ParamValue(0, 42), QByteArray("000006"));
    EXPECT_EQ(dialog.StatusText(), FormatMessage(OwnMessage(870), QStringLiteral("38400"), name));
}

// The title keeps naming the open server through a language switch (the
// language's own caption before it), the dialog's fields take the
// language's texts, and a server that drops the connection takes the name
// off the title and the status line.
TEST(NetworkPortTitle, FollowsTheLanguageAndTheConnection)
{
    QTemporaryDir data;
    for (const char* tag : {"A", "B"})
        WriteCp1251(QDir(data.path()).filePath(QStringLiteral("%1.lng").arg(QLatin1String(tag))),
                    QStringLiteral("[Common]\nName=%1\nCode=%1%1\n[Strings]\nS872=Server %1\n[Form1]\nCaption=Title %1\n")
                        .arg(QLatin1String(tag)));
    VirtualController controller;
    PtyServer line(controller);
    ASSERT_TRUE(line.Start());
    TcpListener listener(line.DevicePath());
    ASSERT_TRUE(listener.Start(QStringLiteral("127.0.0.1:0")));
    const QString name = QStringLiteral("tcp://") + listener.Address();
    ScriptedDialogService boxes;
    {
        const std::unique_ptr<TForm1> window = StartDemoWindow(data.path());
        window->show();
        window->OpenPortDialog();
        TfPort& dialog = window->PortDialog();
        dialog.findChild<QComboBox*>(QStringLiteral("ComComboBox1"))->setEditText(name);
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("BitBtn1")), Qt::LeftButton);
        ASSERT_TRUE(window->CurrentSession().CurrentPort().Connected());

        auto* panel = window->findChild<QLabel*>(QStringLiteral("pLng"));
        ASSERT_TRUE(panel);
        for (int step = 0; step < 2; ++step) {
            QTest::mouseClick(panel, Qt::LeftButton);
            const QString tag = panel->text().left(1);
            EXPECT_EQ(window->windowTitle(), QStringLiteral("Title ") + tag + QStringLiteral(" \u2014 ") + name);
            EXPECT_EQ(dialog.findChild<QGroupBox*>(QStringLiteral("gbNetwork"))->title(), QStringLiteral("Server ") + tag);
        }
        const QString caption = window->windowTitle().section(QStringLiteral(" \u2014 "), 0, 0);

        listener.DropConnection();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window->CurrentSession().CurrentPort().Connected(); }, 5000));
        EXPECT_EQ(window->windowTitle(), caption);
        EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("lPortState"))->text(), LangString(111));
    }
    listener.Stop();
    line.Stop();
}

// The port settings dialog tells that a raw server's line settings are the
// server's; a port that sets its line says nothing of the kind.
TEST(ComSettingsLineNote, ARawServersLineSettingsAreSaidToBeTheServers)
{
    FillDefaultLangTable();
    const struct
    {
        const char* Port;
        bool Note;
    } rows[] = {
        {"tcp://10.0.0.5:4001", true},
        {"rfc2217://10.0.0.5:2001", false},
        {"/dev/ttyUSB0", false},
        {"DEMO", false},
    };
    TfComSettings dialog;
    dialog.show();
    auto* note = dialog.findChild<QLabel*>(QStringLiteral("lLineNote"));
    ASSERT_TRUE(note);
    for (const auto& row : rows) {
        PortSettings settings;
        settings.Port = QLatin1String(row.Port);
        dialog.Fill(settings, false);
        EXPECT_EQ(note->isVisible(), row.Note) << row.Port;
        if (row.Note) {
            EXPECT_EQ(note->text(), FormatMessage(OwnMessage(871), settings.Port));
        }
        // The boxes a raw server does not take from here cannot be changed;
        // the time-outs and the echo suppression can.
        for (const char* box : {"cbBaudRate", "cbByteSize", "cbStopBits", "cbParity", "cbRTS", "cbDTR"})
            EXPECT_EQ(dialog.findChild<QWidget*>(QLatin1String(box))->isEnabled(), !row.Note) << row.Port << ' ' << box;
        for (QLineEdit* timeout : dialog.findChildren<QLineEdit*>())
            EXPECT_TRUE(timeout->isEnabled()) << row.Port;
        // The defaults keep the port, and so the note.
        dialog.SetDefaults();
        EXPECT_EQ(note->isVisible(), row.Note) << row.Port;
    }
}
} // namespace

NM40_UI_TEST_MAIN()
