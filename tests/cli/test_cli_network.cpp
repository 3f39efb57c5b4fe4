// nm40-cli through a network port: a real device server (ser2net) in front
// of the virtual controller on a pseudo-terminal, in its RFC 2217 and raw
// modes, and the virtual controller's own raw TCP listener. Every job sends
// the controller the very requests it sends over the serial line.
#include "base/message_format.h"
#include "base/own_messages.h"
#include "image/image_file.h"
#include "link/frame.h"
#include "sim/pty_server.h"
#include "sim/tcp_listener.h"
#include "support/built_in_texts.h"
#include "support/cli_process.h"
#include "support/ser2net.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <termios.h>
#include <unistd.h>

namespace {
enum class Server { Rfc2217, Raw, Listener };

std::string ServerName(const ::testing::TestParamInfo<Server>& info)
{
    switch (info.param) {
    case Server::Rfc2217: return "Ser2netRfc2217";
    case Server::Raw: return "Ser2netRaw";
    case Server::Listener: break;
    }
    return "SimListener";
}

// The output rate of the pseudo-terminal's line settings, as the device
// server set them.
speed_t LineRate(const QString& device)
{
    const int fd = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios tio {};
    const bool read = fd >= 0 && ::tcgetattr(fd, &tio) == 0;
    if (fd >= 0)
        ::close(fd);
    return read ? ::cfgetospeed(&tio) : speed_t(-1);
}

// Sets the line's rate as a device's own settings would have it.
bool SetLineRate(const QString& device, speed_t rate)
{
    const int fd = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios tio {};
    const bool set = fd >= 0 && ::tcgetattr(fd, &tio) == 0 && ::cfsetspeed(&tio, rate) == 0
                     && ::tcsetattr(fd, TCSANOW, &tio) == 0;
    if (fd >= 0)
        ::close(fd);
    return set;
}

class NetworkLineTest : public BuiltInTextsTest, public ::testing::WithParamInterface<Server>
{
protected:
    void SetUp() override
    {
        BuiltInTextsTest::SetUp();
        ASSERT_TRUE(Line.Start());
        // A new pseudo-terminal runs at 38400, and a server puts its device
        // back as it found it when a connection ends: the line starts at the
        // server's own rate, so what a test sees after the tool has gone is
        // the rate the server kept.
        ASSERT_TRUE(SetLineRate(Line.DevicePath(), B9600));
        if (GetParam() == Server::Listener) {
            Listener = std::make_unique<TcpListener>(Line.DevicePath());
            QString why;
            ASSERT_TRUE(Listener->Start(QStringLiteral("127.0.0.1:0"), &why)) << qPrintable(why);
            PortName = QStringLiteral("tcp://") + Listener->Address();
            return;
        }
        if (Ser2net::Program().isEmpty())
            GTEST_SKIP() << "ser2net is not installed (Debian package ser2net): the device server tests need it";
        const QString why = DeviceServer.Start(Line.DevicePath(), GetParam() == Server::Rfc2217 ? Ser2net::Mode::Rfc2217
                                                                                                : Ser2net::Mode::Raw);
        ASSERT_TRUE(why.isEmpty()) << qPrintable(why);
        PortName = DeviceServer.PortName();
    }
    void TearDown() override
    {
        if (Process.state() != QProcess::NotRunning) {
            Process.kill();
            Process.waitForFinished();
        }
        DeviceServer.Kill();
        if (Listener)
            Listener->Stop();
        Line.Stop();
        BuiltInTextsTest::TearDown();
    }

    void Start(const QString& port, const QStringList& args)
    {
        PrepareCli(Process, Config.path());
        Process.setArguments(QStringList {QStringLiteral("--port"), port} + args);
        Process.start();
        ASSERT_TRUE(Process.waitForStarted());
        Process.closeWriteChannel();
    }
    CliResult Finish()
    {
        Process.waitForFinished(60000);
        return {Process.exitStatus() == QProcess::NormalExit ? Process.exitCode() : -1,
                QString::fromLocal8Bit(Process.readAllStandardOutput()),
                QString::fromLocal8Bit(Process.readAllStandardError())};
    }
    CliResult Run(const QString& port, const QStringList& args)
    {
        Start(port, args);
        return Finish();
    }
    // Waits until the controller has seen what the test waits for while the
    // tool still runs; false if the tool ended first.
    bool WaitForRequests(const std::function<bool(const std::vector<QByteArray>&)>& seen)
    {
        return ::WaitForRequests(Process, Controller, seen);
    }
    // The server goes away: ser2net killed, the listener stopped.
    void StopServer()
    {
        if (Listener)
            Listener->Stop();
        DeviceServer.Kill();
    }

    VirtualController Controller;
    PtyServer Line {Controller};
    Ser2net DeviceServer;
    std::unique_ptr<TcpListener> Listener;
    QString PortName;
    QTemporaryDir Config;
    QProcess Process;
};
} // namespace

// Each job runs over a serial line to a controller of its own, then over the
// network: the same result, and the controllers see the same requests byte
// for byte.
TEST_P(NetworkLineTest, EveryJobSendsWhatItSendsOnTheSerialLine)
{
    VirtualController reference;
    PtyServer referenceLine {reference};
    ASSERT_TRUE(referenceLine.Start());
    QTemporaryDir serialDir;
    QTemporaryDir networkDir;
    const auto jobs = [](const QString& dir) {
        return QList<QStringList> {
            {"read-config"},
            {"save-config-template", "T", "--data-dir", dir},
            {"write-config", dir + "/ConfigTemplates/T.ini", "--password", "1234"},
            {"save-param-template", "P", "--data-dir", dir},
            {"write-params", "P", "--data-dir", dir, "--password", "1234"},
            {"save-image", dir + "/dev.conf"},
            {"restore-image", dir + "/dev.conf", "--password", "1234", "--reread"},
        };
    };
    const QList<QStringList> overSerial = jobs(serialDir.path());
    const QList<QStringList> overNetwork = jobs(networkDir.path());
    for (qsizetype i = 0; i < overSerial.size(); ++i) {
        const QString job = overSerial[i].first();
        reference.ClearRequests();
        const CliResult serial = Run(referenceLine.DevicePath(), overSerial[i]);
        ASSERT_EQ(serial.Status, 0) << qPrintable(job) << "\n" << qPrintable(serial.Err);
        const std::vector<QByteArray> serialRequests = reference.Requests();
        ASSERT_FALSE(serialRequests.empty()) << qPrintable(job);

        Controller.ClearRequests();
        const CliResult network = Run(PortName, overNetwork[i]);
        EXPECT_EQ(network.Status, 0) << qPrintable(job) << "\n" << qPrintable(network.Err);
        EXPECT_EQ(QString(network.Out).replace(networkDir.path(), serialDir.path()), serial.Out) << qPrintable(job);
        EXPECT_EQ(Controller.Requests(), serialRequests) << qPrintable(job);
    }
    // What was read over the network is what was read over the line.
    EXPECT_EQ(RunCli({"compare-images", serialDir.filePath("dev.conf"), networkDir.filePath("dev.conf")}).Status, 0);
}

// IAC (0xFF) is a data byte like any other, both ways: in a request and in
// the reply (a Cyrillic letter of the Windows-1251 text is 0xFF).
TEST_P(NetworkLineTest, ByteFFPassesBothWays)
{
    Controller.SetParamValue(0, 12, QByteArray("00\xFF\xFF" "00"));
    const CliResult run = Run(PortName, {"send", "01 30 30 41 02 30 30 30 30 31 32 30 30 30 30 30 30 FF FF 30 30 03 00"});
    ASSERT_EQ(run.Status, 0) << qPrintable(run.Err);
    const std::vector<QByteArray> requests = Controller.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], BuildFrame(0, 'A', "12", "0", "\xFF\xFF", "00"));
    EXPECT_TRUE(run.Out.contains(QStringLiteral("<< 01 30 30 41 02    30 30 30 30 31 32    30 30 FF FF 30 30"))) << qPrintable(run.Out);
}

// The controller's new line rate written last by a restore: over RFC 2217
// the server's line follows it; a raw server keeps its own, and the run
// ends saying the rate must now be set at the server.
TEST_P(NetworkLineTest, TheRateFollowReachesTheServersLine)
{
    if (GetParam() == Server::Listener)
        GTEST_SKIP() << "the listener has no line settings of its own";
    const QString image = Config.filePath(QStringLiteral("dev.conf"));
    ASSERT_EQ(Run(PortName, {"save-image", image}).Status, 0);
    DeviceImage edited;
    ASSERT_TRUE(ReadImageFile(image, edited));
    TParList params;
    for (const TPar& par : edited.Params.Items())
        if (par.Code() != 42)
            params.Add(par.Level(), par.Address(), par.Value(), par.Code());
    params.Add(0, 0, QStringLiteral("000006"), 42); // 38400
    edited.Params = params;
    ASSERT_TRUE(WriteImageFile(image, edited));

    // The line is looked at while the tool is connected: the server puts its
    // device back as it found it once the connection ends.
    const auto written = [](const std::vector<QByteArray>& requests) {
        return std::count_if(requests.begin(), requests.end(), [](const QByteArray& r) { return r[3] == 'B'; });
    };
    const auto rateWritten = [](const std::vector<QByteArray>& requests) {
        const auto at = std::find_if(requests.begin(), requests.end(),
                                     [](const QByteArray& r) { return r[3] == 'B' && r.mid(5, 6) == "000042"; });
        return at != requests.end() && requests.end() - at > 2; // the configuration read behind it has begun
    };
    Controller.SetFaults(SimFaults {.DelayMs = 10});
    Controller.ClearRequests();
    Start(PortName, {"restore-image", image, "--password", "1234", "--baud", "9600", "--reread"});
    ASSERT_TRUE(WaitForRequests([&](const std::vector<QByteArray>& requests) { return written(requests) >= 3; }));
    EXPECT_EQ(LineRate(Line.DevicePath()), speed_t(B9600));
    if (GetParam() == Server::Rfc2217) {
        ASSERT_TRUE(WaitForRequests(rateWritten));
        EXPECT_EQ(LineRate(Line.DevicePath()), speed_t(B38400));
        const CliResult run = Finish();
        ASSERT_EQ(run.Status, 0) << qPrintable(run.Err);
    } else {
        const CliResult run = Finish();
        EXPECT_EQ(LineRate(Line.DevicePath()), speed_t(B9600));
        EXPECT_EQ(run.Status, 74) << qPrintable(run.Err);
        EXPECT_TRUE(run.Err.contains(FormatMessage(OwnMessage(870), QStringLiteral("38400"), PortName))) << qPrintable(run.Err);
        // The rate written is told, and nothing claims the program's port
        // works at it: the server's line is still at the old one.
        EXPECT_TRUE(run.Err.contains(FormatMessage(OwnMessage(656), QStringLiteral("38400")))) << qPrintable(run.Err);
        EXPECT_FALSE(run.Err.contains(QStringLiteral("порт программы теперь работает"))) << qPrintable(run.Err);
    }
    EXPECT_EQ(Controller.ParamValue(0, 42), QByteArray("000006"));
}

// A single write of the controller's line rate is followed as a restore's
// is: over RFC 2217 the port (and the server's line) takes it; behind a raw
// server the run ends saying the rate must now be set at the server.
TEST_P(NetworkLineTest, ASingleWriteOfTheLineRateIsFollowed)
{
    const CliResult run = Run(PortName, {"write-param", "42", "19200", "--password", "1234", "--baud", "9600"});
    EXPECT_EQ(Controller.ParamValue(0, 42), QByteArray("000005"));
    if (GetParam() == Server::Rfc2217) {
        EXPECT_EQ(run.Status, 0) << qPrintable(run.Err);
        EXPECT_EQ(run.Out, QStringLiteral("Нет ошибок\n") + FormatMessage(OwnMessage(658), QStringLiteral("19200"))
                               + QLatin1Char('\n'));
    } else {
        EXPECT_EQ(run.Status, 74) << qPrintable(run.Err);
        EXPECT_TRUE(run.Err.contains(FormatMessage(OwnMessage(870), QStringLiteral("19200"), PortName))) << qPrintable(run.Err);
        EXPECT_TRUE(run.Out.isEmpty()) << qPrintable(run.Out);
    }
}

// The server goes away in the middle of a restore: the job ends with the
// port's error and the system's reason, nothing reported as done.
TEST_P(NetworkLineTest, AServerThatGoesAwayEndsTheJobWithAPortError)
{
    const QString image = Config.filePath(QStringLiteral("dev.conf"));
    ASSERT_EQ(Run(PortName, {"save-image", image}).Status, 0);
    Controller.SetFaults(SimFaults {.DelayMs = 10});
    Controller.ClearRequests();
    Start(PortName, {"restore-image", image, "--password", "1234"});
    ASSERT_TRUE(WaitForRequests([](const std::vector<QByteArray>& requests) {
        return std::count_if(requests.begin(), requests.end(), [](const QByteArray& r) { return r[3] == 'B'; }) >= 5;
    }));
    StopServer();
    const CliResult run = Finish();
    EXPECT_EQ(run.Status, 74) << qPrintable(run.Err);
    EXPECT_FALSE(run.Out.contains(QStringLiteral("успешно"))) << qPrintable(run.Out);
    const bool reason = run.Err.contains(QString::fromLocal8Bit(std::strerror(ECONNRESET)))
                        || run.Err.contains(QString::fromLocal8Bit(std::strerror(EPIPE)));
    EXPECT_TRUE(reason) << qPrintable(run.Err);
    // Named as the server it was, with what to do: no adapter to plug in.
    EXPECT_TRUE(run.Err.contains(FormatMessage(OwnMessage(703), PortName))) << qPrintable(run.Err);
}

// A two-wire line behind the server brings back every request: echo
// suppression takes it off before the reply, as on a serial line.
TEST(CliNetwork, EchoSuppressionWorksThroughTheServer)
{
    if (Ser2net::Program().isEmpty())
        GTEST_SKIP() << "ser2net is not installed (Debian package ser2net): the device server tests need it";
    for (const Ser2net::Mode mode : {Ser2net::Mode::Rfc2217, Ser2net::Mode::Raw}) {
        VirtualController controller;
        PtyServer line(controller, LineOptions {.Echo = true});
        ASSERT_TRUE(line.Start());
        Ser2net server;
        const QString why = server.Start(line.DevicePath(), mode);
        ASSERT_TRUE(why.isEmpty()) << qPrintable(why);
        const CliResult echoed = RunCli({"--port", server.PortName(), "--echo", "read-config"});
        EXPECT_EQ(echoed.Status, 0) << qPrintable(server.PortName()) << "\n" << qPrintable(echoed.Err);
        EXPECT_TRUE(echoed.Out.startsWith(QStringLiteral("side addresses: yes, counts writable: yes, hoses: 8\n")))
            << qPrintable(echoed.Out);
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, NetworkLineTest, ::testing::Values(Server::Rfc2217, Server::Raw, Server::Listener), ServerName);

// nm40-sim --listen: the program's own raw TCP server, and a connection
// refused where nothing listens.
TEST(CliNetwork, TheSimulatorListensOnTheAddressGiven)
{
    QProcess sim;
    QString program = qEnvironmentVariable("NM40_SIM");
    if (program.isEmpty())
        program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath() + QStringLiteral("/nm40-sim");
    sim.start(program, {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")});
    ASSERT_TRUE(sim.waitForStarted());
    QByteArray printed;
    while (printed.count('\n') < 2 && sim.waitForReadyRead(5000))
        printed += sim.readAllStandardOutput();
    const QList<QByteArray> lines = printed.split('\n');
    ASSERT_GE(lines.size(), 2) << printed.constData();
    const QString port = QString::fromLatin1(lines[1]);
    EXPECT_TRUE(port.startsWith(QStringLiteral("tcp://127.0.0.1:"))) << qPrintable(port);
    const CliResult run = RunCli({"--port", port, "read-config"});
    sim.terminate();
    sim.waitForFinished();
    EXPECT_EQ(run.Status, 0) << qPrintable(run.Err);
    EXPECT_TRUE(run.Out.startsWith(QStringLiteral("side addresses: yes, counts writable: yes, hoses: 8\n"))) << qPrintable(run.Out);

    const QString closed = QStringLiteral("tcp://127.0.0.1:%1").arg(Ser2net::FreePort());
    const CliResult refused = RunCli({"--port", closed, "read-config"});
    EXPECT_EQ(refused.Status, 74);
    EXPECT_TRUE(refused.Err.contains(QStringLiteral("Не могу открыть COM порт (error code %1: %2")
                                         .arg(ECONNREFUSED)
                                         .arg(QString::fromLocal8Bit(std::strerror(ECONNREFUSED)))))
        << qPrintable(refused.Err);

    // A host name nobody knows is told as such, not as a route.
    const CliResult unknown = RunCli({"--port", "rfc2217://no-such-host.invalid:2001", "read-config"});
    EXPECT_EQ(unknown.Status, 74);
    const QString told = OwnMessage(704).section(QStringLiteral("%s"), 0, 0) + QStringLiteral("no-such-host.invalid");
    EXPECT_TRUE(unknown.Err.contains(told)) << qPrintable(unknown.Err);
    EXPECT_FALSE(unknown.Err.contains(QString::fromLocal8Bit(std::strerror(EHOSTUNREACH)))) << qPrintable(unknown.Err);
}
