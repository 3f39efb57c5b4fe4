// Reading and writing the configuration against the virtual controller.
#include "base/lang_table.h"
#include "base/progress_reporter.h"
#include "config/config_io.h"
#include "link/commands.h"
#include "link/exchange.h"
#include "sim/demo_port.h"
#include "support/demo_link.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {
class RecordingProgress : public ProgressReporter
{
public:
    void SetProgressRange(int maximum, const QString& text) override { Ranges << qMakePair(maximum, text); }
    bool ReportProgress(int position, const QString&) override
    {
        Positions << position;
        if (CancelAfter >= 0 && Positions.size() > CancelAfter)
            Cancel = true;
        return true;
    }
    bool CancelFlag() const override { return Cancel; }

    QList<QPair<int, QString>> Ranges;
    QList<int> Positions;
    int CancelAfter = -1;
    bool Cancel = false;
};

// Time that passes only when the wait sleeps.
class FakeClock : public WaitClock
{
public:
    qint64 NowMs() override { return Now; }
    void SleepMs(int ms) override { Now += ms; }
    qint64 Now = 0;
};

class ConfigIoTest : public DemoLinkTest
{
protected:
    ConfigIoTest()
    {
        Commands.EnterWritePassword(QStringLiteral("1234"));
        Job.Clock = &Clock;
        Job.ShowErrorStatus = [this](const QString& text) { StatusMessages << text; };
    }

    void Switch(auto&& edit)
    {
        Sim().WithState([&](SimState& s) { edit(s.Sides.Switches); });
    }

    // The parameter writes ("B") sent, as (address, code, value).
    std::vector<std::tuple<int, int, QByteArray>> Writes()
    {
        std::vector<std::tuple<int, int, QByteArray>> writes;
        for (const QByteArray& frame : Sim().Requests())
            if (frame[3] == 'B')
                writes.emplace_back(CharsToAddr(frame[1], frame[2]), frame.mid(5, 6).toInt(), frame.mid(11, 6));
        return writes;
    }

    DeviceCommands Commands {Engine};
    RecordingProgress Progress;
    FakeClock Clock;
    Sides Known {};
    ConfigJob Job {Commands, Progress, Known};
    QStringList StatusMessages;
    ConfigRecord Config;
};
} // namespace

TEST_F(ConfigIoTest, ReadsWhatTheControllerHolds)
{
    ASSERT_EQ(ReadConfiguration(Job, Config), 0);
    EXPECT_EQ(Config.AllowSideAddr, 1);
    EXPECT_EQ(Config.CountWritable, 1);
    EXPECT_EQ(Config.TotalHoses, 8u);
    EXPECT_EQ(Config.Sides[1].Addr, 2);
    EXPECT_EQ(Config.Sides[1].Count, 4);
    EXPECT_EQ(Config.Sides[1].Hoses[3], (HoseRecord {8, 1, 1}));
    EXPECT_EQ(Config.Sides[1].Hoses[4], (HoseRecord {}));
    EXPECT_EQ(Config.Sides[5].Count, 0);
    EXPECT_EQ(Known, Config.Sides);
    EXPECT_EQ(Progress.Positions.first(), 0);
    EXPECT_EQ(Progress.Positions.last(), 12);
}

TEST_F(ConfigIoTest, ControllersWithLess)
{
    // No side addresses: all 255, the flag clear.
    Switch([](SimSidesSwitches& s) { s.SideAddresses = false; });
    ASSERT_EQ(ReadConfiguration(Job, Config), 0);
    EXPECT_EQ(Config.AllowSideAddr, 0);
    for (const SideRecord& side : Config.Sides)
        EXPECT_EQ(side.Addr, NoAddress);

    // No counts: twelve sides of four hoses, counts not writable.
    Switch([](SimSidesSwitches& s) { s.SideAddresses = true; s.Counts = false; s.CountChanges = false; });
    ASSERT_EQ(ReadConfiguration(Job, Config), 0);
    EXPECT_EQ(Config.CountWritable, 0);
    EXPECT_EQ(Config.TotalHoses, 48u);
    for (const SideRecord& side : Config.Sides)
        EXPECT_EQ(side.Count, 4);

    // Three sides: the fourth answers "no such parameter", the rest get 0.
    Switch([](SimSidesSwitches& s) { s.Counts = true; s.CountChanges = true; s.SideCount = 3; });
    Port.Controller().WithState([](SimState& s) { s.Sides.Sides[2] = {3, 1, 1}; });
    ASSERT_EQ(ReadConfiguration(Job, Config), 0);
    EXPECT_EQ(Config.Sides[2].Count, 1);
    for (int s = 3; s < 12; ++s)
        EXPECT_EQ(Config.Sides[s].Count, 0) << s;
    EXPECT_EQ(Config.CountWritable, 0);
}

TEST_F(ConfigIoTest, SilentControllerEmptiesBothCopies)
{
    ASSERT_EQ(ReadConfiguration(Job, Config), 0);
    Port.Controller().SetFaults(SimFaults {.Silent = true});
    EXPECT_EQ(ReadConfiguration(Job, Config), 101);
    EXPECT_EQ(StatusMessages, QStringList {QStringLiteral("Устройство не отвечает")});
    Sides empty;
    ResetSides(empty);
    EXPECT_EQ(Config.Sides, empty);
    EXPECT_EQ(Known, empty);
}

TEST_F(ConfigIoTest, CancelStopsTheRead)
{
    Progress.CancelAfter = 1;
    EXPECT_EQ(ReadConfiguration(Job, Config), 107);
}

TEST_F(ConfigIoTest, CountsAreWrittenSmallestFirst)
{
    ASSERT_EQ(ReadConfiguration(Job, Config), 0);
    Port.Controller().ClearRequests();
    ConfigRecord source = Config;
    const int counts[12] = {3, 0, 5};
    for (int s = 0; s < 12; ++s) {
        source.Sides[s].Count = std::uint8_t(counts[s]);
        for (int h = 0; h < 8; ++h)
            source.Sides[s].Hoses[h] = h < counts[s] ? HoseRecord {std::uint8_t(10 * s + h + 1), 1, 1} : HoseRecord {};
    }
    ASSERT_EQ(WriteConfiguration(Job, source), QString());
    std::vector<int> countOrder;
    std::vector<int> hoseCodes;
    for (const auto& [address, code, value] : Writes()) {
        if (code == 28)
            countOrder.push_back(address);
        if (code > 100 && code <= 148)
            hoseCodes.push_back(code);
    }
    EXPECT_EQ(countOrder, (std::vector<int> {2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1, 3}));
    // After the counts are applied, side 3's hoses follow side 1's three.
    EXPECT_EQ(hoseCodes, (std::vector<int> {101, 102, 103, 104, 105, 106, 107, 108}));
    for (const auto& [address, code, value] : Writes())
        if (code == 104)
            EXPECT_EQ(value, "000121") << "side 3, slot 1: address 21 on";
    for (int s = 0; s < 12; ++s)
        EXPECT_EQ(Known[s].Count, counts[s]) << s;
    EXPECT_EQ(Known[2].Hoses, source.Sides[2].Hoses);
}

TEST_F(ConfigIoTest, SkipUnchangedSendsNothingButReadiness)
{
    ASSERT_EQ(ReadConfiguration(Job, Config), 0);
    Port.Controller().ClearRequests();
    Job.SkipUnchanged = true;
    ASSERT_EQ(WriteConfiguration(Job, Config), QString());
    for (const QByteArray& frame : Port.Controller().Requests())
        EXPECT_EQ(frame, BuildFrame(0, 'A', "530", "0", "00", "00"));
    EXPECT_FALSE(Port.Controller().Requests().empty());

    // One edited hose: that slot only.
    ConfigRecord edited = Config;
    edited.Sides[1].Hoses[0].Checked = 0;
    Port.Controller().ClearRequests();
    ASSERT_EQ(WriteConfiguration(Job, edited), QString());
    ASSERT_EQ(Writes().size(), 1u);
    EXPECT_EQ(Writes()[0], std::make_tuple(0, 105, QByteArray("000005")));
}

TEST_F(ConfigIoTest, DuplicateAddressesAreRefusedBeforeAnythingIsSent)
{
    ASSERT_EQ(ReadConfiguration(Job, Config), 0);
    Port.Controller().ClearRequests();
    ConfigRecord hoses = Config;
    hoses.Sides[1].Hoses[0].Addr = hoses.Sides[0].Hoses[0].Addr;
    EXPECT_EQ(WriteConfiguration(Job, hoses), QStringLiteral("В конфигурации устройства присутствуют совпадающие адреса рукавов.\r"
                                                           "Запись в устройство невозможна"));
    ConfigRecord sides = Config;
    sides.Sides[1].Addr = 1;
    EXPECT_EQ(WriteConfiguration(Job, sides).section(QLatin1Char('\r'), 0, 0),
              QStringLiteral("В конфигурации устройства присутствуют совпадающие адреса сторон."));
    ConfigRecord unread = Config;
    unread.Sides[4].Count = CountUnknown;
    EXPECT_EQ(WriteConfiguration(Job, unread), QStringLiteral("Запись в устройство невозможна"));
    EXPECT_TRUE(Port.Controller().Requests().empty());

    // Switched-off hoses and sides without hoses may share an address.
    ConfigRecord allowed = Config;
    allowed.Sides[0].Hoses[0].Checked = 0;
    allowed.Sides[1].Hoses[0] = {allowed.Sides[0].Hoses[0].Addr, 0, 1};
    allowed.Sides[5].Addr = allowed.Sides[6].Addr = 40;
    EXPECT_EQ(WriteConfiguration(Job, allowed), QString());
}

TEST_F(ConfigIoTest, FailedWriteNamesTheSide)
{
    ASSERT_EQ(ReadConfiguration(Job, Config), 0);
    ConfigRecord source = Config;
    source.Sides[0].Addr = 77;
    source.Sides[1].Addr = 78;
    Commands.EnterWritePassword(QStringLiteral("0000"));
    EXPECT_EQ(WriteConfiguration(Job, source),
              QStringLiteral("Сторона 3, задание количества рукавов: Не задан или неверный пароль для записи"))
        << "sides without hoses come first";
}

TEST_F(ConfigIoTest, ControllerWithoutReadinessIsWaitedFor25Seconds)
{
    Switch([](SimSidesSwitches& s) { s.Readiness = false; });
    QList<bool> display;
    Job.WaitDisplay = [&](bool on) { display << on; };
    EXPECT_EQ(WaitForDevice(Job, false), QString());
    ASSERT_FALSE(Progress.Ranges.isEmpty());
    EXPECT_EQ(Progress.Ranges.last(), qMakePair(25000, QStringLiteral("Ожидание устройства...")));
    EXPECT_GE(Progress.Positions.last(), 24990);
    EXPECT_EQ(Clock.Now, 25000);
    EXPECT_EQ(Port.Controller().Requests().size(), 1u) << "no polling";
    EXPECT_EQ(display, (QList<bool> {true, false}));

    Progress.Ranges.clear();
    EXPECT_EQ(WaitForDevice(Job, true), QString());
    EXPECT_TRUE(Progress.Ranges.isEmpty());
}

TEST_F(ConfigIoTest, BusyControllerIsPolledUntilReady)
{
    Job.Clock = &WaitClock::System();
    Port.Controller().WithState([](SimState& s) { s.Sides.Switches.ApplyBusyMs = 80; });
    Commands.WriteSideAddress(1, 1); // new settings: busy for a while
    Port.Controller().ClearRequests();
    EXPECT_EQ(WaitForDevice(Job, false), QString());
    EXPECT_GT(Port.Controller().Requests().size(), 1u);
    EXPECT_EQ(Progress.Ranges.last().first, 40000);
}
