// The real I/O path: SerialPort against the virtual controller served on a
// pseudo-terminal made in this process.
#include "base/own_messages.h"
#include "link/commands.h"
#include "link/exchange.h"
#include "link/port_error.h"
#include "link/serial_port.h"
#include "sim/pty_server.h"
#include "support/recording_log.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <thread>

#include <linux/serial.h>

namespace {
// Each test gets a pseudo-terminal served by its own VirtualController, a SerialPort opened on it,
// and an ExchangeEngine that logs into Log. Members are built in declaration order, so the
// QCoreApplication exists before the port, the controller before the PtyServer that serves it, and
// the port before the engine bound to it.
class SerialPortTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Start must succeed before DevicePath is read, because that path becomes the port name in
        // the settings.
        ASSERT_TRUE(Server.Start());
        PortSettings settings;
        settings.Port = Server.DevicePath();
        // These time-outs hold for every test that does not replace them. As the silent-line test
        // shows, a read of 22 bytes is bounded by 150 ms plus 5 ms per byte asked for: 150 + 22 ×
        // 5 = 260 ms.
        settings.Timeouts = {50, 5, 150, 5, 100};
        Port.SetSettings(settings);
        // The tests that check Connected() or exchange at once rely on this open having succeeded
        // on the pty path set just before.
        Port.Open();
        // With the sink set, tests can check the engine's lines, such as the "<< " line for no
        // reply and the "!! " line for a device gone.
        Engine.SetLogSink(&Log);
    }

    void SetFaults(auto&& edit)
    {
        // The faults are read, edited and written back, so only the fields the lambda touches
        // change. Faults set earlier in the same test stay in force.
        SimFaults faults = Controller.Faults();
        edit(faults);
        Controller.SetFaults(faults);
    }

    // The port moved to another line served here, its settings kept but
    // for what `edit` changes; the fixture's own line stops.
    void MoveTo(PtyServer& line, const std::function<void(PortSettings&)>& edit = {})
    {
        // The fixture's line stops before the new one starts, so only one served line is live at a
        // time.
        Server.Stop();
        ASSERT_TRUE(line.Start());
        PortSettings settings = Port.Settings();
        settings.Port = line.DevicePath();
        if (edit)
            edit(settings);
        // The port is closed before the new settings go in, so the new path and line settings take
        // effect at the following Open and not on a live handle.
        Port.Close();
        Port.SetSettings(settings);
        Port.Open();
    }

    // Reads parameter `code` at `address` and checks field 1 of the reply.
    void ExpectRead(std::uint8_t address, const char* code, const char* field1)
    {
        // Exchange overwrites the request buffer with the reply. ParseReply then checks that reply
        // against the same address and command letter before field 1 is compared.
        QByteArray frame = BuildFrame(address, 'A', code, "0", "00", "00");
        ASSERT_EQ(Engine.Exchange(frame, true), Results::Ok);
        ReplyFields fields;
        ASSERT_EQ(ParseReply(frame, address, 'A', fields), Results::Ok);
        EXPECT_EQ(fields.Field1, field1);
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
    ASSERT_EQ(Engine.Exchange(frame, true), Results::Ok);
    // The reply to parameter "12" here is the same frame as the request, so the buffer's contents
    // alone do not prove an answer came. The request record checked next does.
    EXPECT_EQ(frame, BuildFrame(0, 'A', "12", "0", "00", "00"));
    // Exactly one request reached the controller, byte for byte as built.
    ASSERT_EQ(Controller.Requests().size(), 1u);
    EXPECT_EQ(Controller.Requests()[0], BuildFrame(0, 'A', "12", "0", "00", "00"));
}

TEST_F(SerialPortTest, SilentLineTimesOutAtTheTotalTimeout)
{
    SetFaults([](SimFaults& f) { f.Silent = true; });
    QElapsedTimer timer;
    timer.start();
    // A silent line makes the raw read return empty once its bound has passed. The bound is at
    // least 260 ms, and the test allows up to 1260 ms.
    EXPECT_TRUE(Port.Read(22).isEmpty());
    const qint64 elapsed = timer.elapsed();
    EXPECT_GE(elapsed, 150 + 22 * 5);
    EXPECT_LT(elapsed, 150 + 22 * 5 + 1000) << "the read must end at its time-out";

    QByteArray frame = BuildFrame(0, 'A', "12", "0", "00", "00");
    // Through the engine the same silence becomes NoReply. The log ends with the no-reply message
    // under the "<< " prefix.
    EXPECT_EQ(Engine.Exchange(frame, true), Results::NoReply);
    EXPECT_EQ(Log.Lines.last(), QStringLiteral("<< ") + OwnMessage(791));
}

// The longest stored time-outs on a silent line: the exchange ends at its
// bound (a short one here) with no reply, and a reply that stops short of a
// frame ends there too, instead of waiting out time-outs of ten minutes each.
TEST_F(SerialPortTest, AnExchangeWaitsNoLongerThanItsBoundWhateverTheTimeouts)
{
    PortSettings settings = Port.Settings();
    // All three stored time-outs are at the maximum. Only the exchange read limit of 300 ms can
    // end these reads in reasonable time.
    settings.Timeouts = {MaxPortTimeoutMs, MaxPortTimeoutMs, MaxPortTimeoutMs, 5, 100};
    Port.SetSettings(settings);
    Port.SetExchangeReadLimit(std::chrono::milliseconds(300));
    const struct { const char* What; SimFaults Faults; ExchangeResult Result; } rows[] = {
        {"silent", SimFaults {.Silent = true}, Results::NoReply},
        {"a short reply", SimFaults {.ShortReply = 10}, Results::BadReply},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.What);
        // Each row replaces the whole fault set, so the short-reply row runs without the silent
        // fault of the row before it.
        Controller.SetFaults(row.Faults);
        QByteArray frame = BuildFrame(0, 'A', "12", "0", "00", "00");
        EXPECT_EQ(Engine.Exchange(frame, true), row.Result);
    }
    // A whole reply is read as before.
    Controller.SetFaults({});
    QByteArray frame = BuildFrame(0, 'A', "12", "0", "00", "00");
    EXPECT_EQ(Engine.Exchange(frame, true), Results::Ok);
}

TEST_F(SerialPortTest, ShortReplyEndsAtTheIntervalTimeout)
{
    // The controller sends only the first 10 bytes of its reply. The exchange reports BadReply and
    // leaves exactly those 10 bytes in the buffer.
    SetFaults([](SimFaults& f) { f.ShortReply = 10; });
    QByteArray frame = BuildFrame(0, 'A', "12", "0", "00", "00");
    EXPECT_EQ(Engine.Exchange(frame, true), Results::BadReply);
    EXPECT_EQ(frame.size(), 10);
}

TEST_F(SerialPortTest, IntervalTimeoutEndsAReadLongBeforeTheTotal)
{
    PortSettings settings = Port.Settings();
    // The total time-out is 60000 ms against an interval time-out of 50 ms. Ten bytes and then
    // silence must end the read well under 30000 ms, which only the interval time-out can do.
    settings.Timeouts = {50, 0, 60000, 5, 100};
    Port.SetSettings(settings);
    SetFaults([](SimFaults& f) { f.ShortReply = 10; });
    QElapsedTimer timer;
    timer.start();
    QByteArray frame = BuildFrame(0, 'A', "12", "0", "00", "00");
    EXPECT_EQ(Engine.Exchange(frame, true), Results::BadReply);
    EXPECT_EQ(frame.size(), 10);
    EXPECT_LT(timer.elapsed(), 30000) << "the read waited for its total time-out";
}

TEST_F(SerialPortTest, CriticalReportRightBehindAReplyIsShown)
{
    QStringList shown;
    Engine.SetFatalReportHandler([&](const QString& text) { shown << text; });
    // The critical report follows the normal reply on the line, in the same exchange.
    SetFaults([](SimFaults& f) { f.AfterReply = VirtualController::CriticalReport(0x0BAD, "\x01"); });
    QByteArray frame = BuildFrame(0, 'A', "4", "0", "00", "00");
    // The exchange ends with the report, told before it returns.
    ASSERT_EQ(Engine.Exchange(frame, true), Results::DeviceReport);
    EXPECT_EQ(frame, BuildFrame(0, 'A', "4", "10123", "00", "00"));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(QStringLiteral(": 0x0BAD,")));
}

TEST_F(SerialPortTest, LineSettingsTheDeviceCannotDoAreRefusedAtOpen)
{
    // A pseudo-terminal always runs 8 data bits without parity.
    struct Row { const char* Name; int DataBits; ::Parity Parity; ::StopBits StopBits; const char* Says; };
    const Row rows[] = {
        {"7 data bits with parity", 7, Parity::Even, StopBits::One, "7 data bits"},
        {"mark parity", 8, Parity::Mark, StopBits::One, "Mark parity"},
        {"space parity", 8, Parity::Space, StopBits::One, "Space parity"},
        {"1.5 stop bits", 5, Parity::None, StopBits::OneAndHalf, "1.5 stop bits"},
    };
    // The port is closed so each refused Open below starts from a closed port. A port held open in
    // this process would meet the open itself rather than the line settings.
    Port.Close();
    const PortSettings working = Port.Settings();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        // Each row starts from the settings that opened, so only the row's own three values
        // differ.
        PortSettings settings = working;
        settings.DataBits = row.DataBits;
        settings.Parity = row.Parity;
        settings.StopBits = row.StopBits;
        Port.SetSettings(settings);
        try {
            Port.Open();
            ADD_FAILURE() << "opened with settings the device does not do";
        } catch (const PortError& error) {
            // A refusal is a PortError with code SetCommState whose text names the setting. The
            // port must be left disconnected.
            EXPECT_EQ(error.Code(), PortErrorCode::SetCommState);
            EXPECT_TRUE(error.Text().contains(QLatin1String(row.Says))) << error.Text().toStdString();
        }
        EXPECT_FALSE(Port.Connected());
    }
}

TEST_F(SerialPortTest, ARefusedChangeKeepsTheSettingsThatWorked)
{
    const PortSettings working = Port.Settings();
    PortSettings refused = working;
    refused.DataBits = 7;
    refused.Parity = Parity::Odd;
    // On an open port SetSettings applies at once, so a refused change throws there.
    EXPECT_THROW(Port.SetSettings(refused), PortError);
    // After the refusal Settings() still equals the old settings, the port stays connected, and an
    // exchange still succeeds.
    EXPECT_EQ(Port.Settings(), working);
    ASSERT_TRUE(Port.Connected());
    QByteArray frame = BuildFrame(0, 'A', "12", "0", "00", "00");
    EXPECT_EQ(Engine.Exchange(frame, true), Results::Ok);
}

TEST_F(SerialPortTest, RtsHandshakeIsHardwareFlowControl)
{
    // With the fixture's default settings no flow control is in use.
    EXPECT_EQ(Port.FlowControlInUse(), SerialPort::FlowControl::None);
    struct Row { RtsControl Rts; DtrControl Dtr; SerialPort::FlowControl Flow; };
    // In these rows Hardware comes only with an RTS handshake, whatever DTR does. A DTR handshake
    // with RTS toggle gives None.
    const Row rows[] = {
        {RtsControl::Handshake, DtrControl::Enable, SerialPort::FlowControl::Hardware},
        {RtsControl::Toggle, DtrControl::Handshake, SerialPort::FlowControl::None},
        {RtsControl::Handshake, DtrControl::Handshake, SerialPort::FlowControl::Hardware},
        {RtsControl::Enable, DtrControl::Disable, SerialPort::FlowControl::None},
    };
    for (const Row& row : rows) {
        PortSettings settings = Port.Settings();
        settings.Rts = row.Rts;
        settings.Dtr = row.Dtr;
        Port.SetSettings(settings);
        EXPECT_EQ(Port.FlowControlInUse(), row.Flow) << int(row.Rts) << " " << int(row.Dtr);
        // FlowControlFor gives the same answer from the settings alone, with no port needed.
        EXPECT_EQ(SerialPort::FlowControlFor(settings), row.Flow);
    }
}

namespace {
// A driver with an RS-485 mode: records how it is switched.
class Rs485Port : public SerialPort
{
public:
    // Each call records its two arguments, in the order the port made them.
    struct Call { bool On; bool ReceiveDuringTransmit; };
    std::vector<Call> Calls;

protected:
    bool SetKernelRs485(bool on, bool receiveDuringTransmit) override
    {
        // Only recorded. Returning true makes the port treat the RS-485 switch as done.
        Calls.push_back({on, receiveDuringTransmit});
        return true;
    }
};
} // namespace

TEST_F(SerialPortTest, KernelRs485HearsItsEchoExactlyWhenEchoIsSuppressedAndIsOffAfterClose)
{
    Rs485Port port;
    PortSettings settings = Port.Settings();
    // The fixture's port is closed first, since a second open of a path held here is refused with
    // EBUSY.
    Port.Close();
    // RTS toggle is the setting under which Open switches kernel RS-485 on, as the first recorded
    // call shows.
    settings.Rts = RtsControl::Toggle;
    port.SetSettings(settings);
    port.Open();
    ASSERT_EQ(port.Calls.size(), 1u);
    // At open, RS-485 is on without receiving during transmit.
    EXPECT_TRUE(port.Calls[0].On);
    EXPECT_FALSE(port.Calls[0].ReceiveDuringTransmit);

    // The engine tells the port before it writes.
    ExchangeEngine engine(port);
    // With echo enabled, the exchange switches RS-485 again before writing, this time with receive
    // during transmit on. That is the second call.
    engine.EchoEnabled = true;
    QByteArray frame = BuildFrame(0, 'A', "12", "0", "00", "00");
    engine.Exchange(frame, true);
    ASSERT_EQ(port.Calls.size(), 2u);
    EXPECT_TRUE(port.Calls[1].On);
    EXPECT_TRUE(port.Calls[1].ReceiveDuringTransmit);

    port.Close();
    // Close makes a third call, switching RS-485 off.
    ASSERT_EQ(port.Calls.size(), 3u);
    EXPECT_FALSE(port.Calls[2].On);
}

namespace {
// A driver with serial flags of its own: records what is written to them.
class FlagsPort : public SerialPort
{
public:
    // Offered is what ReadSerialFlags returns, standing for whether the driver has serial flags at
    // all.
    bool Offered = true;
    // When TakesWrites is false, writes are accepted and reported as done, but Flags keeps its old
    // value. A later read shows the request was ignored.
    bool TakesWrites = true;
    int Flags = 0;
    // Every value written, in order, so a row can compare the writes at open and at close
    // separately.
    std::vector<int> Written;

protected:
    bool ReadSerialFlags(int& flags) override
    {
        flags = Flags;
        return Offered;
    }
    bool WriteSerialFlags(int flags) override
    {
        Written.push_back(flags);
        if (TakesWrites)
            Flags = flags;
        // Success is reported even when the write is not taken. Only reading the flags back can
        // tell the port it was refused.
        return true;
    }
};
} // namespace

TEST_F(SerialPortTest, LowLatencyIsAskedForOnOpenAndTheOldFlagsComeBackOnClose)
{
    // This flag must be carried through every write and restored at close alongside the
    // low-latency bit.
    const int other = 0x1000; // a flag of the driver's own that must survive
    const struct {
        const char* Name;
        bool Offered;
        bool TakesWrites;
        int Flags;
        SerialPort::LowLatency State;
        std::vector<int> WrittenOnOpen;
        std::vector<int> WrittenOnClose;
    } rows[] = {
        {"plain driver", true, true, other, SerialPort::LowLatency::Switched, {other | ASYNC_LOW_LATENCY}, {other}},
        {"already on", true, true, other | ASYNC_LOW_LATENCY, SerialPort::LowLatency::AlreadyOn, {}, {}},
        {"ignores the request", true, false, other, SerialPort::LowLatency::Refused, {other | ASYNC_LOW_LATENCY}, {}},
        {"no flags", false, true, 0, SerialPort::LowLatency::NotOffered, {}, {}},
    };
    PortSettings settings = Port.Settings();
    Port.Close();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        // A fresh port for each row, so Flags, Written and the low-latency state start from the
        // row's values.
        FlagsPort port;
        port.Offered = row.Offered;
        port.TakesWrites = row.TakesWrites;
        port.Flags = row.Flags;
        port.SetSettings(settings);
        port.Open();
        EXPECT_EQ(port.LowLatencyState(), row.State);
        EXPECT_EQ(port.Written, row.WrittenOnOpen);
        // Written is cleared after open, so the close-time writes are compared on their own.
        port.Written.clear();
        port.Close();
        EXPECT_EQ(port.Written, row.WrittenOnClose);
        // After close the state reads NotOffered in every row, whatever it was while open.
        EXPECT_EQ(port.LowLatencyState(), SerialPort::LowLatency::NotOffered);
    }
}

TEST_F(SerialPortTest, APseudoTerminalOffersNoLowLatency)
{
    // The fixture's pseudo-terminal has no serial flags to offer.
    EXPECT_EQ(Port.LowLatencyState(), SerialPort::LowLatency::NotOffered);
}

TEST_F(SerialPortTest, APortHeldHereIsBusy)
{
    // A second SerialPort on the same path, while the fixture's Port still holds it open.
    SerialPort second;
    second.SetSettings(Port.Settings());
    try {
        second.Open();
        FAIL() << "opened a port already open";
    } catch (const PortError& error) {
        EXPECT_EQ(error.Code(), PortErrorCode::Open);
        // The refusal is an Open error carrying EBUSY, and the second port stays disconnected.
        EXPECT_EQ(error.SystemError(), EBUSY) << error.Text().toStdString();
    }
    EXPECT_FALSE(second.Connected());
}

TEST_F(SerialPortTest, ADeviceThatGoesAwayClosesThePort)
{
    int lost = 0;
    int engineLost = 0;
    QObject::connect(&Port, &Port::ConnectionLost, [&] { ++lost; });
    QObject::connect(&Engine, &ExchangeEngine::PortLost, [&] { ++engineLost; });
    // Stopping the server hangs up the line under the open port, with no exchange running.
    Server.Stop();
    QElapsedTimer timer;
    timer.start();
    // The loss shows up only while events are processed, so the test pumps them for up to 3 s.
    while (lost == 0 && timer.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(lost, 1);
    // The port's ConnectionLost and the engine's PortLost each fire exactly once.
    EXPECT_EQ(engineLost, 1);
    EXPECT_FALSE(Port.Connected());
    // No exchange met it: the log tells the device gone, once.
    EXPECT_EQ(Log.Lines.filter(DeviceGoneMessage(Server.DevicePath())).size(), 1) << Log.Lines.join(QLatin1Char('\n')).toStdString();
    // Exactly one log line names the device gone, and it is the last one, under the "!! " prefix.
    EXPECT_EQ(Log.Lines.last(), QStringLiteral("!! ") + DeviceGoneMessage(Server.DevicePath()));
}

// An adapter pulled out in the middle of a run of exchanges: the exchange
// that meets it fails naming the device and saying what to do; the log tells
// it once, where the run ended.
TEST_F(SerialPortTest, AnAdapterPulledOutMidRunIsNamedWithWhatToDo)
{
    // DeviceCommands is built here only to turn PortFailed into its user text.
    DeviceCommands commands(Engine);
    int lost = 0;
    QObject::connect(&Port, &Port::ConnectionLost, [&] { ++lost; });
    // A 5 ms reply delay keeps exchanges running while the unplug thread watches the request count
    // reach 3.
    SetFaults([](SimFaults& f) { f.DelayMs = 5; });
    std::thread unplug([this] {
        while (Controller.RequestCount() < 3)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Server.Stop();
    });
    ExchangeResult result = Results::Ok;
    int exchanges = 0;
    // The loop is capped at 200 exchanges, so it cannot run on forever if the unplug is missed.
    while (result == Results::Ok && exchanges < 200) {
        QByteArray frame = BuildFrame(0, 'A', "12", "0", "00", "00");
        result = Engine.Exchange(frame, true);
        ++exchanges;
    }
    unplug.join();
    EXPECT_EQ(result, Results::PortFailed);
    EXPECT_GE(exchanges, 3);
    const QString gone = DeviceGoneMessage(Server.DevicePath());
    const QString eio = QStringLiteral(" (error code %1: ").arg(EIO) + QString::fromLocal8Bit(std::strerror(EIO));
    // The text for PortFailed is the device-gone message followed by " (error code N: reason)",
    // built from EIO and strerror.
    EXPECT_EQ(commands.ResultText(Results::PortFailed), gone + eio + QLatin1Char(')'));
    EXPECT_TRUE(gone.contains(Server.DevicePath()));
    QElapsedTimer timer;
    timer.start();
    while (lost == 0 && timer.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(lost, 1);
    EXPECT_FALSE(Port.Connected());
    // The failed exchange's line, and no second one when the port closes.
    EXPECT_EQ(Log.Lines.filter(gone).size(), 1) << Log.Lines.join(QLatin1Char('\n')).toStdString();
    // The last log line is the engine's own PortFailure text. The later close adds no second
    // device-gone line, as the count above shows.
    EXPECT_EQ(Log.Lines.last(), QStringLiteral("!! ") + Engine.PortFailure());
}

TEST_F(SerialPortTest, EchoOnTheLineIsSwallowed)
{
    // A line that echoes what is written to it.
    PtyServer echoing(Controller, LineOptions {true, 0});
    MoveTo(echoing);
    // With echo enabled, the engine drops its own frame's echo before reading the reply. The read
    // at address 3 must still find the real reply.
    Engine.EchoEnabled = true;
    ExpectRead(3, "22", "000022");
}

TEST_F(SerialPortTest, PurgeDropsALateReply)
{
    SetFaults([](SimFaults& f) { f.DelayMs = 300; });
    QByteArray first = BuildFrame(0, 'A', "12", "0", "00", "00");
    // The reply is delayed 300 ms, longer than this exchange waits, so the exchange ends with
    // NoReply and the reply arrives late.
    EXPECT_EQ(Engine.Exchange(first, true), Results::NoReply);
    SetFaults([](SimFaults& f) { f.DelayMs = 0; });
    // After this sleep the late reply lies in the line. The next exchange passes only if those
    // stale bytes are dropped before it sends.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ExpectRead(0, "5", "000005");
}

TEST_F(SerialPortTest, ASlowLineIsReadWholeWhateverItsIntervalTimeout)
{
    // At 1200 baud a character takes 8.3 ms. The reader sleeps through the
    // rest of a reply that has started; what came in meanwhile counts before
    // the 20 ms interval time-out is judged.
    PtyServer slow(Controller, LineOptions {false, 1200});
    // The test's line runs at 1200 baud. The total time-out is 2000 ms and the interval time-out
    // 20 ms, shorter than the gap between some characters.
    MoveTo(slow, [](PortSettings& settings) {
        settings.BaudRate = 1200;
        settings.Timeouts = {20, 0, 2000, 5, 100};
    });
    ExpectRead(0, "5", "000005");
}

TEST_F(SerialPortTest, BytesTheDriverHoldsAreWaiting)
{
    // Without an event loop (the command line) nothing moves received bytes
    // into the port object: the receive path must still see them.
    const QByteArray bytes("\x01\x02\x03", 3);
    // The bytes go out with no request and no event loop running.
    Server.SendUnsolicited(bytes);
    QElapsedTimer timer;
    timer.start();
    // The loop sleeps instead of processing events, so BytesWaiting must see bytes still held by
    // the driver. It waits up to 2 s for all 3.
    while (Port.BytesWaiting() < 3 && timer.elapsed() < 2000)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(Port.BytesWaiting(), 3);
    EXPECT_EQ(Port.Read(3), bytes);
    // Read(3) returns the bytes in order, and the count then drops to zero.
    EXPECT_EQ(Port.BytesWaiting(), 0);
}

TEST_F(SerialPortTest, AnExchangeWithADeviceThatHasGoneFailsAndClosesThePort)
{
    int lost = 0;
    QObject::connect(&Port, &Port::ConnectionLost, [&] { ++lost; });
    // The device is gone before the exchange starts.
    Server.Stop();
    QByteArray frame = BuildFrame(0, 'A', "12", "0", "00", "00");
    // The exchange fails with the port's result; the system's reason is kept.
    EXPECT_EQ(Engine.Exchange(frame, true), Results::PortFailed);
    const QString eio = QStringLiteral("(error code %1: ").arg(EIO) + QString::fromLocal8Bit(std::strerror(EIO));
    // The system's reason is kept in PortFailure as "(error code N: reason)" for EIO.
    EXPECT_TRUE(Engine.PortFailure().contains(eio)) << Engine.PortFailure().toStdString();
    QElapsedTimer timer;
    timer.start();
    while (lost == 0 && timer.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Afterwards the port still closes through the event loop, reporting the loss once.
    EXPECT_EQ(lost, 1);
    EXPECT_FALSE(Port.Connected());
}

TEST_F(SerialPortTest, CriticalReportArrivesThroughTheNotification)
{
    QStringList shown;
    Engine.SetFatalReportHandler([&](const QString& text) { shown << text; });
    // A critical report with no exchange pending reaches the handler only while events are
    // processed. The loop pumps them for up to 2 s.
    Server.SendUnsolicited(VirtualController::CriticalReport(0x0102, "\x05"));
    QElapsedTimer timer;
    timer.start();
    while (shown.isEmpty() && timer.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(QStringLiteral(": 0x0102,")));
}

TEST(SerialPortOpen, AFileAnotherProgramHoldsIsSeen)
{
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    // Holding the file open in this process alone does not count.
    EXPECT_FALSE(SerialPort::HeldByAnotherProcess(file.fileName())) << "only this process has it";
    QProcess holder;
    // The child holds the file open as its standard input for as long as it runs.
    holder.setStandardInputFile(file.fileName());
    holder.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(holder.waitForStarted());
    EXPECT_TRUE(SerialPort::HeldByAnotherProcess(file.fileName()));
    holder.kill();
    // Once the child is killed and reaped, the file is no longer held by another process.
    holder.waitForFinished();
    EXPECT_FALSE(SerialPort::HeldByAnotherProcess(file.fileName()));
}

TEST(SerialPortOpen, ADeviceAnotherProgramHasOpenIsRefused)
{
    // Any character device other than a pseudo-terminal is checked; this
    // one is held open by a child for sure.
    QProcess holder;
    // A device other than a pseudo-terminal, held open as the child's standard input.
    holder.setStandardInputFile(QStringLiteral("/dev/zero"));
    holder.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(holder.waitForStarted());
    SerialPort port;
    PortSettings settings;
    settings.Port = QStringLiteral("/dev/zero");
    port.SetSettings(settings);
    try {
        port.Open();
        ADD_FAILURE() << "opened a device another program has open";
    } catch (const PortError& error) {
        // The refusal carries EBUSY, and the port stays disconnected.
        EXPECT_EQ(error.SystemError(), EBUSY) << error.Text().toStdString();
    }
    EXPECT_FALSE(port.Connected());
    holder.kill();
    holder.waitForFinished();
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
        EXPECT_EQ(error.SystemError(), ENOENT);
        // The text is the fixed open-failure message followed by the error number and strerror's
        // reason in parentheses.
        EXPECT_EQ(error.Text(), QStringLiteral("Не могу открыть COM порт (error code 2: ")
                                    + QString::fromLocal8Bit(std::strerror(ENOENT)) + QLatin1Char(')'));
    }
    EXPECT_FALSE(port.Connected());
}

// A device that goes away while a reply is awaited: the hung-up line reads as
// readable with nothing in it, and that is the port's failure, not silence.
TEST_F(SerialPortTest, ADeviceThatGoesAwayWhileAReplyIsAwaitedFailsThePort)
{
    // A reply later than the wait for it: only the hang-up can end the wait
    // with anything but silence.
    SetFaults([](SimFaults& f) { f.DelayMs = 1000; });
    std::thread unplug([this] {
        // The unplug thread waits for the first request, then stops the server while the reply is
        // still awaited.
        while (Controller.RequestCount() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Server.Stop();
    });
    QByteArray frame = BuildFrame(0, 'A', "12", "0", "00", "00");
    const ExchangeResult result = Engine.Exchange(frame, true);
    unplug.join();
    // The hang-up ends the wait as PortFailed carrying EIO's reason, not as NoReply.
    EXPECT_EQ(result, Results::PortFailed);
    const QString eio = QStringLiteral("(error code %1: ").arg(EIO) + QString::fromLocal8Bit(std::strerror(EIO));
    EXPECT_TRUE(Engine.PortFailure().contains(eio)) << Engine.PortFailure().toStdString();
}
