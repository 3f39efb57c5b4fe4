// The readiness wait against the virtual controller: how long it waits, when
// it polls, and how a failed readiness read ends it.
#include "base/lang_table.h"
#include "link/commands.h"
#include "link/exchange.h"
#include "link/readiness.h"
#include "sim/demo_port.h"
#include "support/demo_link.h"
#include "support/port_gone_at.h"
#include "support/recording_clock.h"
#include "support/recording_progress.h"

#include <QList>

#include <gtest/gtest.h>

namespace {
class ReadinessTest : public DemoLinkTest
{
protected:
    ReadinessTest() { Commands.EnterWritePassword(QStringLiteral("1234")); }

    JobOutcome Wait(bool skipIfUnsupported, const std::function<void(bool)>& display = {})
    {
        JobContext context {.Commands = Commands, .Progress = Progress, .Cancel = Progress.Cancel, .Clock = UsedClock, .WaitDisplay = display};
        return WaitForDevice(context, skipIfUnsupported);
    }

    DeviceCommands Commands {Engine};
    RecordingProgress Progress;
    RecordingClock Clock;
    WaitClock* UsedClock = &Clock;
};
} // namespace

TEST_F(ReadinessTest, ControllerWithoutReadinessIsWaitedFor25Seconds)
{
    Sim().WithState([](SimState& s) { s.Sides.Switches.Readiness = false; });
    QList<bool> display;
    EXPECT_EQ(Wait(false, [&](bool on) { display << on; }).Result, Results::Ok);
    ASSERT_FALSE(Progress.Ranges.isEmpty());
    EXPECT_EQ(Progress.Ranges.last(), qMakePair(25000, QStringLiteral("Ожидание устройства...")));
    EXPECT_GE(Progress.Positions.last(), 24990);
    EXPECT_EQ(Clock.NowMs(), 25000);
    EXPECT_EQ(Port.Controller().Requests().size(), 1u) << "no polling";
    EXPECT_EQ(display, (QList<bool> {true, false}));

    Progress.Ranges.clear();
    EXPECT_EQ(Wait(true).Result, Results::Ok);
    EXPECT_TRUE(Progress.Ranges.isEmpty());
}

TEST_F(ReadinessTest, BusyControllerIsPolledUntilReady)
{
    UsedClock = &WaitClock::System();
    Port.Controller().WithState([](SimState& s) { s.Sides.Switches.ApplyBusyMs = 80; });
    Commands.WriteSideAddress(1, 1); // new settings: busy for a while
    Port.Controller().ClearRequests();
    EXPECT_EQ(Wait(false).Result, Results::Ok);
    EXPECT_GT(Port.Controller().Requests().size(), 1u);
    EXPECT_EQ(Progress.Ranges.last().first, 40000);
}

// A readiness read that fails says so, introduced as coming from the wait.
TEST_F(ReadinessTest, AFailedReadinessReadSaysSo)
{
    SetFaults([](SimFaults& f) {
        f.WrongCheck = true;
        f.OnlyCode = 530;
    });
    const JobOutcome garbled = Wait(false);
    EXPECT_EQ(garbled.Message, QStringLiteral("Ожидание готовности устройства: Неверная контрольная сумма в ответе"));
    EXPECT_EQ(garbled.Result, Results::BadCheck);
    EXPECT_EQ(garbled.Kind, StatusKind::Error);
}

// A port that fails while the wait polls a busy controller ends the wait at
// once with the system's reason; without it the wait would poll on to its end.
TEST_F(ReadinessTest, APortFailureEndsTheReadinessWait)
{
    PortGoneAt gone;
    Engine.SetPort(gone);
    gone.Controller().WithState([](SimState& s) { s.Sides.Switches.ApplyBusyMs = 600000; });
    ASSERT_EQ(Commands.WriteSideAddress(1, 1), Results::Ok); // new settings: busy
    const int before = gone.Purges;
    gone.FailAt = before + 2; // the first poll answers busy, the second fails
    const JobOutcome ready = Wait(false);
    const int sent = gone.Purges - before;
    Engine.SetPort(Port);
    EXPECT_EQ(sent, 2) << "nothing is sent after the failure";
    EXPECT_EQ(ready.Result, Results::PortFailed);
    EXPECT_EQ(ready.Message, PortGoneAt::Reason());
    EXPECT_EQ(ready.PortFailure, PortGoneAt::Reason());
}
