// The network port against a scripted device server on 127.0.0.1: what it
// sends on opening and for each setting, byte for byte; where it purges the
// server; how it meets a server that refuses, stays silent or goes away.
#include "base/own_messages.h"
#include "link/network_port.h"
#include "link/port_error.h"
#include "link/telnet_codec.h"
#include "support/byte_list.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A device server with a line that echoes every data byte. It answers the
// com port commands it is told to answer, with the value asked for unless
// told another, and records everything it is sent.
// A listening socket on a free port of the loopback address.
int ListenOnLoopback(quint16& port)
{
    const int listening = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listening, 4);
    ::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &size);
    port = ntohs(address.sin_port);
    return listening;
}

struct ServerBehaviour
{
    bool Rfc2217 = true;
    bool RefuseComPort = false;
    // Command codes never answered; SET-CONTROL for the modem lines is
    // never answered either (a device without them).
    std::set<int> Silent;
    QByteArray RateAnswer; // another value for the rate's answer
};

class FakeDeviceServer
{
public:
    using Behaviour = ServerBehaviour;

    explicit FakeDeviceServer(Behaviour behaviour = {})
        : m_behaviour(std::move(behaviour))
    {
        m_listen = ListenOnLoopback(m_port);
        [[maybe_unused]] int piped = ::pipe(m_wake);
        m_thread = std::thread([this] { Serve(); });
    }
    ~FakeDeviceServer()
    {
        m_stop = true;
        Wake();
        m_thread.join();
        for (const int fd : {m_listen, m_wake[0], m_wake[1]})
            ::close(fd);
    }

    QString Name() const
    {
        return QStringLiteral("%1://127.0.0.1:%2").arg(m_behaviour.Rfc2217 ? "rfc2217" : "tcp").arg(m_port);
    }
    // Everything received on the connections, as sent.
    QByteArray Received() const
    {
        std::lock_guard lock(m_mutex);
        return m_received;
    }
    // The com port commands received (code and value), in order.
    std::vector<QByteArray> Commands() const
    {
        std::lock_guard lock(m_mutex);
        return m_commands;
    }
    int Purges() const
    {
        const std::vector<QByteArray> commands = Commands();
        return int(std::count_if(commands.begin(), commands.end(), [](const QByteArray& c) { return c[0] == Telnet::PurgeData; }));
    }
    // Sends line bytes of its own accord.
    void Send(const QByteArray& data)
    {
        std::lock_guard lock(m_mutex);
        m_outgoing += m_behaviour.Rfc2217 ? TelnetEscape(data) : data;
        Wake();
    }
    // Closes the connection, as a server that goes away.
    void Drop()
    {
        m_drop = true;
        Wake();
    }

private:
    void Wake()
    {
        const char b = 0;
        [[maybe_unused]] auto n = ::write(m_wake[1], &b, 1);
    }

    void Take(int client, const char* bytes, ssize_t count)
    {
        QByteArray reply;
        QByteArray data;
        std::lock_guard lock(m_mutex);
        m_received.append(bytes, count);
        if (!m_behaviour.Rfc2217) {
            ::send(client, bytes, size_t(count), MSG_NOSIGNAL);
            return;
        }
        m_decoder.Feed(bytes, count, data);
        for (const TelnetEvent& event : m_decoder.TakeEvents()) {
            if (event.What == TelnetEvent::Kind::Will && event.Option == Telnet::ComPort)
                reply += TelnetCommand(m_behaviour.RefuseComPort ? Telnet::Dont : Telnet::Do, Telnet::ComPort);
            if (event.What != TelnetEvent::Kind::Subnegotiation || event.Option != Telnet::ComPort || event.Payload.isEmpty())
                continue;
            m_commands.push_back(event.Payload);
            const int code = std::uint8_t(event.Payload[0]);
            const bool modemLine = code == Telnet::SetControl && event.Payload.size() == 2 && event.Payload[1] >= 4;
            if (modemLine || m_behaviour.Silent.count(code))
                continue;
            QByteArray value = event.Payload.mid(1);
            if (code == Telnet::SetBaudRate && !m_behaviour.RateAnswer.isEmpty())
                value = m_behaviour.RateAnswer;
            reply += TelnetSubnegotiation(Telnet::ComPort, char(code + Telnet::ServerOffset) + value);
        }
        reply += TelnetEscape(data); // the line's echo
        ::send(client, reply.constData(), size_t(reply.size()), MSG_NOSIGNAL);
    }

    void Serve()
    {
        int client = -1;
        char buffer[4096];
        while (!m_stop) {
            // A drop asked for before the connection is taken waits for it.
            if (client >= 0 && m_drop.exchange(false)) {
                ::close(client);
                client = -1;
            }
            {
                std::lock_guard lock(m_mutex);
                if (client >= 0 && !m_outgoing.isEmpty())
                    ::send(client, m_outgoing.constData(), size_t(m_outgoing.size()), MSG_NOSIGNAL);
                m_outgoing.clear();
            }
            pollfd fds[3] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}, {client, POLLIN, 0}};
            if (::poll(fds, client >= 0 ? 3 : 2, 100) <= 0)
                continue;
            if (fds[1].revents & POLLIN)
                [[maybe_unused]] auto n = ::read(m_wake[0], buffer, sizeof buffer);
            if (fds[0].revents & POLLIN) {
                if (client >= 0)
                    ::close(client);
                client = ::accept(m_listen, nullptr, nullptr);
                m_decoder.Reset();
                continue;
            }
            if (client >= 0 && (fds[2].revents & (POLLIN | POLLHUP))) {
                const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    ::close(client);
                    client = -1;
                } else {
                    Take(client, buffer, n);
                }
            }
        }
        if (client >= 0)
            ::close(client);
    }

    Behaviour m_behaviour;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    quint16 m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop {false};
    std::atomic<bool> m_drop {false};
    mutable std::mutex m_mutex;
    TelnetDecoder m_decoder;
    QByteArray m_received;
    QByteArray m_outgoing;
    std::vector<QByteArray> m_commands;
};

// A device server whose line floods: from the moment the connection is
// taken it sends data bytes without pause, while it answers the com port
// option and every com port command (or none, when told to stay mute).
class FloodingServer
{
public:
    explicit FloodingServer(bool answers)
        : m_answers(answers)
    {
        m_listen = ListenOnLoopback(m_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~FloodingServer()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_listen);
    }
    QString Name() const { return QStringLiteral("rfc2217://127.0.0.1:%1").arg(m_port); }
    // Data bytes sent so far.
    qint64 Sent() const { return m_sent; }

private:
    void Serve()
    {
        int client = -1;
        TelnetDecoder decoder;
        QByteArray answers;
        const QByteArray flood(65536, 'x');
        char buffer[4096];
        while (!m_stop) {
            if (client < 0) {
                pollfd in {m_listen, POLLIN, 0};
                if (::poll(&in, 1, 50) > 0)
                    client = ::accept4(m_listen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                continue;
            }
            pollfd fds {client, POLLIN | POLLOUT, 0};
            if (::poll(&fds, 1, 50) <= 0)
                continue;
            if (fds.revents & POLLIN) {
                const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n == 0)
                    break;
                QByteArray data;
                if (n > 0)
                    decoder.Feed(buffer, n, data);
                for (const TelnetEvent& event : decoder.TakeEvents()) {
                    if (!m_answers)
                        continue;
                    if (event.What == TelnetEvent::Kind::Will && event.Option == Telnet::ComPort)
                        answers += TelnetCommand(Telnet::Do, Telnet::ComPort);
                    if (event.What == TelnetEvent::Kind::Subnegotiation && event.Option == Telnet::ComPort
                        && !event.Payload.isEmpty())
                        answers += TelnetSubnegotiation(Telnet::ComPort, char(std::uint8_t(event.Payload[0]) + Telnet::ServerOffset)
                                                                             + event.Payload.mid(1));
                }
            }
            if (fds.revents & POLLOUT) {
                // The flood carries no IAC, so answers fit between any two of its bytes.
                const QByteArray& out = answers.isEmpty() ? flood : answers;
                const ssize_t n = ::send(client, out.constData(), size_t(out.size()), MSG_NOSIGNAL);
                if (n > 0 && &out == &answers)
                    answers.remove(0, n);
                else if (n > 0)
                    m_sent += n;
            }
        }
        if (client >= 0)
            ::close(client);
    }

    bool m_answers;
    int m_listen = -1;
    quint16 m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop {false};
    std::atomic<qint64> m_sent {0};
};

// The most memory this process has used so far, in KiB.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool BuiltWithAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool BuiltWithAddressSanitizer = true;
#else
constexpr bool BuiltWithAddressSanitizer = false;
#endif
#else
constexpr bool BuiltWithAddressSanitizer = false;
#endif

long PeakKiB()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

class NetworkPortTest : public ::testing::Test
{
protected:
    void Open(NetworkPort& port, const QString& name, int rate = 9600)
    {
        PortSettings settings;
        settings.Port = name;
        settings.BaudRate = rate;
        port.SetSettings(settings);
        port.Open();
    }
    // Lets the event loop run until done() or three seconds have passed.
    static bool RunUntil(const std::function<bool()>& done)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 3000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }
    // One request and its echo, as an exchange makes them.
    static QByteArray Exchange(NetworkPort& port, const QByteArray& request)
    {
        port.Purge();
        port.Write(request);
        return port.Read(int(request.size()));
    }

    int argc = 1;
    char arg0[8] = "test";
    char* argv[1] = {arg0};
    QCoreApplication App {argc, argv};
};
} // namespace

TEST_F(NetworkPortTest, OpeningNegotiatesTheOptionsAndSetsTheServersLine)
{
    FakeDeviceServer server;
    NetworkPort port;
    PortSettings settings;
    settings.Port = server.Name();
    settings.BaudRate = 19200;
    settings.DataBits = 7;
    settings.Parity = Parity::Even;
    settings.StopBits = StopBits::Two;
    settings.Rts = RtsControl::Enable;
    settings.Dtr = DtrControl::Enable;
    port.SetSettings(settings);
    // The server never answers for the modem lines: the port opens all the same.
    ASSERT_NO_THROW(port.Open());
    EXPECT_TRUE(port.Connected());
    EXPECT_TRUE(port.AppliesLineSettings());
    const QByteArray offer = Bytes({0xFF, 0xFB, 0, 0xFF, 0xFD, 0, 0xFF, 0xFB, 3, 0xFF, 0xFD, 3, 0xFF, 0xFB, 44});
    EXPECT_TRUE(server.Received().startsWith(offer)) << server.Received().toHex(' ').constData();
    const std::vector<QByteArray> expected = {
        Bytes({1, 0x00, 0x00, 0x4B, 0x00}), // 19200
        Bytes({2, 7}),
        Bytes({3, 3}),  // even
        Bytes({4, 2}),  // two stop bits
        Bytes({5, 1}),  // no flow control
        Bytes({5, 8}),  // DTR on
        Bytes({5, 11}), // RTS on
        Bytes({12, 3}), // both buffers purged
    };
    EXPECT_EQ(server.Commands(), expected);
}

// A purge that waited for the server on every request would cost a round
// trip per exchange: the server is purged on opening and after a read that
// came short, never otherwise.
TEST_F(NetworkPortTest, TheServerIsPurgedOnOpeningAndAfterAFaultOnly)
{
    FakeDeviceServer server;
    NetworkPort port;
    Open(port, server.Name());
    ASSERT_EQ(server.Purges(), 1);
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(Exchange(port, "request"), "request");
    EXPECT_EQ(server.Purges(), 1);
    // A look with time-outs of its own that finds nothing is no fault.
    EXPECT_EQ(port.ReadWithin(1, PortTimeouts {0, 0, 20, 50, 200}), QByteArray());
    EXPECT_EQ(Exchange(port, "looked"), "looked");
    EXPECT_EQ(server.Purges(), 1);
    // A read that times out: its reply may still be on its way.
    port.Write("abc");
    EXPECT_EQ(port.Read(5), "abc");
    EXPECT_EQ(Exchange(port, "next"), "next");
    EXPECT_EQ(server.Purges(), 2);
    EXPECT_EQ(Exchange(port, "after"), "after");
    EXPECT_EQ(server.Purges(), 2);
}

// A server that never answers a purge still opens, and is not asked again
// after a fault: each fault would cost the whole wait.
TEST_F(NetworkPortTest, AServerWithoutPurgeIsAskedOnce)
{
    FakeDeviceServer server({.Silent = {Telnet::PurgeData}});
    NetworkPort port;
    ASSERT_NO_THROW(Open(port, server.Name()));
    port.Write("abc");
    EXPECT_EQ(port.Read(5), "abc");
    EXPECT_EQ(Exchange(port, "next"), "next");
    EXPECT_EQ(server.Purges(), 1);
}

TEST_F(NetworkPortTest, ByteFFIsDoubledOnTheWireAndSingleInTheData)
{
    const QByteArray data = Bytes({0x01, 0xFF, 0x02, 0xFF, 0xFF});
    for (const bool rfc2217 : {true, false}) {
        FakeDeviceServer server({.Rfc2217 = rfc2217});
        NetworkPort port;
        Open(port, server.Name());
        const qsizetype before = server.Received().size();
        EXPECT_EQ(Exchange(port, data), data) << rfc2217;
        RunUntil([&] { return server.Received().size() > before; });
        const QByteArray onTheWire = server.Received().mid(before);
        EXPECT_EQ(onTheWire, rfc2217 ? Bytes({0x01, 0xFF, 0xFF, 0x02, 0xFF, 0xFF, 0xFF, 0xFF}) : data) << rfc2217;
    }
}

TEST_F(NetworkPortTest, AServerThatRefusesOrStaysSilentFailsTheOpenWithItsReason)
{
    const struct
    {
        const char* Name;
        FakeDeviceServer::Behaviour Behaviour;
        int Error;
        const char* Said;
    } rows[] = {
        {"no com port option", {.RefuseComPort = true}, EPROTONOSUPPORT, "RFC 2217"},
        {"the rate never confirmed", {.Silent = {Telnet::SetBaudRate}}, ETIMEDOUT, "9600 baud"},
        {"another rate taken", {.RateAnswer = Bytes({0, 0, 0x12, 0xC0})}, EINVAL, "9600 baud"},
        {"parity never confirmed", {.Silent = {Telnet::SetParity}}, ETIMEDOUT, "None parity"},
    };
    for (const auto& row : rows) {
        FakeDeviceServer server(row.Behaviour);
        NetworkPort port;
        try {
            Open(port, server.Name());
            ADD_FAILURE() << row.Name << ": opened";
        } catch (const PortError& error) {
            EXPECT_EQ(error.SystemError(), row.Error) << row.Name;
            EXPECT_TRUE(error.Text().contains(QLatin1String(row.Said))) << row.Name << ": " << qPrintable(error.Text());
        }
        EXPECT_FALSE(port.Connected()) << row.Name;
    }
}

// The controller's new line rate: the server's line follows it, or the
// refusal comes back and the port keeps the rate it had.
TEST_F(NetworkPortTest, ANewRateGoesToTheServer)
{
    FakeDeviceServer server;
    NetworkPort port;
    Open(port, server.Name());
    PortSettings faster = port.Settings();
    faster.BaudRate = 38400;
    const std::size_t before = server.Commands().size();
    EXPECT_EQ(port.TrySetSettings(faster), QString());
    ASSERT_GT(server.Commands().size(), before);
    EXPECT_EQ(server.Commands().at(before), Bytes({1, 0x00, 0x00, 0x96, 0x00}));
    EXPECT_EQ(port.Settings().BaudRate, 38400);

    FakeDeviceServer refusing({.RateAnswer = Bytes({0, 0, 0x25, 0x80})});
    NetworkPort stuck;
    Open(stuck, refusing.Name(), 9600);
    faster.Port = refusing.Name();
    EXPECT_TRUE(stuck.TrySetSettings(faster).contains(QStringLiteral("38400 baud")));
    EXPECT_EQ(stuck.Settings().BaudRate, 9600);
    EXPECT_TRUE(stuck.Connected());
}

TEST_F(NetworkPortTest, ARawConnectionLeavesTheLineToTheServer)
{
    FakeDeviceServer server({.Rfc2217 = false});
    NetworkPort port;
    Open(port, server.Name());
    EXPECT_FALSE(port.AppliesLineSettings());
    PortSettings faster = port.Settings();
    faster.BaudRate = 38400;
    EXPECT_EQ(port.TrySetSettings(faster), QString());
    EXPECT_EQ(Exchange(port, "data"), "data");
    EXPECT_EQ(server.Received(), "data") << "nothing but the data goes to a raw server";
}

// A connection the server closes closes the port as an unplugged adapter
// does; opening again connects anew.
TEST_F(NetworkPortTest, AConnectionDroppedByTheServerClosesThePortAndReopens)
{
    for (const bool rfc2217 : {true, false}) {
        FakeDeviceServer server({.Rfc2217 = rfc2217});
        NetworkPort port;
        int lost = 0;
        QObject::connect(&port, &Port::ConnectionLost, [&] { ++lost; });
        Open(port, server.Name());
        server.Drop();
        EXPECT_TRUE(RunUntil([&] { return lost > 0; })) << rfc2217;
        EXPECT_EQ(lost, 1);
        EXPECT_FALSE(port.Connected());

        ASSERT_NO_THROW(port.Open());
        EXPECT_EQ(Exchange(port, "again"), "again") << rfc2217;
        // Dropped while a reply is awaited: the read fails at once.
        port.Purge();
        port.Write("lost");
        server.Drop();
        try {
            port.ReadWithin(100, PortTimeouts {0, 0, 3000, 50, 200});
            ADD_FAILURE() << "the read passed for silence";
        } catch (const PortError& error) {
            EXPECT_EQ(error.SystemError(), ECONNRESET) << rfc2217;
            EXPECT_EQ(error.Code(), PortErrorCode::DeviceGone) << rfc2217;
            EXPECT_TRUE(error.Text().startsWith(DeviceGoneMessage(server.Name()))) << qPrintable(error.Text());
        }
        EXPECT_TRUE(RunUntil([&] { return lost == 2; })) << rfc2217;
        EXPECT_FALSE(port.Connected());
    }
}

// Bytes the controller sends while nobody reads are announced, as the
// terminal page needs them.
TEST_F(NetworkPortTest, BytesArrivingUnaskedAreAnnounced)
{
    FakeDeviceServer server;
    NetworkPort port;
    int announced = 0;
    QObject::connect(&port, &Port::BytesReceived, [&](int count) { announced = count; });
    Open(port, server.Name());
    server.Send(Bytes({'x', 0xFF, 'z'}));
    EXPECT_TRUE(RunUntil([&] { return announced == 3; })) << announced;
    EXPECT_EQ(port.BytesWaiting(), 3);
    EXPECT_EQ(port.Read(3), Bytes({'x', 0xFF, 'z'}));
}

// Whatever a server sends before the port is open is no reply to anything,
// and what nobody reads afterwards is kept only up to a driver's measure: a
// flooding server cannot make the program take up memory without end, open
// or not.
TEST_F(NetworkPortTest, AFloodingServerTakesNoMoreThanAFewMegabytes)
{
    const long before = PeakKiB();
    {
        // Silent but for its flood: the open fails as for any server
        // without the com port option.
        FloodingServer mute(false);
        NetworkPort port;
        try {
            Open(port, mute.Name());
            ADD_FAILURE() << "opened";
        } catch (const PortError& error) {
            EXPECT_EQ(error.Code(), PortErrorCode::Open);
            EXPECT_EQ(error.SystemError(), ETIMEDOUT) << qPrintable(error.Text());
        }
        EXPECT_GT(mute.Sent(), 1 << 20) << "the server did not flood";
    }
    {
        // Answering every command meanwhile: the port opens, and the flood
        // goes on while nobody reads.
        FloodingServer answering(true);
        NetworkPort port;
        ASSERT_NO_THROW(Open(port, answering.Name()));
        const qint64 sent = answering.Sent();
        RunUntil([&] { return answering.Sent() > sent + (64 << 20); });
        EXPECT_TRUE(port.Connected());
        EXPECT_EQ(port.Read(3), QByteArray("xxx"));
    }
    // The address sanitizer keeps freed memory in quarantine (a quarter of
    // a gigabyte by default): the process's peak tells nothing of the
    // port's buffers there.
    if (!BuiltWithAddressSanitizer)
        EXPECT_LT(PeakKiB() - before, 20 * 1024) << "KiB taken by a flood";
}

TEST_F(NetworkPortTest, ANameOrServerThatCannotBeReachedIsAPortError)
{
    quint16 closed = 0;
    {
        FakeDeviceServer gone;
        closed = quint16(gone.Name().section(QLatin1Char(':'), -1).toUInt());
    }
    const struct
    {
        QString Name;
        int Error;
    } rows[] = {
        {QStringLiteral("tcp://127.0.0.1"), EINVAL},
        {QStringLiteral("tcp://127.0.0.1:%1").arg(closed), ECONNREFUSED},
        // A name the resolver does not know is told as such, with no
        // system error number that would send the user after a route.
        {QStringLiteral("rfc2217://no-such-host.invalid:2001"), 0},
    };
    for (const auto& row : rows) {
        NetworkPort port;
        try {
            Open(port, row.Name);
            ADD_FAILURE() << qPrintable(row.Name) << ": opened";
        } catch (const PortError& error) {
            EXPECT_EQ(error.Code(), PortErrorCode::Open);
            EXPECT_EQ(error.SystemError(), row.Error) << qPrintable(row.Name) << ": " << qPrintable(error.Text());
            if (row.Error == 0) {
                const QString told = OwnMessage(704).section(QStringLiteral("%s"), 0, 0) + QStringLiteral("no-such-host.invalid");
                EXPECT_TRUE(error.Text().startsWith(told)) << qPrintable(error.Text());
            }
        }
    }
}
