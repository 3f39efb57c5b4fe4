// The real I/O path: SerialPort against the virtual controller served on a
// pseudo-terminal made in this process.
#include "link/exchange.h"
#include "link/port_error.h"
#include "link/serial_port.h"
#include "sim/pty_server.h"
#include "support/recording_log.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {
class SerialPortTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Server.Start());
        PortSettings settings;
        settings.Port = Server.DevicePath();
        settings.Timeouts = {50, 5, 150, 5, 100};
        Port.SetSettings(settings);
        Port.Open();
        Engine.SetLogSink(&Log);
    }

    void SetFaults(auto&& edit)
    {
        SimFaults faults = Controller.Faults();
        edit(faults);
        Controller.SetFaults(faults);
    }

    int argc = 1;
    char arg0[8] = "test";
    char* argv[1] = {arg0};
    QCoreApplication App {argc, argv};
    VirtualController Controller;
    PtyServer Server {Controller};
    SerialPort Port;
    ExchangeEngine Engine {Port};
    RecordingLog Log;
};
} // namespace

TEST_F(SerialPortTest, ExchangesOverAPseudoTerminal)
{
    ASSERT_TRUE(Port.Connected());
    QByteArray frame = BuildFrame(0, 'A', "12", "0", "00", "00");
    ASSERT_EQ(Engine.Exchange(frame, true), 0);
    EXPECT_EQ(frame, BuildFrame(0, 'A', "12", "0", "00", "00"));
    ASSERT_EQ(Controller.Requests().size(), 1u);
    EXPECT_EQ(Controller.Requests()[0], BuildFrame(0, 'A', "12", "0", "00", "00"));
}

TEST_F(SerialPortTest, SilentLineTimesOutAtTheTotalTimeout)
{
    SetFaults([](SimFaults& f) { f.Silent = true; });
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(Port.Read(22).isEmpty());
    const qint64 elapsed = timer.elapsed();
    EXPECT_GE(elapsed, 150 + 22 * 5);
    EXPECT_LT(elapsed, 150 + 22 * 5 + 1000) << "the read must end at its time-out";

    QByteArray frame = BuildFrame(0, 'A', "12", "0", "00", "00");
    EXPECT_EQ(Engine.Exchange(frame, true), 101);
    EXPECT_EQ(Log.Lines.last(), QStringLiteral("<< "));
}

TEST_F(SerialPortTest, ShortReplyEndsAtTheIntervalTimeout)
{
    SetFaults([](SimFaults& f) { f.ShortReply = 10; });
    QByteArray frame = BuildFrame(0, 'A', "12", "0", "00", "00");
    EXPECT_EQ(Engine.Exchange(frame, true), 103);
    EXPECT_EQ(frame.size(), 10);
}

TEST_F(SerialPortTest, EchoOnTheLineIsSwallowed)
{
    Server.Stop();
    PtyServer echoing(Controller, LineOptions {true, 0});
    ASSERT_TRUE(echoing.Start());
    PortSettings settings = Port.Settings();
    settings.Port = echoing.DevicePath();
    Port.Close();
    Port.SetSettings(settings);
    Port.Open();
    Engine.EchoEnabled = true;
    QByteArray frame = BuildFrame(3, 'A', "22", "0", "00", "00");
    ASSERT_EQ(Engine.Exchange(frame, true), 0);
    ReplyFields fields;
    ASSERT_EQ(ParseReply(frame, 3, 'A', fields), 0);
    EXPECT_EQ(fields.Field1, "000022");
}

TEST_F(SerialPortTest, PurgeDropsALateReply)
{
    SetFaults([](SimFaults& f) { f.DelayMs = 300; });
    QByteArray first = BuildFrame(0, 'A', "12", "0", "00", "00");
    EXPECT_EQ(Engine.Exchange(first, true), 101);
    SetFaults([](SimFaults& f) { f.DelayMs = 0; });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    QByteArray second = BuildFrame(0, 'A', "5", "0", "00", "00");
    ASSERT_EQ(Engine.Exchange(second, true), 0);
    ReplyFields fields;
    ASSERT_EQ(ParseReply(second, 0, 'A', fields), 0);
    EXPECT_EQ(fields.Field1, "000005");
}

TEST_F(SerialPortTest, CriticalReportArrivesThroughTheNotification)
{
    QStringList shown;
    Engine.SetFatalReportHandler([&](const QString& text) { shown << text; });
    Server.SendUnsolicited(VirtualController::CriticalReport(0x0102, "\x05"));
    QElapsedTimer timer;
    timer.start();
    while (shown.isEmpty() && timer.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(QStringLiteral(": 0x0102,")));
}

TEST(SerialPortOpen, MissingDeviceRaisesThePortError)
{
    SerialPort port;
    PortSettings settings;
    settings.Port = QStringLiteral("/dev/nm40-no-such-port");
    port.SetSettings(settings);
    try {
        port.Open();
        FAIL() << "opened a missing device";
    } catch (const PortError& error) {
        EXPECT_EQ(error.Code(), PortErrorCode::Open);
        EXPECT_TRUE(error.Text().startsWith(QStringLiteral("Не могу открыть COM порт (win error code: ")));
    }
    EXPECT_FALSE(port.Connected());
}
