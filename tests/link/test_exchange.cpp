#include "base/lang_table.h"
#include "base/own_messages.h"
#include "link/commands.h"
#include "link/exchange.h"
#include "link/exchange_log.h"
#include "link/port_error.h"
#include "sim/demo_port.h"
#include "support/demo_link.h"
#include "support/recording_log.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>
#include <ctime>

using namespace Qt::StringLiterals;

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

// The log's time of day is the local clock's, "hh:mm:ss:zzz", whatever the
// time zone.
TEST(LogTimeStamp, IsTheLocalTimeOfDay)
{
    const QRegularExpression form(QStringLiteral("^(\\d\\d):(\\d\\d):(\\d\\d):(\\d\\d\\d)$"));
    for (const char* zone : {"UTC", "Asia/Kathmandu", "America/St_Johns"}) {
        qputenv("TZ", zone);
        tzset();
        const QTime before = QTime::currentTime();
        const QString stamp = LogTimeStamp();
        const QTime after = QTime::currentTime();
        const QRegularExpressionMatch match = form.match(stamp);
        ASSERT_TRUE(match.hasMatch()) << qPrintable(stamp);
        const QTime shown(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt(),
                          match.captured(4).toInt());
        // Around midnight the two readings may lie on either side of it.
        if (before <= after) {
            EXPECT_GE(shown, before.addMSecs(-1)) << zone << " " << qPrintable(stamp);
            EXPECT_LE(shown, after.addMSecs(1)) << zone << " " << qPrintable(stamp);
        }
    }
    qunsetenv("TZ");
    tzset();
}

// A frame's line carries the local time of the moment it was logged, not of
// the moment its line is put together.
TEST(FrameLine, IsTheLoggedMomentsLocalTimeTheArrowTheMaskedFrameAndTheTail)
{
#ifdef Q_OS_WIN
    GTEST_SKIP() << "the local zone is the system's: TZ is not read";
#endif
    qputenv("TZ", "Asia/Kathmandu"); // UTC+05:45
    tzset();
    const qint64 at = QDateTime(QDate(2026, 12, 13), QTime(4, 14, 12, 345), QTimeZone::utc()).toMSecsSinceEpoch();
    const QByteArray password = BuildFrame(0, 'A', "500", "4321", "00", "00");
    EXPECT_EQ(FrameLine({at, " >> "_L1, password, {}}),
              QStringLiteral("09:59:12:345 >> 01 30 30 41 02    30 30 30 35 30 30    ** ** ** ** ** **    "
                             "30 30 30 30    03 **"));
    EXPECT_EQ(FrameLine({at + 60'000, " << "_L1, QByteArray("\x01\x30", 2), QStringLiteral(" no reply")}),
              QStringLiteral("10:00:12:345 << 01 30 no reply"));
    qunsetenv("TZ");
    tzset();
}

// Field 2 of a read or write of parameter 500 is the write password: the log
// shows it and the check character as stars, every other frame as it went.
TEST(LogDump, MasksThePasswordOfParameter500Only)
{
    const QString masked = QStringLiteral("** ** ** ** ** **");
    struct Row { const char* Name; QByteArray Frame; bool Masked; };
    const Row rows[] = {
        {"password sent before a write", BuildFrame(0, 'A', "500", "4321", "00", "00"), true},
        {"new password written", BuildFrame(0, 'B', "500", "777", "00", "00"), true},
        {"at a side address", BuildFrame(0x12, 'A', "500", "4321", "00", "00"), true},
        {"information on code 500", BuildFrame(0, 'C', "500", "4321", "00", "00"), false},
        {"another parameter", BuildFrame(0, 'B', "501", "4321", "00", "00"), false},
        {"a short reply", BuildFrame(0, 'A', "500", "4321", "00", "00").left(14), false},
    };
    for (const Row& row : rows) {
        const QString dump = LogDump(row.Frame);
        if (!row.Masked) {
            EXPECT_EQ(dump, HexDump(row.Frame)) << row.Name;
            continue;
        }
        QString expected = HexDump(row.Frame);
        expected.replace(3 * 11 + 3 * 2, masked.size(), masked); // field 2 starts at byte 11
        expected.replace(expected.size() - 2, 2, QStringLiteral("**")); // the check character
        EXPECT_EQ(dump, expected) << row.Name;
        EXPECT_TRUE(dump.contains(QStringLiteral("   ") + masked + QStringLiteral("   "))) << row.Name;
    }
}

TEST_F(ExchangeTest, ReplyIsReturnedAndBothLinesLogged)
{
    QByteArray frame = ReadRequest(12);
    const QByteArray request = frame;
    Engine.LogHeader(QStringLiteral("Чтение параметра"));
    ASSERT_EQ(Engine.Exchange(frame, true), Results::Ok);
    EXPECT_EQ(frame, BuildFrame(0, 'A', "12", "0", "00", "00"));
    EXPECT_EQ(Log.Lines, QStringList({QStringLiteral("| "), QStringLiteral("| ----- Чтение параметра -----"),
                                      QStringLiteral(">> ") + HexDump(request), QStringLiteral("<< ") + HexDump(frame)}));
    EXPECT_FALSE(Engine.ExchangeBusy());
}

TEST_F(ExchangeTest, FailuresLogWhatCameBack)
{
    const QString noReply = QStringLiteral("<< ") + OwnMessage(791);
    struct Row { const char* Name; int ShortReply; bool Silent; ExchangeResult Result; int ReplyBytes; QStringList Tail; };
    const Row rows[] = {
        // Nothing at all: the reply line says so.
        {"silent", -1, true, Results::NoReply, 0, {noReply}},
        // One byte: its line, then the line that says no reply came.
        {"one byte", 1, false, Results::NoReply, 1, {QStringLiteral("<< 01"), noReply}},
        // Ten bytes: the reply line twice.
        {"ten bytes", 10, false, Results::BadReply, 10, {QStringLiteral("<< 01 30 30 41 02    30 30 30 30 31"),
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
    EXPECT_EQ(Engine.Exchange(frame, true), Results::NoReply);
    EXPECT_EQ(Log.Lines, QStringList({QStringLiteral(">> "), QStringLiteral("<< ") + OwnMessage(791)}));
    EXPECT_TRUE(Port.Controller().Requests().empty());
}

TEST_F(ExchangeTest, NoReplyAwaited)
{
    QByteArray frame = ReadRequest(12);
    EXPECT_EQ(Engine.Exchange(frame, false), Results::Ok);
    EXPECT_EQ(Log.Lines.last(), QStringLiteral("<< ") + LangString(96));
}

TEST_F(ExchangeTest, EchoIsSwallowedWhenSuppressionIsOn)
{
    Port.Line.Echo = true;
    Engine.EchoEnabled = true;
    QByteArray frame = ReadRequest(4); // a reply other than the request: the echo cannot pass for it
    ASSERT_EQ(Engine.Exchange(frame, true), Results::Ok);
    EXPECT_EQ(frame, BuildFrame(0, 'A', "4", "10123", "00", "00")) << "the controller's reply, not the echo";
    EXPECT_FALSE(Engine.LineEchoDetected());
}

// A line that shows its line time (bytes paced at the port's rate), echoing
// every request while echo suppression is off: a frame equal to the request
// complete before the request and a reply could both have crossed the line
// is the echo, even when nothing follows it.
TEST_F(ExchangeTest, OnATimedLineAnEarlyEqualFrameIsTheEchoEvenWhenNothingFollows)
{
    const QString noReply = QStringLiteral("<< ") + OwnMessage(791);
    struct Row
    {
        const char* Name;
        bool Echo;
        bool Silent;
        int Code;      // 12 reads back the request's very bytes, 4 another value
        int ShortReply;
        ExchangeResult Result;
        QByteArray Reply;
        bool EchoTold;
    };
    const QByteArray value4 = BuildFrame(0, 'A', "4", "10123", "00", "00");
    const Row rows[] = {
        {"echo, silent controller, a confirmation would equal the request", true, true, 12, -1, Results::NoReply, {}, true},
        {"echo, silent controller, a read", true, true, 4, -1, Results::NoReply, {}, true},
        {"echo, then the controller's reply", true, false, 4, -1, Results::Ok, value4, true},
        {"echo, then a confirmation equal to the request", true, false, 12, -1, Results::Ok, ReadRequest(12), true},
        {"echo, then a short reply", true, false, 4, 10, Results::BadReply, value4.left(10), true},
        {"no echo: a confirmation equal to the request is the reply", false, false, 12, -1, Results::Ok, ReadRequest(12), false},
    };
    for (const Row& row : rows) {
        Port.Line = LineOptions {.Echo = row.Echo, .PaceBaud = 9600};
        PortSettings settings = Port.Settings();
        settings.BaudRate = 9600;
        Port.SetSettings(settings);
        Engine.ResetLineEchoDetected();
        int told = 0;
        Engine.SetLineEchoHandler([&] { ++told; });
        SetFaults([&](SimFaults& f) {
            f.Silent = row.Silent;
            f.ShortReply = row.ShortReply;
        });
        Log.Lines.clear();
        const QByteArray request = ReadRequest(row.Code);
        QByteArray frame = request;
        EXPECT_EQ(Engine.Exchange(frame, true), row.Result) << row.Name;
        EXPECT_EQ(frame, row.Reply) << row.Name;
        EXPECT_EQ(told, row.EchoTold ? 1 : 0) << row.Name;
        EXPECT_EQ(Engine.LineEchoDetected(), row.EchoTold) << row.Name;
        if (row.Echo) {
            EXPECT_EQ(Log.Lines.mid(0, 2), QStringList({QStringLiteral(">> ") + HexDump(request),
                                                        QStringLiteral("<< ") + HexDump(request)}))
                << row.Name;
        }
        if (row.Silent) {
            EXPECT_EQ(Log.Lines.last(), noReply) << row.Name;
        }
        Engine.SetLineEchoHandler({});
    }
}

// A line without line time (the in-process controller unpaced): an early
// frame equal to the request stands as the reply when nothing follows it,
// as a controller's confirmation does there; a controller that stays silent
// behind an echo cannot be told from it, so such a line is never the proof.
TEST_F(ExchangeTest, OnALineWithoutLineTimeAnEarlyEqualFrameStandsWhenNothingFollows)
{
    // At once, or all at once after a pause that ends after the request's
    // own line time (24 ms at 9600) and before a reply's (46 ms).
    for (const int delayMs : {0, 30}) {
        DemoPort port;
        port.SetSettings(Port.Settings());
        port.Open();
        port.Controller().SetFaults({.DelayMs = delayMs});
        ExchangeEngine engine(port);
        const QByteArray request = ReadRequest(12);
        QByteArray frame = request;
        ASSERT_EQ(engine.Exchange(frame, true), Results::Ok) << delayMs;
        EXPECT_EQ(frame, request) << delayMs;
        EXPECT_FALSE(engine.LineEchoDetected()) << delayMs;
    }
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
    ASSERT_EQ(Engine.Exchange(frame, true), Results::Ok);
    ReplyFields fields;
    ASSERT_EQ(ParseReply(frame, 0, 'A', fields), Results::Ok);
    EXPECT_EQ(fields.Field2, "010123") << "the controller's value, not the echoed request";
    EXPECT_TRUE(Engine.LineEchoDetected());
    EXPECT_EQ(told, 1);
    EXPECT_EQ(Log.Lines, QStringList({QStringLiteral(">> ") + HexDump(request), QStringLiteral("<< ") + HexDump(request),
                                      QStringLiteral("<< ") + HexDump(frame)}));

    // Told once until reset.
    frame = ReadRequest(4);
    ASSERT_EQ(Engine.Exchange(frame, true), Results::Ok);
    EXPECT_EQ(told, 1);
    Engine.ResetLineEchoDetected();
    EXPECT_FALSE(Engine.LineEchoDetected());
    frame = ReadRequest(4);
    ASSERT_EQ(Engine.Exchange(frame, true), Results::Ok);
    EXPECT_EQ(told, 2);

    // A reply the controller gives with the request's very bytes, on a line
    // that does not echo: the reply stands, nothing is told.
    Port.Line.Echo = false;
    Engine.ResetLineEchoDetected();
    frame = ReadRequest(12); // value 0: the reply equals the request
    const QByteArray same = frame;
    ASSERT_EQ(Engine.Exchange(frame, true), Results::Ok);
    EXPECT_EQ(frame, same);
    EXPECT_FALSE(Engine.LineEchoDetected());
    EXPECT_EQ(told, 2);
}

// A line that echoed once (a stray echo) after many replies other than
// their requests: the echo is still no reply, the controller's is used.
TEST_F(ExchangeTest, AOneOffEchoIsNeverTakenForTheReply)
{
    for (int i = 0; i < 3; ++i) {
        QByteArray frame = ReadRequest(4); // a reply other than the request
        ASSERT_EQ(Engine.Exchange(frame, true), Results::Ok);
    }
    Port.Line.EchoOnly = int(Sim().RequestCount()) + 1;
    const QByteArray request = ReadRequest(4);
    QByteArray frame = request;
    ASSERT_EQ(Engine.Exchange(frame, true), Results::Ok);
    EXPECT_EQ(frame, BuildFrame(0, 'A', "4", "10123", "00", "00")) << "the controller's value, not the echo";
    EXPECT_TRUE(Engine.LineEchoDetected());
    EXPECT_EQ(Log.Lines.mid(Log.Lines.size() - 3),
              QStringList({QStringLiteral(">> ") + HexDump(request), QStringLiteral("<< ") + HexDump(request),
                           QStringLiteral("<< ") + HexDump(frame)}));
}

// Which of two frames equal to the request is the reply, the line's timing
// tells: a frame complete when a reply can be is the reply, and nothing is
// waited for behind it.
TEST_F(ExchangeTest, AReplyEqualToItsRequestInTimeIsTakenAtOnce)
{
    Port.Line.PaceBaud = 115200; // the line's own rate: the controller's reply takes its time
    PortSettings settings = Port.Settings();
    settings.BaudRate = 115200;
    Port.SetSettings(settings);
    const QByteArray request = ReadRequest(12); // value 0: the reply equals the request
    QByteArray frame = request;
    // The reply is complete 46 characters (4 ms) after the request starts; a
    // frame that would be taken for the reply if the engine looked on.
    Port.SendUnsolicited(BuildFrame(0, 'A', "4", "10123", "00", "00"), 10);
    ASSERT_EQ(Engine.Exchange(frame, true), Results::Ok);
    EXPECT_EQ(frame, request);
    EXPECT_FALSE(Engine.LineEchoDetected());
}

// On a line without delay a reply equal to its request comes too early to
// tell it from an echo: it stands once no frame follows within the time a
// reply takes there, so a frame much later is not taken.
TEST_F(ExchangeTest, AnEarlyReplyEqualToItsRequestStandsWhenNothingFollowsSoon)
{
    QByteArray first = ReadRequest(4); // shows how soon this line answers
    ASSERT_EQ(Engine.Exchange(first, true), Results::Ok);
    const QByteArray request = ReadRequest(12);
    QByteArray frame = request;
    Port.SendUnsolicited(BuildFrame(0, 'A', "4", "10123", "00", "00"), 150);
    ASSERT_EQ(Engine.Exchange(frame, true), Results::Ok);
    EXPECT_EQ(frame, request);
    EXPECT_FALSE(Engine.LineEchoDetected());
}

// A frame equal to the request with another frame already waiting behind it
// is the echo, however soon the line answers.
TEST_F(ExchangeTest, AnEqualFrameWithAFrameWaitingBehindIsTheEcho)
{
    QByteArray first = ReadRequest(4);
    ASSERT_EQ(Engine.Exchange(first, true), Results::Ok);
    SetFaults([](SimFaults& f) { f.AfterReply = BuildFrame(0, 'A', "4", "10123", "00", "00"); });
    QByteArray frame = ReadRequest(12);
    ASSERT_EQ(Engine.Exchange(frame, true), Results::Ok);
    EXPECT_EQ(frame, BuildFrame(0, 'A', "4", "10123", "00", "00"));
    EXPECT_TRUE(Engine.LineEchoDetected());
}

// Work done while the line carries the exchange (the window's repaint) runs
// once the controller has the request and before the reply is read. When
// it outlasts the time a reply needs, a frame equal to the request read
// after it may have come long before: on a line that echoes it is still the
// echo, and the controller's later reply is the one used.
TEST_F(ExchangeTest, WorkWhileOnTheLineRunsAfterTheRequestAndAnEchoReadLateIsNoReply)
{
    Port.Line.Echo = true;
    Port.Line.PaceBaud = 115200; // the echo is complete 2 ms after the request starts
    PortSettings settings = Port.Settings();
    settings.BaudRate = 115200;
    Port.SetSettings(settings);
    SetFaults([](SimFaults& f) { f.DelayMs = 15; }); // the controller answers well after the work
    std::vector<qsizetype> requestsSeen;
    Engine.SetWhileOnLine([&] {
        requestsSeen.push_back(Sim().RequestCount());
        std::this_thread::sleep_for(std::chrono::milliseconds(8)); // past the earliest reply (4 ms)
        return true;
    });
    const qsizetype before = Sim().RequestCount();
    QByteArray frame = ReadRequest(4);
    ASSERT_EQ(Engine.Exchange(frame, true), Results::Ok);
    EXPECT_EQ(requestsSeen, std::vector<qsizetype> {before + 1});
    EXPECT_EQ(frame, BuildFrame(0, 'A', "4", "10123", "00", "00")) << "the controller's value, not the echo";
    EXPECT_TRUE(Engine.LineEchoDetected());

    // A request no reply is awaited for has no time on the line to use.
    frame = ReadRequest(4);
    ASSERT_EQ(Engine.Exchange(frame, false), Results::Ok);
    EXPECT_EQ(requestsSeen.size(), 1u);
}

TEST_F(ExchangeTest, PurgeDropsALateReply)
{
    SetFaults([](SimFaults& f) { f.DelayMs = 150; });
    QByteArray first = ReadRequest(12);
    EXPECT_EQ(Engine.Exchange(first, true), Results::NoReply);
    SetFaults([](SimFaults& f) { f.DelayMs = 0; });
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the late reply is in by now
    ASSERT_GT(Port.BytesWaiting(), 0);
    QByteArray second = ReadRequest(5);
    ASSERT_EQ(Engine.Exchange(second, true), Results::Ok);
    ReplyFields fields;
    ASSERT_EQ(ParseReply(second, 0, 'A', fields), Results::Ok);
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

// A report that came in between two exchanges of a job (no event loop ran
// since) is not purged with the line: the next exchange finds it, sends
// nothing and tells it.
TEST_F(ExchangeTest, CriticalReportBetweenExchangesIsToldAfterTheNext)
{
    QStringList shown;
    Engine.SetFatalReportHandler([&](const QString& text) { shown << text; });
    Port.SendUnsolicited(VirtualController::CriticalReport(0x0C0D, {}));
    QByteArray frame = ReadRequest(4);
    EXPECT_EQ(Engine.Exchange(frame, true), Results::DeviceReport);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(QStringLiteral(": 0x0C0D,")));
    EXPECT_TRUE(Sim().Requests().empty()) << "a controller that reported is sent nothing";
}

// Behind the third reply of a run of exchanges: told right after that
// exchange, which ends with it, before the next one starts, with no event
// loop turning; the next ones send nothing.
TEST_F(ExchangeTest, CriticalReportBehindAReplyMidRunIsToldAtOnce)
{
    QStringList shown;
    Engine.SetFatalReportHandler([&](const QString& text) { shown << text; });
    SetFaults([](SimFaults& f) {
        f.AfterReply = VirtualController::CriticalReport(0x0E0F, "\x05");
        f.AfterReplyOnly = 3;
    });
    for (int i = 1; i <= 5; ++i) {
        QByteArray frame = ReadRequest(4);
        ASSERT_EQ(Engine.Exchange(frame, true), i < 3 ? Results::Ok : Results::DeviceReport) << i;
        EXPECT_EQ(shown.size(), i < 3 ? 0 : 1) << i;
    }
    EXPECT_TRUE(shown[0].contains(QStringLiteral(": 0x0E0F,")));
    EXPECT_EQ(Sim().RequestCount(), 3u) << "nothing is sent behind the report";
}

TEST_F(ExchangeTest, ReportBehindAReplyEqualToTheRequestIsNoEcho)
{
    QStringList shown;
    Engine.SetFatalReportHandler([&](const QString& text) { shown << text; });
    SetFaults([](SimFaults& f) { f.AfterReply = VirtualController::CriticalReport(0x0BAD, "\x01"); });
    const QByteArray request = ReadRequest(12); // value 0: the reply equals the request
    QByteArray frame = request;
    ASSERT_EQ(Engine.Exchange(frame, true), Results::DeviceReport);
    EXPECT_EQ(frame, request);
    EXPECT_FALSE(Engine.LineEchoDetected());
    WaitEvents(30);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(QStringLiteral(": 0x0BAD,")));
}

// A critical-error report is found in whatever the line brings during an
// exchange: in place of the reply, in front of it, behind it, or while the
// next request waits for its reply. The exchange ends with the report's
// result, the report is told once, and nothing more is sent.
TEST_F(ExchangeTest, CriticalReportAnywhereInAnExchangeEndsItAndNothingMoreIsSent)
{
    const QByteArray report = VirtualController::CriticalReport(0x0D0E, QByteArray("\x01\x02\x03", 3));
    struct Row
    {
        const char* Name;
        SimFaults Faults;
        int ReportAfterMs; // sent by the controller this long after the request starts; -1: behind the reply
        ExchangeResult FirstResult; // of the exchange the report came during
    };
    const Row rows[] = {
        {"in place of the reply", {.Silent = true}, 2, Results::DeviceReport},
        {"in front of the reply", {.DelayMs = 15}, 2, Results::DeviceReport},
        {"behind the reply", {.AfterReply = report}, -1, Results::DeviceReport},
        {"behind the reply, split across reads", {.AfterReply = report.left(9)}, -1, Results::DeviceReport},
    };
    for (const Row& row : rows) {
        DemoPort port; // a run of its own: a report ends a run for good
        port.SetSettings(Port.Settings());
        port.Open();
        ExchangeEngine engine(port);
        port.Controller().SetFaults(row.Faults);
        QStringList shown;
        engine.SetFatalReportHandler([&](const QString& text) { shown << text; });
        if (row.ReportAfterMs >= 0)
            port.SendUnsolicited(report, row.ReportAfterMs);
        else if (row.Faults.AfterReply != report)
            port.SendUnsolicited(report.mid(9), 5); // the rest comes once the reply is in
        QByteArray frame = ReadRequest(4);
        EXPECT_EQ(engine.Exchange(frame, true), row.FirstResult) << row.Name;
        ASSERT_EQ(shown.size(), 1) << row.Name;
        EXPECT_TRUE(shown[0].contains(QStringLiteral(": 0x0D0E,"))) << row.Name;
        // Whatever a job does next, the controller hears nothing more.
        port.Controller().SetFaults({});
        const std::size_t sent = port.Controller().RequestCount();
        for (const bool waitReply : {true, false}) {
            QByteArray next = ReadRequest(4);
            EXPECT_EQ(engine.Exchange(next, waitReply), Results::DeviceReport) << row.Name;
        }
        EXPECT_EQ(port.Controller().RequestCount(), sent) << row.Name;
        EXPECT_EQ(shown.size(), 1) << row.Name;
    }
}

// A report that comes while the next request waits for its reply (sent
// some time after the reply before): that exchange ends with it.
TEST_F(ExchangeTest, CriticalReportWhileTheNextReplyIsAwaitedEndsThatExchange)
{
    QStringList shown;
    Engine.SetFatalReportHandler([&](const QString& text) { shown << text; });
    QByteArray frame = ReadRequest(4);
    ASSERT_EQ(Engine.Exchange(frame, true), Results::Ok);
    SetFaults([](SimFaults& f) { f.DelayMs = 30; });
    Port.SendUnsolicited(VirtualController::CriticalReport(0x0102, "\x09"), 10);
    frame = ReadRequest(4);
    EXPECT_EQ(Engine.Exchange(frame, true), Results::DeviceReport);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(QStringLiteral(": 0x0102,")));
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
    EXPECT_EQ(engine.Exchange(frame, true), Results::WriteIncomplete);
    EXPECT_TRUE(frame.isEmpty());
    EXPECT_EQ(log.Lines.last(), QStringLiteral("<< "));
    EXPECT_FALSE(engine.ExchangeBusy());
}

TEST(ExchangeErrors, PortErrorBecomesPortFailedWithTheSystemsReasonAndClearsBusy)
{
    BrokenPort port;
    port.Open();
    ExchangeEngine engine(port);
    RecordingLog log;
    engine.SetLogSink(&log);
    DeviceCommands commands(engine);
    QByteArray frame = BuildFrame(0, 'A', "5", "0", "00", "00");
    EXPECT_EQ(engine.Exchange(frame, true), Results::PortFailed);
    EXPECT_TRUE(frame.isEmpty());
#ifdef Q_OS_WIN
    // The system's own number and reason text.
    const QString reason = PortErrorMessage(PortErrorCode::PurgeComm) + QStringLiteral(" (win error code: 5: ")
                           + WinErrorReason(5) + QLatin1Char(')');
#else
    // The system's own number and reason text.
    const QString reason = PortErrorMessage(PortErrorCode::PurgeComm) + QStringLiteral(" (error code 5: ")
                           + QString::fromLocal8Bit(std::strerror(5)) + QLatin1Char(')');
#endif
    EXPECT_EQ(engine.PortFailure(), reason);
    // The log tells where the exchange ended and why.
    EXPECT_EQ(log.Lines.last(), QStringLiteral("!! ") + reason);
    // The command set shows the system's reason; without one, a general text.
    EXPECT_EQ(commands.ResultText(Results::PortFailed), reason);
    EXPECT_EQ(ErrorText(Results::PortFailed), OwnMessage(680));
    EXPECT_FALSE(engine.ExchangeBusy());
    // A command over the failing port returns the result, never throws.
    QString value;
    EXPECT_EQ(commands.ReadParam(0, 5, value, false, false), Results::PortFailed);
}
