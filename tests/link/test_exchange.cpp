#include "base/lang_table.h"
#include "link/exchange.h"
#include "link/port_error.h"
#include "sim/demo_port.h"
#include "support/demo_link.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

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

TEST_F(ExchangeTest, EchoIsSwallowedOrTakenForTheReply)
{
    Port.Line.Echo = true;
    Engine.EchoEnabled = true;
    QByteArray frame = ReadRequest(12);
    ASSERT_EQ(Engine.Exchange(frame, true), 0);
    EXPECT_EQ(frame, BuildFrame(0, 'A', "12", "0", "00", "00")) << "the controller's reply, not the echo";

    // With echo suppression off on a line that echoes, the echo itself is
    // read as the reply: it carries the request's own address and command.
    Engine.EchoEnabled = false;
    const QByteArray request = ReadRequest(5);
    frame = request;
    ASSERT_EQ(Engine.Exchange(frame, true), 0);
    EXPECT_EQ(frame, request);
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
        EXPECT_EQ(error.Text(), QStringLiteral("Проблемы при выполнении функции PurgeComm (win error code: 5)"));
    }
    EXPECT_FALSE(engine.ExchangeBusy());
}
