// The Windows serial port against the virtual controller behind a COM port
// (NM40_TEST_COM, e.g. a Wine COM port mapped to the controller's
// pseudo-terminal): the line, the read time-outs the driver keeps, the
// refusals the system gives, and the port list.
#include "link/exchange.h"
#include "link/frame.h"
#include "link/port_error.h"
#include "link/serial_port.h"
#include "support/recording_log.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <thread>

#include <windows.h>

namespace {
// Read time-outs short enough for a test: 50 ms between bytes, 150 ms + 5 ms
// a byte in all.
constexpr PortTimeouts TestTimeouts {50, 5, 150, 5, 100};

QByteArray ReadRequest(const char* code)
{
    return BuildFrame(0, 'A', code, "0", "00", "00");
}
} // namespace

class WinSerialPortTest : public QObject
{
    Q_OBJECT

private:
    QString m_com = qEnvironmentVariable("NM40_TEST_COM");

    // A port on the test line with `edit` applied to its settings.
    bool OpenLine(SerialPort& port, void (*edit)(PortSettings&) = nullptr)
    {
        PortSettings settings;
        settings.Port = m_com;
        settings.Timeouts = TestTimeouts;
        if (edit)
            edit(settings);
        port.SetSettings(settings);
        const QString refusal = port.TryOpen();
        if (!refusal.isEmpty())
            qWarning("%s", qPrintable(refusal));
        return refusal.isEmpty();
    }

private slots:
    void init()
    {
        if (m_com.isEmpty() && !QByteArray(QTest::currentTestFunction()).startsWith("withoutLine"))
            QSKIP("NM40_TEST_COM names no COM port wired to the virtual controller");
    }

    void opensAndCloses()
    {
        SerialPort port;
        QVERIFY(OpenLine(port));
        QVERIFY(port.Connected());
        QCOMPARE(port.LowLatencyState(), SerialPort::LowLatency::NotOffered);
        QVERIFY(!port.MayLackLineTime());
        port.Close();
        QVERIFY(!port.Connected());
        // The handle is given back: the port opens again.
        QVERIFY(OpenLine(port));
    }

    void exchangesAReadRequest()
    {
        SerialPort port;
        QVERIFY(OpenLine(port));
        ExchangeEngine engine(port);
        RecordingLog log;
        engine.SetLogSink(&log);
        for (const char* code : {"5", "22"}) {
            QByteArray frame = ReadRequest(code);
            QCOMPARE(engine.Exchange(frame, true), Results::Ok);
            ReplyFields fields;
            QCOMPARE(ParseReply(frame, 0, 'A', fields), Results::Ok);
            QCOMPARE(fields.Field1, QByteArray("0000") + QByteArray(code).rightJustified(2, '0'));
        }
    }

    // Each line setting the driver is given is taken; the exchange still
    // runs. (A pseudo-terminal behind the port has 8 data bits and no parity
    // whatever it is told: those are not here.)
    void takesEachLineSetting_data()
    {
        QTest::addColumn<int>("row");
        QTest::newRow("RTS toggle, DTR on") << 0;
        QTest::newRow("RTS on, DTR off") << 1;
        QTest::newRow("RTS off, DTR handshake") << 2;
        QTest::newRow("2 stop bits") << 3;
        QTest::newRow("115200 baud") << 4;
    }

    void takesEachLineSetting()
    {
        static void (*const edits[])(PortSettings&) = {
            [](PortSettings& s) { s.Rts = RtsControl::Toggle; s.Dtr = DtrControl::Enable; },
            [](PortSettings& s) { s.Rts = RtsControl::Enable; s.Dtr = DtrControl::Disable; },
            [](PortSettings& s) { s.Rts = RtsControl::Disable; s.Dtr = DtrControl::Handshake; },
            [](PortSettings& s) { s.StopBits = StopBits::Two; },
            [](PortSettings& s) { s.BaudRate = 115200; },
        };
        QFETCH(int, row);
        SerialPort port;
        QVERIFY(OpenLine(port, edits[row]));
        ExchangeEngine engine(port);
        QByteArray frame = ReadRequest("5");
        QCOMPARE(engine.Exchange(frame, true), Results::Ok);
    }

    // Settings the driver refuses on the open port name the line asked for,
    // and the port goes on with the settings it had.
    void aRefusedSettingLeavesThePortAsItWas()
    {
        SerialPort port;
        QVERIFY(OpenLine(port));
        PortSettings settings = port.Settings();
        settings.Parity = Parity::Even;
        try {
            port.SetSettings(settings);
            QSKIP("the line takes parity: nothing is refused");
        } catch (const PortError& error) {
            QCOMPARE(error.Code(), PortErrorCode::SetCommState);
            QVERIFY2(error.Text().contains(QLatin1String("Even parity")), qPrintable(error.Text()));
        }
        QCOMPARE(port.Settings().Parity, Parity::None);
        QVERIFY(port.Connected());
        ExchangeEngine engine(port);
        QByteArray frame = ReadRequest("5");
        QCOMPARE(engine.Exchange(frame, true), Results::Ok);
    }

    void hardwareFlowShowsInUse()
    {
        SerialPort port;
        QVERIFY(OpenLine(port, [](PortSettings& s) { s.Rts = RtsControl::Handshake; }));
        QCOMPARE(port.FlowControlInUse(), SerialPort::FlowControl::Hardware);
    }

    // Nothing is asked, nothing comes: the read returns empty at its total
    // time-out, not before.
    void silentLineEndsAtTheTotalTimeout()
    {
        SerialPort port;
        QVERIFY(OpenLine(port));
        port.Purge();
        QElapsedTimer timer;
        timer.start();
        QVERIFY(port.Read(22).isEmpty());
        QVERIFY2(timer.elapsed() >= 150 + 22 * 5 - 20, "the read ended before its total time-out");
    }

    // A reply and then silence: the interval time-out after the last byte
    // ends a read of two frames with the one frame that came, long before
    // the total time-out.
    void aGapLongerThanTheIntervalEndsTheRead()
    {
        SerialPort port;
        QVERIFY(OpenLine(port));
        port.Purge();
        QCOMPARE(port.Write(ReadRequest("5")), FrameLength);
        QElapsedTimer timer;
        timer.start();
        const QByteArray got = port.ReadWithin(2 * FrameLength, {50, 0, 20000, 5, 100});
        QCOMPARE(got.size(), FrameLength);
        QVERIFY2(timer.elapsed() < 10000, "the read waited for its total time-out");
        // The other read time-outs were for that read only.
        QCOMPARE(port.Write(ReadRequest("22")), FrameLength);
        QCOMPARE(port.Read(FrameLength).size(), FrameLength);
    }

    // A read of n bytes ends with the n-th byte, and what stays behind is
    // the next read's.
    void aReadEndsWithItsLastByte()
    {
        SerialPort port;
        QVERIFY(OpenLine(port));
        port.Purge();
        QCOMPARE(port.Write(ReadRequest("5")), FrameLength);
        const QByteArray head = port.ReadWithin(3, {50, 0, 20000, 5, 100});
        QCOMPARE(head.size(), 3);
        const QByteArray rest = port.Read(FrameLength - 3);
        QCOMPARE(rest.size(), FrameLength - 3);
        ReplyFields fields;
        QCOMPARE(ParseReply(head + rest, 0, 'A', fields), Results::Ok);
    }

    // Bytes that come while nobody reads are told, with their count.
    void bytesBetweenExchangesAreTold()
    {
        SerialPort port;
        QVERIFY(OpenLine(port));
        QSignalSpy told(&port, &Port::BytesReceived);
        port.Purge();
        QCOMPARE(port.Write(ReadRequest("5")), FrameLength);
        QTRY_VERIFY_WITH_TIMEOUT(!told.isEmpty() && told.last().at(0).toInt() == FrameLength, 5000);
        QCOMPARE(port.BytesWaiting(), FrameLength);
    }

    // Time-outs of ten minutes on a silent line: the read ends at the
    // exchange's bound, counted from its purge, and so does a read with no
    // total time-out at all.
    void aReadEndsAtTheExchangesBound()
    {
        SerialPort port;
        QVERIFY(OpenLine(port));
        port.SetExchangeReadLimit(std::chrono::milliseconds(300));
        for (const PortTimeouts& timeouts :
             {PortTimeouts {MaxPortTimeoutMs, MaxPortTimeoutMs, MaxPortTimeoutMs, 5, 100}, PortTimeouts {50, 0, 0, 5, 100}}) {
            port.Purge();
            QElapsedTimer timer;
            timer.start();
            QVERIFY(port.ReadWithin(22, timeouts).isEmpty());
            QVERIFY2(timer.elapsed() < 20000, "the read waited past the exchange's bound");
            // Past the bound a read takes what is there and returns.
            QVERIFY(port.ReadWithin(22, timeouts).isEmpty());
        }
        // What waits is still taken past the bound.
        QCOMPARE(port.Write(ReadRequest("5")), FrameLength);
        QTRY_COMPARE_WITH_TIMEOUT(port.BytesWaiting(), FrameLength, 5000);
        QCOMPARE(port.ReadWithin(FrameLength, {MaxPortTimeoutMs, 0, 0, 5, 100}).size(), FrameLength);
    }

    // A reply that came before the purge is gone after it.
    void purgeDiscardsALateReply()
    {
        SerialPort port;
        QVERIFY(OpenLine(port));
        QCOMPARE(port.Write(ReadRequest("5")), FrameLength);
        QTRY_VERIFY_WITH_TIMEOUT(port.BytesWaiting() == FrameLength, 5000);
        port.Purge();
        QCOMPARE(port.BytesWaiting(), 0);
        QVERIFY(port.Read(FrameLength).isEmpty());
    }

    // The driver lets one handle at a time: a second open is refused as busy.
    void aSecondOpenIsRefused()
    {
        // Wine's serial driver hands out any number of handles to a device.
        if (::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version"))
            QSKIP("Wine gives a second handle to a COM port");
        SerialPort first;
        QVERIFY(OpenLine(first));
        SerialPort second;
        PortSettings settings = first.Settings();
        second.SetSettings(settings);
        try {
            second.Open();
            QFAIL("a second handle was given");
        } catch (const PortError& error) {
            QCOMPARE(error.Code(), PortErrorCode::Open);
            QVERIFY2(error.Text().contains(WinErrorReason(ERROR_SHARING_VIOLATION)), qPrintable(error.Text()));
        }
        QVERIFY(!second.Connected());
    }

    void withoutLineAMissingPortIsRefusedWithTheSystemsReason()
    {
        SerialPort port;
        PortSettings settings;
        settings.Port = QStringLiteral("COM250");
        port.SetSettings(settings);
        try {
            port.Open();
            QFAIL("COM250 opened");
        } catch (const PortError& error) {
            QCOMPARE(error.Code(), PortErrorCode::Open);
            QVERIFY(error.SystemError() != 0);
            const QString reason = WinErrorReason(unsigned(error.SystemError()));
            QVERIFY(!reason.isEmpty());
            QVERIFY2(error.Text().contains(reason), qPrintable(error.Text()));
            QVERIFY2(error.Text().contains(QLatin1String("COM250")), qPrintable(error.Text()));
        }
        QVERIFY(!port.Connected());
    }

    void withoutLineAClosedPortRefusesIo()
    {
        SerialPort port;
        QVERIFY_THROWS_EXCEPTION(PortError, port.Write("x"));
        QVERIFY_THROWS_EXCEPTION(PortError, port.Read(1));
        QCOMPARE(port.BytesWaiting(), 0);
    }

    void withoutLineThePortListIsInNaturalOrder()
    {
        const QList<PortListing> ports = SerialPort::PortList();
        const QStringList names = SerialPort::PortNames();
        QCOMPARE(ports.size(), names.size());
        for (int i = 0; i < ports.size(); ++i) {
            QCOMPARE(ports[i].Name, names[i]);
            QVERIFY(ports[i].StablePath.isEmpty());
            qInfo("%s: %s / %s / %s", qPrintable(ports[i].Name), qPrintable(ports[i].Description),
                  qPrintable(ports[i].Maker), qPrintable(ports[i].SerialNumber));
        }
        for (int i = 1; i < names.size(); ++i) {
            const QString a = names[i - 1], b = names[i];
            const bool bothCom = a.startsWith(QLatin1String("COM")) && b.startsWith(QLatin1String("COM"));
            if (bothCom)
                QVERIFY2(a.mid(3).toInt() < b.mid(3).toInt(), qPrintable(a + QLatin1Char(' ') + b));
        }
    }
};

QTEST_GUILESS_MAIN(WinSerialPortTest)
#include "test_win_serial_port.moc"
