// The virtual controller served straight on a TCP connection (as nm40-sim
// serves it where there is no pseudo-terminal), reached through the network
// port: a request's round trip, a new connection taking the line, the
// controller's own reports reaching the connection, and listening that
// fails with its reason.
#include "link/frame.h"
#include "link/network_port.h"
#include "link/port_error.h"
#include "sim/line_server.h"
#include "sim/tcp_line_end.h"
#include "sim/virtual_controller.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {
QByteArray Request()
{
    return BuildFrame(1, 'A', "12", "0", "\xFF\xFF", "00");
}

// What a controller in its first state answers the request.
QByteArray FirstAnswer()
{
    VirtualController reference;
    return reference.Answer(Request());
}

class TcpLineEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString why;
        ASSERT_TRUE(End.Listen(QStringLiteral("127.0.0.1:0"), &why)) << qPrintable(why);
        Server.Start(End);
    }
    void TearDown() override { Server.Stop(); }

    std::unique_ptr<NetworkPort> Connect()
    {
        auto port = std::make_unique<NetworkPort>();
        PortSettings settings;
        settings.Port = QStringLiteral("tcp://") + End.Address();
        port->SetSettings(settings);
        port->Open();
        return port;
    }
    static QByteArray RoundTrip(NetworkPort& port)
    {
        port.Purge();
        port.Write(Request());
        return port.Read(int(FirstAnswer().size()));
    }

    // The port keeps what arrives only where the thread serves events.
    int argc = 1;
    char arg0[8] = "test";
    char* argv[1] = {arg0};
    QCoreApplication App {argc, argv};
    VirtualController Controller;
    TcpLineEnd End;
    LineServer Server {Controller};
};

TEST_F(TcpLineEndTest, ARequestIsAnsweredOnTheConnection)
{
    const auto port = Connect();
    EXPECT_EQ(RoundTrip(*port), FirstAnswer());
    EXPECT_EQ(RoundTrip(*port), FirstAnswer());
}

TEST_F(TcpLineEndTest, ANewConnectionTakesTheLineAndAClosedOneFreesIt)
{
    const auto first = Connect();
    ASSERT_EQ(RoundTrip(*first), FirstAnswer());
    const auto second = Connect();
    EXPECT_EQ(RoundTrip(*second), FirstAnswer());
    second->Close();
    const auto third = Connect();
    EXPECT_EQ(RoundTrip(*third), FirstAnswer());
}

TEST_F(TcpLineEndTest, TheControllersOwnReportReachesTheConnection)
{
    const auto port = Connect();
    ASSERT_EQ(RoundTrip(*port), FirstAnswer()); // the connection has the line
    const QByteArray report = VirtualController::CriticalReport(SimReportCode, QByteArray("\x01\x02\x03", 3));
    Server.SendUnsolicited(report);
    EXPECT_EQ(port->Read(int(report.size())), report);
}

TEST(TcpLineEndListen, AnAddressThatCannotBeListenedOnIsRefusedWithItsReason)
{
    TcpLineEnd taken;
    QString why;
    ASSERT_TRUE(taken.Listen(QStringLiteral("127.0.0.1:0"), &why)) << qPrintable(why);
    const struct
    {
        QString Address;
        const char* Said;
    } rows[] = {
        {QStringLiteral("127.0.0.1"), "HOST:PORT expected"},
        {QStringLiteral("127.0.0.1:70000"), "HOST:PORT expected"},
        {taken.Address(), ""}, // in use: the system's reason
    };
    for (const auto& row : rows) {
        TcpLineEnd end;
        QString reason;
        EXPECT_FALSE(end.Listen(row.Address, &reason)) << qPrintable(row.Address);
        EXPECT_FALSE(reason.isEmpty()) << qPrintable(row.Address);
        EXPECT_TRUE(reason.startsWith(QLatin1String(row.Said))) << qPrintable(reason);
    }
}
} // namespace
