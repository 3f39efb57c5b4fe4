// A long run of exchanges against the virtual controller with faults thrown
// in at random from a fixed seed: parameter reads and writes and whole
// configuration reads, one in twenty with a fault on the line (silence, a
// short or garbled reply, noise behind a reply, a stray echo of a request),
// critical-error reports
// between exchanges. Nothing may crash or hang, no value may be
// taken that the controller did not send, and every failure must carry the
// result that names it.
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
#include <random>

namespace {
enum class Fault { None, Silent, Short, WrongCheck, WrongAddress, WrongCommand, WrongCode, Noise, Echo, Count };

const char* FaultName(Fault fault)
{
    static const char* const names[] = {"none", "silence", "short reply", "wrong check", "wrong address",
                                        "wrong command", "wrong code", "noise after reply", "stray echo"};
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
            f.AfterReply += char(random() % 256);
        break;
    default: break;
    }
    return f;
}

// The result a read must give under the fault (a short reply that cut off
// nothing but the check byte still fails).
ExchangeResult ReadResult(Fault fault)
{
    switch (fault) {
    case Fault::None: return 0;
    case Fault::Noise: return 0; // the reply was whole; what follows it is no reply
    case Fault::Echo: return 0;  // the echo is no reply; the controller's follows it
    case Fault::Silent: return 101;
    case Fault::WrongCheck: return 104;
    default: return 103;
    }
}

// A write: a reply naming another parameter means the value was not
// confirmed.
ExchangeResult WriteResult(Fault fault)
{
    return fault == Fault::WrongCode ? 102 : ReadResult(fault);
}

class FaultSoakTest : public DemoLinkTest
{
protected:
    FaultSoakTest()
    {
        PortSettings settings = Port.Settings();
        settings.Timeouts = {5, 0, 15, 2, 50};
        Port.SetSettings(settings);
        Engine.SetFatalReportHandler([this](const QString&) { ++Reports; });
        Engine.SetLogSink(nullptr);
        Commands.EnterWritePassword(QStringLiteral("1234"));
        // The parameters the run reads and writes, with known values.
        for (int code : Codes)
            Sim().SetParamValue(0, code, QByteArray::number(code).rightJustified(6, '0'));
    }

    // Codes that take any value 0..999.
    static constexpr std::array<int, 4> Codes {36, 37, 43, 548};
    DeviceCommands Commands {Engine};
    int Reports = 0;
};
} // namespace

TEST_F(FaultSoakTest, TenThousandExchangesWithFaults)
{
    std::mt19937 random(20261212);
    RecordingProgress progress;
    Sides known {};
    ConfigJob job {{.Commands = Commands, .Progress = progress}, known};
    std::map<std::string, int> counts;
    long exchanges = 0;
    QElapsedTimer clock;
    clock.start();

    for (int op = 0; exchanges < 10000; ++op) {
        const Fault fault = random() % 20 == 0 ? Fault(1 + random() % (int(Fault::Count) - 1)) : Fault::None;
        Sim().SetFaults(FaultSwitches(fault, random));
        Sim().ClearRequests();
        // The first or second request of the operation comes back once.
        Port.Line.EchoOnly = fault == Fault::Echo ? 1 + int(random() % 2) : 0;
        const int kind = int(random() % 10);
        const int code = Codes[random() % Codes.size()];
        if (kind < 7) {
            QString value;
            const ExchangeResult r = Commands.ReadParamRaw(0, code, value, false);
            ASSERT_EQ(r, ReadResult(fault)) << "op " << op << ", read " << code << ", " << FaultName(fault);
            if (r == 0)
                ASSERT_EQ(value.toLatin1(), Sim().ParamValue(0, code)) << "op " << op;
            ++counts[std::string("read, ") + FaultName(fault)];
        } else if (kind < 9) {
            const QByteArray before = Sim().ParamValue(0, code);
            const QString value = QString::number(random() % 1000).rightJustified(6, QLatin1Char('0'));
            const ExchangeResult r = Commands.WriteParam(0, code, value, Commands.WritePassword(), false, false);
            if (WriteResult(fault) == 0) {
                ASSERT_EQ(r, 0) << "op " << op << ", write, " << FaultName(fault);
                ASSERT_EQ(Sim().ParamValue(0, code), value.toLatin1());
            } else {
                // A garbled answer is a failure even where the controller
                // took the value; it holds the old value or the new one.
                ASSERT_EQ(r, WriteResult(fault)) << "op " << op << ", write, " << FaultName(fault);
                const QByteArray now = Sim().ParamValue(0, code);
                ASSERT_TRUE(now == before || now == value.toLatin1()) << "op " << op;
            }
            ++counts[std::string("write, ") + FaultName(fault)];
        } else {
            ConfigRecord config;
            const ExchangeResult r = ReadConfiguration(job, config).Result;
            ASSERT_EQ(r, ReadResult(fault)) << "op " << op << ", configuration, " << FaultName(fault);
            if (r == 0) {
                Sim().WithState([&](SimState& s) {
                    for (int side = 0; side < 2; ++side) {
                        ASSERT_EQ(config.Sides[side].Count, s.Sides.Sides[side].Count);
                        ASSERT_EQ(config.Sides[side].Addr, s.Sides.Sides[side].Address);
                    }
                    for (int h = 0; h < 8; ++h)
                        ASSERT_EQ(config.Sides[h / 4].Hoses[h % 4].Addr, s.Sides.Hoses[h].Address);
                });
            }
            ++counts[std::string("configuration, ") + FaultName(fault)];
        }
        exchanges += long(Sim().Requests().size());

        // Now and then the controller reports a critical error between
        // exchanges; it is recognised and spoils nothing that follows.
        if (random() % 200 == 0) {
            Sim().SetFaults({});
            // The first one is shown; the run ends there in the window, so
            // later ones are not shown again, and they must not reach a reply.
            const int before = Reports;
            Port.SendUnsolicited(VirtualController::CriticalReport(std::uint16_t(random()), QByteArray(int(random() % 8), 'x')));
            for (int spin = 0; spin < 20 && Reports == before; ++spin)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            ASSERT_EQ(Reports, 1) << "op " << op;
            ++counts["critical-error report"];
        }
    }

    std::fprintf(stderr, "%ld exchanges in %lld ms\n", exchanges, clock.elapsed());
    for (const auto& [what, n] : counts)
        std::fprintf(stderr, "  %-32s %6d\n", what.c_str(), n);
}
