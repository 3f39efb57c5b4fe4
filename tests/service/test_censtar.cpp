// The adapter channels against the virtual controller: the request numbers
// in field 2, the busy retries with their pauses on a clock that does not
// sleep, the read-back after a write, and which failures end an "all" run.
#include "link/commands.h"
#include "service/censtar.h"
#include "support/demo_link.h"
#include "support/port_gone_at.h"
#include "support/recording_clock.h"
#include "support/recording_progress.h"

#include <gtest/gtest.h>

namespace {
QByteArray ChannelRead(int channel, int requestNo)
{
    // The channel is sent as 150 plus its number in field 1, and the request number in field 2.
    // BuildFrame pads short fields, as the six-digit check in EachReadSendsTheNextRequestNumber
    // shows.
    return BuildFrame(0, 'A', QByteArray::number(150 + channel), QByteArray::number(requestNo), "00", "00");
}

class CenstarTest : public DemoLinkTest
{
protected:
    // The password is entered up front so that writes are accepted; a later test swaps in a
    // different one to get WrongPassword.
    CenstarTest() { Commands.EnterWritePassword(QStringLiteral("1234")); }

    void SetChannel(int channel, int value)
    {
        // Channels are numbered from 1 here, while the simulator's array counts from 0.
        Sim().WithState([&](SimState& s) { s.Censtar.Channels[channel - 1] = value; });
    }
    std::vector<QByteArray> RequestNumbers()
    {
        return Sim().WithState([](SimState& s) { return s.Censtar.RequestNumbers; });
    }

    DeviceCommands Commands {Engine};
    RecordingClock Clock;
    // The adapter pauses through the recording clock, so busy retries show up in Clock.Sleeps
    // without slowing the test.
    CenstarAdapter Adapter {Commands, Clock};
    RecordingProgress Progress;
    JobContext Context {.Commands = Commands, .Progress = Progress, .Cancel = Progress.Cancel};
};
} // namespace

// Each read takes the next request number, starting at 1. A channel left unset reads back as its
// own number (5 for channel 5), and no pause happens when the adapter is not busy.
TEST_F(CenstarTest, EachReadSendsTheNextRequestNumber)
{
    SetChannel(2, 17);
    const ChannelOutcome first = Adapter.ReadChannel(2);
    EXPECT_EQ(first.Result, Results::Ok);
    EXPECT_EQ(first.Address, 17);
    EXPECT_EQ(Adapter.ReadChannel(5).Address, 5);
    EXPECT_EQ(Sim().Requests(), (std::vector<QByteArray> {ChannelRead(2, 1), ChannelRead(5, 2)}));
    // Offset 11 holds the six-character request number field of the first frame.
    EXPECT_EQ(Sim().Requests()[0].mid(11, 6), QByteArray("000001"));
    EXPECT_TRUE(Clock.Sleeps.empty());
}

TEST_F(CenstarTest, BusyAdapterIsAskedAgainUnderTheSameNumber)
{
    SetChannel(1, 7);
    Sim().WithState([](SimState& s) { s.Censtar.BusyReads = 2; });
    const ChannelOutcome outcome = Adapter.ReadChannel(1);
    EXPECT_EQ(outcome.Result, Results::Ok);
    EXPECT_EQ(outcome.Address, 7);
    // A busy answer repeats the request with the same number and pauses 800 before each retry.
    EXPECT_EQ(RequestNumbers(), (std::vector<QByteArray> {"000001", "000001", "000001"}));
    EXPECT_EQ(Clock.Sleeps, (std::vector<int> {800, 800}));
    // The next read goes on from there.
    Adapter.ReadChannel(1);
    EXPECT_EQ(RequestNumbers().back(), QByteArray("000002"));
}

TEST_F(CenstarTest, AdapterBusyThreeTimesGives17)
{
    Sim().WithState([](SimState& s) { s.Censtar.BusyReads = 5; });
    EXPECT_EQ(Adapter.ReadChannel(4).Result, Results::TooManyAttempts);
    // Three attempts is the limit. A pause follows the third busy answer too, so there are three
    // sleeps for three requests.
    EXPECT_EQ(Sim().Requests().size(), 3u);
    EXPECT_EQ(Clock.Sleeps.size(), 3u);
}

TEST_F(CenstarTest, ValuesOutsideTheAddressRange)
{
    // Addresses 1..32 are accepted and other values give BadData, except 255, which is taken as a
    // channel with no dispenser and reported as NoReply.
    struct Row { int Value; ExchangeResult Result; bool NoDispenser; };
    const Row rows[] = {{1, Results::Ok, false},       {32, Results::Ok, false},       {0, Results::BadData, false},
                        {33, Results::BadData, false}, {253, Results::BadData, false}, {255, Results::NoReply, true}};
    for (const Row& row : rows) {
        SetChannel(3, row.Value);
        const ChannelOutcome outcome = Adapter.ReadChannel(3);
        EXPECT_EQ(outcome.Result, row.Result) << row.Value;
        EXPECT_EQ(outcome.NoDispenser, row.NoDispenser) << row.Value;
    }
}

TEST_F(CenstarTest, WriteIsReadBack)
{
    const ChannelOutcome written = Adapter.WriteChannel(6, 12);
    EXPECT_EQ(written.Result, Results::Ok);
    EXPECT_EQ(written.Address, 12);
    const std::vector<QByteArray> sent = Sim().Requests();
    // sent[1] is the write, with the value in field 2. sent[2] is a read of the same channel under
    // request number 1, so the write does not use up a request number.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[1], BuildFrame(0, 'B', "156", "12", "00", "00"));
    EXPECT_EQ(sent[2], ChannelRead(6, 1));

    // Once the simulator stores something other than what was sent, the read-back mismatch gives
    // NotWritten.
    Sim().WithState([](SimState& s) { s.Censtar.StoresWrong = true; });
    const ChannelOutcome wrong = Adapter.WriteChannel(6, 12);
    EXPECT_EQ(wrong.Result, Results::NotWritten);
    EXPECT_EQ(ErrorText(wrong.Result), QStringLiteral("Данные не записались в устройство"));
}

TEST_F(CenstarTest, AnEmptyChannelDoesNotStopAnAllRun)
{
    SetChannel(3, 255);
    SetChannel(5, 40);
    // Per-channel failures such as NoReply or BadData let the run go on through all six channels.
    // FailedChannel names the first failure, channel 3, even though channel 5 also fails. Channels
    // is 0-based, so Channels[5] is channel 6.
    const ChannelRun run = Adapter.ReadAll(Context);
    EXPECT_FALSE(run.Stopped);
    EXPECT_EQ(run.Done, 6);
    EXPECT_EQ(run.FailedChannel, 3);
    EXPECT_EQ(run.Channels[5].Address, 6);
    EXPECT_EQ(run.Channels[4].Result, Results::BadData);
    bool error = false;
    EXPECT_EQ(ChannelRunMessage(run, true, error), QStringLiteral("Канал 3: Устройство не отвечает"));
    EXPECT_TRUE(error);
}

TEST_F(CenstarTest, FailuresOfTheWholeLineStopAnAllRun)
{
    // No answer at all: the first channel ends it.
    SetFaults([](SimFaults& f) { f.Silent = true; });
    // A silent line fails the first channel, and the run stops there.
    ChannelRun run = Adapter.ReadAll(Context);
    EXPECT_TRUE(run.Stopped);
    EXPECT_EQ(run.Done, 1);
    bool error = false;
    EXPECT_EQ(ChannelRunMessage(run, true, error), QStringLiteral("Устройство не отвечает"));
    SetFaults([](SimFaults& f) { f.Silent = false; });

    // A busy adapter ends a read run, not a write run.
    Sim().WithState([](SimState& s) { s.Censtar.BusyReads = 3; });
    run = Adapter.ReadAll(Context);
    EXPECT_EQ(run.Done, 1);
    EXPECT_EQ(run.Channels[0].Result, Results::TooManyAttempts);
    Sim().WithState([](SimState& s) { s.Censtar.BusyReads = 3; });
    run = Adapter.WriteAll({1, 2, 3, 4, 5, 6}, Context);
    EXPECT_FALSE(run.Stopped);
    EXPECT_EQ(run.Done, 6);
    EXPECT_EQ(run.FailedChannel, 1);

    // A wrong password ends a write run.
    Commands.EnterWritePassword(QStringLiteral("9999"));
    run = Adapter.WriteAll({1, 2, 3, 4, 5, 6}, Context);
    EXPECT_EQ(run.Done, 1);
    EXPECT_EQ(run.Channels[0].Result, Results::WrongPassword);

    // Cancelled before the third channel.
    Progress.CancelAt = 2;
    run = Adapter.ReadAll(Context);
    EXPECT_EQ(run.Done, 3);
    EXPECT_EQ(run.Channels[2].Result, Results::Cancelled);
}

TEST_F(CenstarTest, ClosedPortStopsAtTheFirstChannel)
{
    Port.Close();
    const ChannelRun run = Adapter.WriteAll({1, 2, 3, 4, 5, 6}, Context);
    EXPECT_EQ(run.Done, 1);
    EXPECT_EQ(run.Channels[0].Result, Results::PortClosed);
    bool error = false;
    // The closed-port text is the same for a run and for a single channel, whether reading or
    // writing.
    EXPECT_EQ(ChannelRunMessage(run, false, error), QStringLiteral("COM-порт закрыт"));
    EXPECT_EQ(ChannelMessage(Adapter.ReadChannel(1), true, error), QStringLiteral("COM-порт закрыт"));
}

TEST_F(CenstarTest, SuccessMessages)
{
    // error starts true to show that a successful run clears it.
    bool error = true;
    EXPECT_EQ(ChannelRunMessage(Adapter.ReadAll(Context), true, error), QStringLiteral("Адреса каналов считаны"));
    EXPECT_FALSE(error);
    EXPECT_EQ(ChannelRunMessage(Adapter.WriteAll({1, 2, 3, 4, 5, 6}, Context), false, error),
              QStringLiteral("Адреса каналов записаны"));
    EXPECT_EQ(ChannelMessage(Adapter.ReadChannel(1), true, error), QStringLiteral("Адрес канала считан"));
    EXPECT_EQ(ChannelMessage(Adapter.WriteChannel(1, 9), false, error), QStringLiteral("Адрес канала записан"));
}

// The port fails at the second channel: a port failure concerns the whole
// line, so the run stops there and says why in the system's words.
TEST_F(CenstarTest, APortFailureStopsAnAllRunWithTheSystemsReason)
{
    PortGoneAt gone;
    gone.FailAt = 2;
    // The failing port is swapped in only for this run and swapped back at once, so that later use
    // of the fixture talks to the normal port.
    Engine.SetPort(gone);
    const ChannelRun run = Adapter.ReadAll(Context);
    Engine.SetPort(Port);
    EXPECT_EQ(gone.Purges, 2) << "nothing is sent after the failure";
    EXPECT_TRUE(run.Stopped);
    EXPECT_EQ(run.Done, 2);
    EXPECT_EQ(run.Channels[1].Result, Results::PortFailed);
    bool error = false;
    EXPECT_EQ(ChannelRunMessage(run, true, error), PortGoneAt::Reason());
    EXPECT_TRUE(error);
}
