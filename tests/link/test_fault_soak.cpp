// A long run of exchanges against the virtual controller with faults thrown
// in at random from a fixed seed: parameter reads and writes and whole
// configuration reads, one in twenty with a fault on the line (silence, a
// short or garbled reply, noise behind a reply, a stray echo of a request,
// a two-wire line at its own pace that echoes every request, with the
// controller answering or silent, a critical-error report in place of a
// reply, in front of one, or while a reply is awaited), and critical-error
// reports between exchanges. Nothing may crash or hang, no value may be
// taken that the controller did not send, every failure must carry the
// result that names it, and no report may be missed. A report ends its run
// of the link, as the window and nm40-cli end: the next run starts afresh.
#include "base/lang_table.h"
#include "config/config_io.h"
#include "link/commands.h"
#include "link/exchange.h"
#include "sim/demo_port.h"
#include "support/demo_link.h"
#include "support/recording_progress.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <random>

namespace {
enum class Fault
{
    None, Silent, Short, WrongCheck, WrongAddress, WrongCommand, WrongCode, Noise, Echo,
    EchoingLine, EchoingLineSilent, ReportInPlace, ReportInFront, ReportAwaited, Count
};

const char* FaultName(Fault fault)
{
    static const char* const names[] = {"none", "silence", "short reply", "wrong check", "wrong address",
                                        "wrong command", "wrong code", "noise after reply", "stray echo",
                                        "echoing line", "echoing line, silent controller",
                                        "report in place of a reply", "report in front of a reply",
                                        "report while a reply is awaited"};
    return names[int(fault)];
}

SimFaults FaultSwitches(Fault fault, std::mt19937& random)
{
    SimFaults f;
    switch (fault) {
    case Fault::Silent: f.Silent = true; break;
    case Fault::Short: f.ShortReply = 1 + int(random() % 21); break; // 1..21 of 23 bytes (none is silence)
    case Fault::WrongCheck: f.WrongCheck = true; break;
    case Fault::WrongAddress: f.WrongAddress = true; break;
    case Fault::WrongCommand: f.WrongCommand = true; break;
    case Fault::WrongCode: f.WrongParamCode = true; break;
    case Fault::Noise:
        for (int i = int(random() % 9); i >= 0; --i)
            f.AfterReply += char(random() % 128); // noise never holds the start of a report
        break;
    case Fault::EchoingLineSilent: f.Silent = true; break;
    case Fault::ReportInPlace: f.ReportInPlaceOf = 1; break;
    case Fault::ReportInFront: f.ReportInFrontOf = 1; break;
    case Fault::ReportAwaited: f.DelayMs = 40; break; // the report comes first, from the line
    default: break;
    }
    return f;
}

bool Reported(Fault fault)
{
    return fault == Fault::ReportInPlace || fault == Fault::ReportInFront || fault == Fault::ReportAwaited;
}

// The result a read must give under the fault (a short reply that cut off
// nothing but the check byte still fails).
ExchangeResult ReadResult(Fault fault)
{
    switch (fault) {
    case Fault::None: return Results::Ok;
    case Fault::Noise: return Results::Ok; // the reply was whole; what follows it is no reply
    case Fault::Echo: return Results::Ok;  // the echo is no reply; the controller's follows it
    case Fault::EchoingLine: return Results::Ok;
    case Fault::Silent: return Results::NoReply;
    case Fault::EchoingLineSilent: return Results::NoReply; // the echo alone is no reply
    case Fault::WrongCheck: return Results::BadCheck;
    case Fault::ReportInPlace:
    case Fault::ReportInFront:
    case Fault::ReportAwaited: return Results::DeviceReport;
    default: return Results::BadReply;
    }
}

// A write: a reply naming another parameter means the value was not
// confirmed.
ExchangeResult WriteResult(Fault fault)
{
    return fault == Fault::WrongCode ? Results::WriteIncomplete : ReadResult(fault);
}

// One run of the link: the port, its engine and command set, from the
// start of a job to the critical-error report that ends it.
struct LinkRun
{
    explicit LinkRun(int& reports)
    {
        PortSettings settings = Port.Settings();
        settings.Timeouts = {5, 0, 15, 2, 50};
        Port.SetSettings(settings);
        Port.Open();
        Engine.SetFatalReportHandler([&reports](const QString&) { ++reports; });
        Commands.EnterWritePassword(QStringLiteral("1234"));
        // The parameters the run reads and writes, with known values.
        for (int code : Codes)
            Port.Controller().SetParamValue(0, code, QByteArray::number(code).rightJustified(6, '0'));
    }

    // A two-wire line that echoes every request at this rate, paced; or
    // none (the line without line time).
    void SetEchoingLine(bool echoing)
    {
        constexpr int Rate = 38400;
        if (Port.Line.Echo == echoing)
            return;
        Port.Line = LineOptions {.Echo = echoing, .PaceBaud = echoing ? Rate : 0};
        PortSettings settings = Port.Settings();
        settings.BaudRate = echoing ? Rate : 9600;
        Port.SetSettings(settings);
        Engine.ResetLineEchoDetected();
    }

    // Codes that take any value 0..999.
    static constexpr std::array<int, 4> Codes {36, 37, 43, 548};
    DemoPort Port;
    ExchangeEngine Engine {Port};
    DeviceCommands Commands {Engine};
};

class FaultSoakTest : public ::testing::Test
{
protected:
    FaultSoakTest() { FillDefaultLangTable(); }
    TestApp App;
    int Reports = 0;
};
} // namespace

TEST_F(FaultSoakTest, TenThousandExchangesWithFaults)
{
    std::mt19937 random(20261212);
    RecordingProgress progress;
    Sides known {};
    std::map<std::string, int> counts;
    long exchanges = 0;
    int runs = 1;
    int reportsSent = 0;
    long wrongValues = 0;
    QElapsedTimer clock;
    clock.start();
    auto run = std::make_unique<LinkRun>(Reports);
    const auto newRun = [&] {
        run = std::make_unique<LinkRun>(Reports);
        ++runs;
    };

    for (int op = 0; exchanges < 10000; ++op) {
        VirtualController& sim = run->Port.Controller();
        DeviceCommands& commands = run->Commands;
        const Fault fault = random() % 20 == 0 ? Fault(1 + random() % (int(Fault::Count) - 1)) : Fault::None;
        sim.SetFaults(FaultSwitches(fault, random));
        sim.ClearRequests();
        run->SetEchoingLine(fault == Fault::EchoingLine || fault == Fault::EchoingLineSilent);
        // The first or second request of the operation comes back once.
        run->Port.Line.EchoOnly = fault == Fault::Echo ? 1 + int(random() % 2) : 0;
        if (fault == Fault::ReportAwaited)
            run->Port.SendUnsolicited(VirtualController::CriticalReport(0x0A0B, "\x01"), 1 + int(random() % 10)); // within the wait for a first byte
        reportsSent += Reported(fault) ? 1 : 0;
        const int reportsBefore = Reports;
        const int kind = int(random() % 10);
        const int code = LinkRun::Codes[random() % LinkRun::Codes.size()];
        if (kind < 7) {
            QString value;
            const ExchangeResult r = commands.ReadParamRaw(0, code, value, false);
            ASSERT_EQ(r, ReadResult(fault)) << "op " << op << ", read " << code << ", " << FaultName(fault);
            if (r == Results::Ok && value.toLatin1() != sim.ParamValue(0, code))
                ++wrongValues;
            ++counts[std::string("read, ") + FaultName(fault)];
        } else if (kind < 9) {
            const QByteArray before = sim.ParamValue(0, code);
            const QString value = QString::number(random() % 1000).rightJustified(6, QLatin1Char('0'));
            const ExchangeResult r = commands.WriteParam(0, code, value, commands.WritePassword(), false, false);
            if (WriteResult(fault) == Results::Ok) {
                ASSERT_EQ(r, Results::Ok) << "op " << op << ", write, " << FaultName(fault);
                if (sim.ParamValue(0, code) != value.toLatin1())
                    ++wrongValues;
            } else {
                // A garbled answer is a failure even where the controller
                // took the value; it holds the old value or the new one.
                ASSERT_EQ(r, WriteResult(fault)) << "op " << op << ", write, " << FaultName(fault);
                const QByteArray now = sim.ParamValue(0, code);
                ASSERT_TRUE(now == before || now == value.toLatin1()) << "op " << op;
                // A report in place of the password's reply: the write
                // itself never went out.
                if (Reported(fault)) {
                    ASSERT_EQ(now, before) << "op " << op << ", " << FaultName(fault);
                }
            }
            ++counts[std::string("write, ") + FaultName(fault)];
        } else {
            ConfigRecord config;
            ConfigJob job {{.Commands = commands, .Progress = progress, .Cancel = progress.Cancel}, known};
            const ExchangeResult r = ReadConfiguration(job, config).Result;
            ASSERT_EQ(r, ReadResult(fault)) << "op " << op << ", configuration, " << FaultName(fault);
            if (r == Results::Ok) {
                sim.WithState([&](SimState& s) {
                    for (int side = 0; side < 2; ++side) {
                        wrongValues += config.Sides[side].Count != s.Sides.Sides[side].Count;
                        wrongValues += config.Sides[side].Addr != s.Sides.Sides[side].Address;
                    }
                    for (int h = 0; h < 8; ++h)
                        wrongValues += config.Sides[h / 4].Hoses[h % 4].Addr != s.Sides.Hoses[h].Address;
                });
            }
            ++counts[std::string("configuration, ") + FaultName(fault)];
        }
        exchanges += long(sim.Requests().size());
        if (Reported(fault)) {
            // Told once, right after the exchange it came during; the
            // controller heard nothing behind it.
            ASSERT_EQ(Reports, reportsBefore + 1) << "op " << op << ", " << FaultName(fault);
            ASSERT_EQ(sim.Requests().size(), 1u) << "op " << op << ", " << FaultName(fault);
            newRun();
            continue;
        }

        // Now and then the controller reports a critical error between
        // exchanges; it is told, and the run of the link ends there.
        if (random() % 200 == 0) {
            sim.SetFaults({});
            const int before = Reports;
            run->Port.SendUnsolicited(VirtualController::CriticalReport(std::uint16_t(random()), QByteArray(int(random() % 8), 'x')));
            ++reportsSent;
            for (int spin = 0; spin < 20 && Reports == before; ++spin)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            ASSERT_EQ(Reports, before + 1) << "op " << op;
            const std::size_t heard = sim.RequestCount();
            QString value;
            ASSERT_EQ(run->Commands.ReadParamRaw(0, 36, value, false), Results::DeviceReport) << "op " << op;
            ASSERT_EQ(sim.RequestCount(), heard) << "op " << op << ": a request went out behind the report";
            ++counts["critical-error report between exchanges"];
            newRun();
        }
    }

    std::fprintf(stderr, "%ld exchanges in %lld ms, %d runs of the link\n", exchanges, clock.elapsed(), runs);
    for (const auto& [what, n] : counts)
        std::fprintf(stderr, "  %-44s %6d\n", what.c_str(), n);
    std::fprintf(stderr, "  wrong values taken: %ld; reports sent: %d, told: %d, missed: %d\n", wrongValues,
                 reportsSent, Reports, reportsSent - Reports);
    EXPECT_EQ(wrongValues, 0);
    EXPECT_EQ(Reports, reportsSent);
}
