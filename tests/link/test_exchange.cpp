#include "base/lang_table.h"
#include "link/exchange.h"
#include "link/port_error.h"
#include "sim/demo_port.h"
#include "support/demo_link.h"
#include "support/recording_log.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cstring>

namespace {
class ExchangeTest : public DemoLinkTest
{
protected:
    static QByteArray ReadRequest(int code, std::uint8_t address = 0)
    {
        return BuildFrame(address, 'A', QByteArray::number(code), "0", "00", "00");
    }

    static void WaitEvents(int ms)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
};
} // namespace

TEST(HexDump, GroupsAFrameInFive)
{
    const QByteArray frame = BuildFrame(0, 'A', "5", "0", "00", "00");
    EXPECT_EQ(HexDump(frame), QStringLiteral("01 30 30 41 02    30 30 30 30 30 35    30 30 30 30 30 30    "
                                             "30 30 30 30    03 45"));
    EXPECT_EQ(HexDump({}), QString());
    EXPECT_EQ(HexDump(QByteArray("\xAB", 1)), QStringLiteral("AB"));
}

TEST_F(ExchangeTest, ReplyIsReturnedAndBothLinesLogged)
{
    QByteArray frame = ReadRequest(12);
    const QByteArray request = frame;
    Engine.LogHeader(QStringLiteral("Чтение параметра"));
    ASSERT_EQ(Engine.Exchange(frame, true), 0);
    EXPECT_EQ(frame, BuildFrame(0, 'A', "12", "0", "00", "00"));
    EXPECT_EQ(Log.Lines, QStringList({QStringLiteral("| "), QStringLiteral("| ----- Чтение параметра -----"),
                                      QStringLiteral(">> ") + HexDump(request), QStringLiteral("<< ") + HexDump(frame)}));
    EXPECT_FALSE(Engine.ExchangeBusy());
}

TEST_F(ExchangeTest, FailuresLogWhatCameBack)
{
    const QString bare = QStringLiteral("<< ");
    struct Row { const char* Name; int ShortReply; bool Silent; int Result; int ReplyBytes; QStringList Tail; };
    const Row rows[] = {
        // Nothing at all: a bare reply line.
        {"silent", -1, true, 101, 0, {bare}},
        // One byte: its line, then a bare one.
        {"one byte", 1, false, 101, 1, {QStringLiteral("<< 01"), bare}},
        // Ten bytes: the reply line twice.
        {"ten bytes", 10, false, 103, 10, {QStringLiteral("<< 01 30 30 41 02    30 30 30 30 31"),
                                            QStringLiteral("<< 01 30 30 41 02    30 30 30 30 31")}},
    };
    for (const Row& row : rows) {
        SetFaults([&](SimFaults& f) { f.Silent = row.Silent; f.ShortReply = row.ShortReply; });
        Log.Lines.clear();
        QByteArray frame = ReadRequest(12);
        EXPECT_EQ(Engine.Exchange(frame, true), row.Result) << row.Name;
        EXPECT_EQ(frame.size(), row.ReplyBytes) << row.Name;
        EXPECT_EQ(Log.Lines.mid(1), row.Tail) << row.Name;
    }
}

TEST_F(ExchangeTest, EmptyRequestWritesNothing)
{
    QByteArray frame;
    EXPECT_EQ(Engine.Exchange(frame, true), 101);
    EXPECT_EQ(Log.Lines, QStringList({QStringLiteral(">> "), QStringLiteral("<< ")}));
    EXPECT_TRUE(Port.Controller().Requests().empty());
}

TEST_F(ExchangeTest, NoReplyAwaited)
{
    QByteArray frame = ReadRequest(12);
    EXPECT_EQ(Engine.Exchange(frame, false), 0);
    EXPECT_EQ(Log.Lines.last(), QStringLiteral("<< ") + LangString(96));
}

TEST_F(ExchangeTest, EchoIsSwallowedWhenSuppressionIsOn)
{
    Port.Line.Echo = true;
    Engine.EchoEnabled = true;
    QByteArray frame = ReadRequest(12);
    ASSERT_EQ(Engine.Exchange(frame, true), 0);
    EXPECT_EQ(frame, BuildFrame(0, 'A', "12", "0", "00", "00")) << "the controller's reply, not the echo";
    EXPECT_FALSE(Engine.LineEchoDetected());
}

// With echo suppression off on a line that echoes, the echo comes first and
// looks like a reply: it carries the request's own address and command.
TEST_F(ExchangeTest, EchoTakenForTheReplyIsFoundAndTheRealReplyUsed)
{
    int told = 0;
    Engine.SetLineEchoHandler([&] { ++told; });
    Port.Line.Echo = true;
    const QByteArray request = ReadRequest(4);
    QByteArray frame = request;
    ASSERT_EQ(Engine.Exchange(frame, true), 0);
    ReplyFields fields;
    ASSERT_EQ(ParseReply(frame, 0, 'A', fields), 0);
    EXPECT_EQ(fields.Field2, "010123") << "the controller's value, not the echoed request";
    EXPECT_TRUE(Engine.LineEchoDetected());
    EXPECT_EQ(told, 1);
    EXPECT_EQ(Log.Lines, QStringList({QStringLiteral(">> ") + HexDump(request), QStringLiteral("<< ") + HexDump(request),
                                      QStringLiteral("<< ") + HexDump(frame)}));

    // Told once until reset.
    frame = ReadRequest(4);
    ASSERT_EQ(Engine.Exchange(frame, true), 0);
    EXPECT_EQ(told, 1);
    Engine.ResetLineEchoDetected();
    EXPECT_FALSE(Engine.LineEchoDetected());
    frame = ReadRequest(4);
    ASSERT_EQ(Engine.Exchange(frame, true), 0);
    EXPECT_EQ(told, 2);

    // A reply the controller gives with the request's very bytes, on a line
    // that does not echo: the reply stands, nothing is told.
    Port.Line.Echo = false;
    Engine.ResetLineEchoDetected();
    frame = ReadRequest(12); // value 0: the reply equals the request
    const QByteArray same = frame;
    ASSERT_EQ(Engine.Exchange(frame, true), 0);
    EXPECT_EQ(frame, same);
    EXPECT_FALSE(Engine.LineEchoDetected());
    EXPECT_EQ(told, 2);
}

TEST_F(ExchangeTest, ALineHeardWithoutEchoTakesNoMoreLooks)
{
    QByteArray frame = ReadRequest(4); // a reply other than the request
    ASSERT_EQ(Engine.Exchange(frame, true), 0);
    // From now on a reply equal to its request is taken as it is: were the
    // engine still looking, it would find the frame behind this one.
    SetFaults([](SimFaults& f) { f.AfterReply = BuildFrame(0, 'A', "4", "10123", "00", "00"); });
    const QByteArray request = ReadRequest(12);
    frame = request;
    ASSERT_EQ(Engine.Exchange(frame, true), 0);
    EXPECT_EQ(frame, request);
    EXPECT_FALSE(Engine.LineEchoDetected());

    // Forgotten on reset: the same exchange now finds the frame behind.
    Engine.ResetLineEchoDetected();
    frame = request;
    ASSERT_EQ(Engine.Exchange(frame, true), 0);
    EXPECT_EQ(frame, BuildFrame(0, 'A', "4", "10123", "00", "00"));
    EXPECT_TRUE(Engine.LineEchoDetected());
}

TEST_F(ExchangeTest, PurgeDropsALateReply)
{
    SetFaults([](SimFaults& f) { f.DelayMs = 150; });
    QByteArray first = ReadRequest(12);
    EXPECT_EQ(Engine.Exchange(first, true), 101);
    SetFaults([](SimFaults& f) { f.DelayMs = 0; });
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the late reply is in by now
    ASSERT_GT(Port.BytesWaiting(), 0);
    QByteArray second = ReadRequest(5);
    ASSERT_EQ(Engine.Exchange(second, true), 0);
    ReplyFields fields;
    ASSERT_EQ(ParseReply(second, 0, 'A', fields), 0);
    EXPECT_EQ(fields.Field1, "000005");
}

TEST_F(ExchangeTest, CriticalReportSplitOverTwoNotificationsIsShownOnce)
{
    QStringList shown;
    Engine.SetFatalReportHandler([&](const QString& text) { shown << text; });
    const QByteArray report = VirtualController::CriticalReport(0x0A1B, QByteArray("\x01\xFE", 2));
    Port.SendUnsolicited(QByteArray("noise") + report.left(10));
    WaitEvents(30);
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_FALSE(Engine.RxBuffer().isEmpty());
    Port.SendUnsolicited(report.mid(10));
    WaitEvents(30);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(Engine.FatalShown());
    // Once shown, the receive path is done for the run.
    Port.SendUnsolicited(report);
    WaitEvents(30);
    EXPECT_EQ(shown.size(), 1);
    const QString expected = LangString(199) + QStringLiteral(": 0x0A1B,\r\n") + LangString(200)
                             + QStringLiteral(": 01 FE,\r\n\r\n") + LangString(201) + QStringLiteral(",\r\n")
                             + LangString(202) + QStringLiteral(",\r\n") + LangString(203) + QStringLiteral(".");
    EXPECT_EQ(shown[0], expected);
}

TEST_F(ExchangeTest, CriticalReportIgnoredDuringAnExchange)
{
    QStringList shown;
    Engine.SetFatalReportHandler([&](const QString& text) { shown << text; });
    // Arrives while the next exchange runs: the exchange takes the bytes.
    Port.SendUnsolicited(VirtualController::CriticalReport(1, {}));
    QByteArray frame = ReadRequest(12);
    Engine.Exchange(frame, true);
    WaitEvents(30);
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(ExchangeTest, ReportBehindAReplyEqualToTheRequestIsNoEcho)
{
    QStringList shown;
    Engine.SetFatalReportHandler([&](const QString& text) { shown << text; });
    SetFaults([](SimFaults& f) { f.AfterReply = VirtualController::CriticalReport(0x0BAD, "\x01"); });
    const QByteArray request = ReadRequest(12); // value 0: the reply equals the request
    QByteArray frame = request;
    ASSERT_EQ(Engine.Exchange(frame, true), 0);
    EXPECT_EQ(frame, request);
    EXPECT_FALSE(Engine.LineEchoDetected());
    WaitEvents(30);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(QStringLiteral(": 0x0BAD,")));
}

TEST_F(ExchangeTest, ReportTooShortDoesNotSwallowTheReportBehindIt)
{
    QStringList shown;
    Engine.SetFatalReportHandler([&](const QString& text) { shown << text; });
    const QByteArray marker = QByteArray::fromHex("FF0102030405FF");
    Port.SendUnsolicited(marker + QByteArray::fromHex("01") + marker + VirtualController::CriticalReport(0x0A1B, "\x07"));
    WaitEvents(30);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(QStringLiteral(": 0x0A1B,"))) << shown[0].toStdString();
}

TEST_F(ExchangeTest, LineNoiseDoesNotPileUp)
{
    Port.SendUnsolicited(QByteArray(5000, 'x'));
    WaitEvents(30);
    EXPECT_LT(Engine.RxBuffer().size(), 7);
}

TEST(FatalReportText, TwoBytesGiveEmptyAdditionalData)
{
    const QString text = ExchangeEngine::FatalReportText(QByteArray("\x34\x12", 2));
    EXPECT_TRUE(text.startsWith(LangString(199) + QStringLiteral(": 0x1234,\r\n") + LangString(200)
                                + QStringLiteral(": ,\r\n")));
}

namespace {
// A port whose driver refuses to purge.
class BrokenPort : public DemoPort
{
public:
    void Purge() override { throw PortError(PortErrorCode::PurgeComm, 5); }
};
} // namespace

namespace {
// A port whose write time-out ends a request one byte short.
class PartialWritePort : public DemoPort
{
public:
    int Write(const QByteArray& bytes) override { return DemoPort::Write(bytes.chopped(1)); }
};
} // namespace

TEST(ExchangeErrors, RequestWrittenInPartGives102)
{
    PartialWritePort port;
    port.Open();
    ExchangeEngine engine(port);
    RecordingLog log;
    engine.SetLogSink(&log);
    QByteArray frame = BuildFrame(0, 'A', "5", "0", "00", "00");
    EXPECT_EQ(engine.Exchange(frame, true), 102);
    EXPECT_TRUE(frame.isEmpty());
    EXPECT_EQ(log.Lines.last(), QStringLiteral("<< "));
    EXPECT_FALSE(engine.ExchangeBusy());
}

TEST(ExchangeErrors, PortErrorPassesThroughAndClearsBusy)
{
    BrokenPort port;
    port.Open();
    ExchangeEngine engine(port);
    QByteArray frame = BuildFrame(0, 'A', "5", "0", "00", "00");
    try {
        engine.Exchange(frame, true);
        FAIL() << "no port error";
    } catch (const PortError& error) {
#ifdef Q_OS_WIN
        EXPECT_EQ(error.Text(), QStringLiteral("Проблемы при выполнении функции PurgeComm (win error code: 5)"));
#else
        // The system's own number and reason text.
        EXPECT_EQ(error.Text(), QStringLiteral("Проблемы при выполнении функции PurgeComm (error code 5: ")
                                    + QString::fromLocal8Bit(std::strerror(5)) + QLatin1Char(')'));
#endif
    }
    EXPECT_FALSE(engine.ExchangeBusy());
}
