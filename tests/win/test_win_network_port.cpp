// The network port and the controller served on a TCP connection, as built
// for Windows: a request's round trip over raw TCP to the controller served
// in this process, to the controller of another machine or process given in
// NM40_TEST_TCP ("HOST:PORT", a raw TCP line) and NM40_TEST_RFC2217 (a
// device server with com port control in front of the controller's line);
// a connection the server drops is the device gone; a connection refused
// and a name not known fail the open with the system's number and reason.
#include <winsock2.h>

#include "link/frame.h"
#include "link/network_port.h"
#include "link/port_error.h"
#include "link/socket_io.h"
#include "sim/line_server.h"
#include "sim/tcp_line_end.h"
#include "sim/virtual_controller.h"

#include <QtTest>

#include <memory>

namespace {
// A read of the controller's identity and parameter table's first entry:
// any request the controller answers will do; the reply is compared with
// what a controller in its first state answers.
QByteArray Request()
{
    return BuildFrame(1, 'A', "12", "0", "\xFF\xFF", "00");
}

// Opens `name`, sends the request and takes the reply the controller gives.
QByteArray RoundTrip(const QString& name, int rate = 9600)
{
    NetworkPort port;
    PortSettings settings;
    settings.Port = name;
    settings.BaudRate = rate;
    port.SetSettings(settings);
    port.Open();
    port.Purge();
    VirtualController reference;
    const QByteArray expected = reference.Answer(Request());
    port.Write(Request());
    return port.Read(int(expected.size()));
}

QByteArray FirstAnswer()
{
    VirtualController reference;
    return reference.Answer(Request());
}

// A port that is free now: listened on, then closed.
quint16 ClosedPort()
{
    TcpLineEnd gone;
    QString why;
    if (!gone.Listen(QStringLiteral("127.0.0.1:0"), &why))
        return 0;
    return quint16(gone.Address().section(QLatin1Char(':'), -1).toUInt());
}
} // namespace

class TestWinNetworkPort : public QObject
{
    Q_OBJECT
private slots:
    void rawRoundTripToTheControllerServedHere()
    {
        VirtualController controller;
        TcpLineEnd end;
        QString why;
        QVERIFY2(end.Listen(QStringLiteral("127.0.0.1:0"), &why), qPrintable(why));
        LineServer server(controller);
        server.Start(end);
        const QString name = QStringLiteral("tcp://") + end.Address();
        QCOMPARE(RoundTrip(name), FirstAnswer());
        // A second connection takes the line from the first, which is gone.
        QCOMPARE(RoundTrip(name), FirstAnswer());
        server.Stop();
    }

    void aConnectionTheServerDropsIsTheDeviceGone()
    {
        VirtualController controller;
        auto end = std::make_unique<TcpLineEnd>();
        QString why;
        QVERIFY2(end->Listen(QStringLiteral("127.0.0.1:0"), &why), qPrintable(why));
        auto server = std::make_unique<LineServer>(controller);
        server->Start(*end);
        NetworkPort port;
        PortSettings settings;
        settings.Port = QStringLiteral("tcp://") + end->Address();
        port.SetSettings(settings);
        port.Open();
        port.Purge();
        port.Write(Request());
        QCOMPARE(port.Read(int(FirstAnswer().size())), FirstAnswer());
        server.reset();
        end.reset();
        // The server's close reaches the port within a few exchanges.
        PortErrorCode failed = PortErrorCode::Open;
        for (int exchange = 0; exchange < 5 && failed == PortErrorCode::Open; ++exchange) {
            try {
                port.Purge();
                port.Write(Request());
                port.Read(int(FirstAnswer().size()));
            } catch (const PortError& error) {
                failed = error.Code();
            }
        }
        QCOMPARE(failed, PortErrorCode::DeviceGone);
    }

    void roundTripToAnotherControllersLine_data()
    {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("scheme");
        QTest::newRow("raw TCP") << QStringLiteral("NM40_TEST_TCP") << QStringLiteral("tcp://");
        QTest::newRow("com port control") << QStringLiteral("NM40_TEST_RFC2217") << QStringLiteral("rfc2217://");
    }

    void roundTripToAnotherControllersLine()
    {
        QFETCH(QString, variable);
        QFETCH(QString, scheme);
        const QString where = qEnvironmentVariable(qPrintable(variable));
        if (where.isEmpty())
            QSKIP(qPrintable(variable + QStringLiteral(" names no controller's line")));
        try {
            QCOMPARE(RoundTrip(scheme + where), FirstAnswer());
        } catch (const PortError& error) {
            QFAIL(qPrintable(error.Text()));
        }
    }

    void anOpenThatFailsNamesTheSystemsReason_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("error");
        const quint16 closed = ClosedPort();
        QVERIFY(closed != 0);
        QTest::newRow("refused") << QStringLiteral("tcp://127.0.0.1:%1").arg(closed) << int(WSAECONNREFUSED);
        QTest::newRow("no port") << QStringLiteral("tcp://127.0.0.1") << int(WSAEINVAL);
        // A name the resolver does not know has no system error number.
        QTest::newRow("unknown name") << QStringLiteral("rfc2217://no-such-host.invalid:2001") << 0;
    }

    void anOpenThatFailsNamesTheSystemsReason()
    {
        QFETCH(QString, name);
        QFETCH(int, error);
        try {
            RoundTrip(name);
            QFAIL("opened");
        } catch (const PortError& failure) {
            QCOMPARE(failure.Code(), PortErrorCode::Open);
            QCOMPARE(failure.SystemError(), error);
            if (error == WSAECONNREFUSED) {
                // The number, then the system's own words, then the server.
                const QString text = failure.Text();
                const QString prefix = QStringLiteral("(win error code: %1: ").arg(error);
                QVERIFY2(text.contains(prefix + Sockets::ErrorText(error) + QStringLiteral(": 127.0.0.1:")), qPrintable(text));
                QVERIFY2(!Sockets::ErrorText(error).startsWith(QStringLiteral("error ")), qPrintable(text));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestWinNetworkPort)
#include "test_win_network_port.moc"
