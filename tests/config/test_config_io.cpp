// Reading and writing the configuration against the virtual controller.
#include "base/lang_table.h"
#include "config/config_io.h"
#include "link/commands.h"
#include "link/exchange.h"
#include "sim/demo_port.h"
#include "support/demo_link.h"
#include "support/recording_clock.h"
#include "support/recording_progress.h"
#include "templates/config_templates.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>

#include <gtest/gtest.h>

namespace {
// The message of a write that did not get everything written; empty when
// it did (the readiness wait may still have run out).
QString WriteError(const JobOutcome& outcome)
{
    // Both Ok and ReadinessUnconfirmed mean the data reached the controller, so only the other
    // results yield the outcome's message. Tests compare that message with the expected refusal
    // text, or with an empty string when the write should go through.
    const bool written = outcome.Result == Results::Ok || outcome.Result == Results::ReadinessUnconfirmed;
    return written ? QString() : outcome.Message;
}

// The DemoLinkTest base supplies Engine, Port and Sim(). Every test runs ReadConfiguration or
// WriteConfiguration through the single Job below against the simulated controller, then inspects
// the requests the controller recorded.
class ConfigIoTest : public DemoLinkTest
{
protected:
    ConfigIoTest()
    {
        // The write password is entered before any test runs so that parameter writes are
        // accepted; FailedWriteNamesTheSide enters another one to see a write rejected by the
        // controller.
        Commands.EnterWritePassword(QStringLiteral("1234"));
        // With the recording clock, a readiness wait advances virtual time and logs each sleep
        // instead of blocking, which ReadinessThatIsNeverConfirmedIsReported checks to the
        // millisecond.
        Job.Clock = &Clock;
        // Every error status the job would show is collected so a test can compare the exact
        // texts, for example the single no-reply message after a silent controller.
        Job.ShowErrorStatus = [this](const QString& text) { StatusMessages << text; };
    }

    // The lambda receives the simulated controller's side switches inside WithState, so a test can
    // take away side addresses, counts, count changes or sides before its next read.
    void Switch(auto&& edit)
    {
        Sim().WithState([&](SimState& s) { edit(s.Sides.Switches); });
    }

    // The parameter writes ("B") sent, as (address, code, value).
    std::vector<std::tuple<int, int, QByteArray>> Writes()
    {
        std::vector<std::tuple<int, int, QByteArray>> writes;
        // A request frame counts as a parameter write when byte 3 is 'B'. Bytes 1 and 2 hold the
        // address characters, the six characters from position 5 the parameter code, and the six
        // from 11 the value. For example, side 2's first hose written off comes out as (0, 105,
        // "000005").
        for (const QByteArray& frame : Sim().Requests())
            if (frame[3] == 'B')
                writes.emplace_back(CharsToAddr(frame[1], frame[2]), frame.mid(5, 6).toInt(), frame.mid(11, 6));
        return writes;
    }

    // The members are declared in dependency order: Job takes references to Commands, Progress,
    // its Cancel flag and Known, so all of them must be built before it. Known is the baseline
    // copy that reads fill and writes update.
    DeviceCommands Commands {Engine};
    RecordingProgress Progress;
    RecordingClock Clock;
    Sides Known {};
    // Known is passed to the job apart from the record, so a read or write can replace the
    // baseline while each test still holds its own ConfigRecord.
    ConfigJob Job {{.Commands = Commands, .Progress = Progress, .Cancel = Progress.Cancel}, Known};
    QStringList StatusMessages;
    ConfigRecord Config;
};
} // namespace

TEST_F(ConfigIoTest, ReadsWhatTheControllerHolds)
{
    // The demo controller holds eight hoses in all. Side 2 is at address 2 with four hoses, the
    // fourth being address 8 switched on, and its fifth slot is left empty.
    ASSERT_EQ(ReadConfiguration(Job, Config).Result, Results::Ok);
    EXPECT_EQ(Config.AllowSideAddr, 1);
    EXPECT_EQ(Config.CountWritable, 1);
    EXPECT_EQ(Config.TotalHoses, 8u);
    EXPECT_EQ(Config.Sides[1].Addr, 2);
    EXPECT_EQ(Config.Sides[1].Count, 4);
    EXPECT_EQ(Config.Sides[1].Hoses[3], (HoseRecord {8, 1, 1}));
    EXPECT_EQ(Config.Sides[1].Hoses[4], (HoseRecord {}));
    EXPECT_EQ(Config.Sides[5].Count, 0);
    EXPECT_EQ(Known, Config.Sides);
    // Progress starts at 0 and ends at 12, the number of sides read.
    EXPECT_EQ(Progress.Positions.first(), 0);
    EXPECT_EQ(Progress.Positions.last(), 12);
}

TEST_F(ConfigIoTest, ControllersWithLess)
{
    // No side addresses: all 255, the flag clear.
    Switch([](SimSidesSwitches& s) { s.SideAddresses = false; });
    // A controller without side addresses reports every side address as NoAddress and clears the
    // flag, rather than inventing addresses.
    ASSERT_EQ(ReadConfiguration(Job, Config).Result, Results::Ok);
    EXPECT_EQ(Config.AllowSideAddr, 0);
    for (const SideRecord& side : Config.Sides)
        EXPECT_EQ(side.Addr, NoAddress);

    // No counts: twelve sides of four hoses, counts not writable.
    Switch([](SimSidesSwitches& s) { s.SideAddresses = true; s.Counts = false; s.CountChanges = false; });
    // Without counts, every side is taken as four hoses, 12 x 4 = 48, and the counts cannot be
    // written.
    ASSERT_EQ(ReadConfiguration(Job, Config).Result, Results::Ok);
    EXPECT_EQ(Config.CountWritable, 0);
    EXPECT_EQ(Config.TotalHoses, 48u);
    for (const SideRecord& side : Config.Sides)
        EXPECT_EQ(side.Count, 4);

    // Three sides: the fourth answers "no such parameter", the rest get 0.
    Switch([](SimSidesSwitches& s) { s.Counts = true; s.CountChanges = true; s.SideCount = 3; });
    // Side 3 gets count 1 in the controller's state, so its read count is distinguishable from the
    // zeros given to the sides the controller lacks.
    Port.Controller().WithState([](SimState& s) { s.Sides.Sides[2] = {3, 1, 1}; });
    ASSERT_EQ(ReadConfiguration(Job, Config).Result, Results::Ok);
    EXPECT_EQ(Config.Sides[2].Count, 1);
    for (int s = 3; s < 12; ++s)
        EXPECT_EQ(Config.Sides[s].Count, 0) << s;
    // With only three sides, the read reports counts as not writable even though count changes are
    // switched on.
    EXPECT_EQ(Config.CountWritable, 0);
}

TEST_F(ConfigIoTest, SilentControllerEmptiesBothCopies)
{
    // A good read comes first so that both copies hold data the silent read must then clear.
    ASSERT_EQ(ReadConfiguration(Job, Config).Result, Results::Ok);
    Port.Controller().SetFaults(SimFaults {.Silent = true});
    EXPECT_EQ(ReadConfiguration(Job, Config).Result, Results::NoReply);
    EXPECT_EQ(StatusMessages, QStringList {QStringLiteral("Устройство не отвечает")});
    Sides empty;
    ResetSides(empty);
    // After a failed read, both the record and the baseline return to the ResetSides state instead
    // of keeping the previous controller's data.
    EXPECT_EQ(Config.Sides, empty);
    EXPECT_EQ(Known, empty);
}

TEST_F(ConfigIoTest, EachSideIsToldOnceTheReadHasFilledItWhole)
{
    std::vector<int> told;
    std::vector<SideRecord> seen;
    // Copying the side at the moment it is announced, and comparing later with the final record,
    // proves that no field of that side was filled after the announcement.
    Job.SideRead = [&](int side) {
        told.push_back(side);
        seen.push_back(Config.Sides[side - 1]);
    };
    Switch([](SimSidesSwitches& s) { s.SideCount = 3; });
    Port.Controller().WithState([](SimState& s) { s.Sides.Sides[2] = {3, 2, 2}; });
    ASSERT_EQ(ReadConfiguration(Job, Config).Result, Results::Ok);
    EXPECT_EQ(told, (std::vector<int> {1, 2, 3}));
    for (std::size_t i = 0; i < told.size(); ++i)
        EXPECT_EQ(seen[i], Config.Sides[std::size_t(told[i] - 1)]) << "side " << told[i];

    // Stopped after side 2's count: side 2 is not whole, so side 1 alone.
    told.clear();
    // Cancelling at progress position 2 stops the read after side 2's count, so only side 1 was
    // complete and is announced.
    Progress.CancelAt = 2;
    EXPECT_EQ(ReadConfiguration(Job, Config).Result, Results::Cancelled);
    EXPECT_EQ(told, (std::vector<int> {1}));
}

TEST_F(ConfigIoTest, CancelStopsTheRead)
{
    Progress.CancelAt = 1;
    // Cancelling at the first progress step makes the read stop with Cancelled rather than finish.
    EXPECT_EQ(ReadConfiguration(Job, Config).Result, Results::Cancelled);
}

TEST_F(ConfigIoTest, CountsAreWrittenSmallestFirst)
{
    ASSERT_EQ(ReadConfiguration(Job, Config).Result, Results::Ok);
    Port.Controller().ClearRequests();
    ConfigRecord source = Config;
    // Only sides 1 to 3 get counts (3, 0 and 5); the rest of the array is zero-initialised, so
    // sides 4 to 12 have no hoses.
    const int counts[12] = {3, 0, 5};
    for (int s = 0; s < 12; ++s) {
        source.Sides[s].Count = std::uint8_t(counts[s]);
        for (int h = 0; h < 8; ++h)
            source.Sides[s].Hoses[h] = h < counts[s] ? HoseRecord {std::uint8_t(10 * s + h + 1), 1, 1} : HoseRecord {};
    }
    ASSERT_EQ(WriteError(WriteConfiguration(Job, source)), QString());
    std::vector<int> countOrder;
    std::vector<int> hoseCodes;
    for (const auto& [address, code, value] : Writes()) {
        // Code 28 is the count parameter, and codes 101 to 148 are hose slots numbered across all
        // sides.
        if (code == 28)
            countOrder.push_back(address);
        if (code > 100 && code <= 148)
            hoseCodes.push_back(code);
    }
    // Counts are written in rising order with ties kept in side order: the ten zero-count sides
    // first, then side 1 (3), then side 3 (5).
    EXPECT_EQ(countOrder, (std::vector<int> {2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1, 3}));
    // After the counts are applied, side 3's hoses follow side 1's three.
    EXPECT_EQ(hoseCodes, (std::vector<int> {101, 102, 103, 104, 105, 106, 107, 108}));
    for (const auto& [address, code, value] : Writes()) {
        if (code == 104) {
            // Side 3's first hose is hose 104, after side 1's three. Its address is 10 * 2 + 0 + 1
            // = 21.
            EXPECT_EQ(value, "000121") << "side 3, slot 1: address 21 on";
        }
    }
    // After a successful write, the baseline holds the counts and hoses just written.
    for (int s = 0; s < 12; ++s)
        EXPECT_EQ(Known[s].Count, counts[s]) << s;
    EXPECT_EQ(Known[2].Hoses, source.Sides[2].Hoses);
}

TEST_F(ConfigIoTest, SkipUnchangedSendsNothingButReadiness)
{
    ASSERT_EQ(ReadConfiguration(Job, Config).Result, Results::Ok);
    Port.Controller().ClearRequests();
    Job.SkipUnchanged = true;
    ASSERT_EQ(WriteError(WriteConfiguration(Job, Config)), QString());
    // When the record equals the baseline, every frame sent is the 'A' readiness poll for code
    // 530, and at least one poll is sent.
    for (const QByteArray& frame : Port.Controller().Requests())
        EXPECT_EQ(frame, BuildFrame(0, 'A', "530", "0", "00", "00"));
    EXPECT_FALSE(Port.Controller().Requests().empty());

    // One edited hose: that slot only.
    ConfigRecord edited = Config;
    edited.Sides[1].Hoses[0].Checked = 0;
    Port.Controller().ClearRequests();
    ASSERT_EQ(WriteError(WriteConfiguration(Job, edited)), QString());
    ASSERT_EQ(Writes().size(), 1u);
    // Code 105 is side 2's first hose, because side 1's four hoses take codes 101 to 104.
    EXPECT_EQ(Writes()[0], std::make_tuple(0, 105, QByteArray("000005")));
}

TEST_F(ConfigIoTest, DuplicateAddressesAreRefusedBeforeAnythingIsSent)
{
    ASSERT_EQ(ReadConfiguration(Job, Config).Result, Results::Ok);
    Port.Controller().ClearRequests();
    ConfigRecord hoses = Config;
    hoses.Sides[1].Hoses[0].Addr = hoses.Sides[0].Hoses[0].Addr;
    // The duplicate-address checks run before anything is sent: both refusals leave the request
    // log empty, as checked below.
    EXPECT_EQ(WriteError(WriteConfiguration(Job, hoses)), QStringLiteral("В конфигурации устройства присутствуют совпадающие адреса рукавов.\r"
                                                           "Запись в устройство невозможна"));
    ConfigRecord sides = Config;
    sides.Sides[1].Addr = 1;
    EXPECT_EQ(WriteError(WriteConfiguration(Job, sides)).section(QLatin1Char('\r'), 0, 0),
              QStringLiteral("В конфигурации устройства присутствуют совпадающие адреса сторон."));
    EXPECT_TRUE(Port.Controller().Requests().empty());

    // Switched-off hoses and sides without hoses may share an address.
    ConfigRecord allowed = Config;
    // Only switched-on hoses must have distinct addresses, so switching the first hose off lets
    // side 2's switched-off first slot reuse its address.
    allowed.Sides[0].Hoses[0].Checked = 0;
    allowed.Sides[1].Hoses[0] = {allowed.Sides[0].Hoses[0].Addr, 0, 1};
    allowed.Sides[5].Addr = allowed.Sides[6].Addr = 40;
    EXPECT_EQ(WriteError(WriteConfiguration(Job, allowed)), QString());
}

TEST_F(ConfigIoTest, FailedWriteNamesTheSide)
{
    ASSERT_EQ(ReadConfiguration(Job, Config).Result, Results::Ok);
    ConfigRecord source = Config;
    source.Sides[0].Addr = 77;
    source.Sides[1].Addr = 78;
    // With a wrong password, the first write fails. In smallest-first order that is the count of
    // side 3, the first side without hoses.
    Commands.EnterWritePassword(QStringLiteral("0000"));
    EXPECT_EQ(WriteError(WriteConfiguration(Job, source)),
              QStringLiteral("Сторона 3, задание количества рукавов: Не задан или неверный пароль для записи"))
        << "sides without hoses come first";
}

TEST_F(ConfigIoTest, RecordsAControllerCannotTakeAreRefusedWithTheReason)
{
    ASSERT_EQ(ReadConfiguration(Job, Config).Result, Results::Ok);
    Port.Controller().ClearRequests();
    const QString impossible = QStringLiteral("\rЗапись в устройство невозможна");
    const struct
    {
        const char* Name;
        std::function<void(ConfigRecord&)> Edit;
        QString Error;
    } cases[] = {
        {"count never read", [](ConfigRecord& c) { c.Sides[4].Count = CountUnknown; },
         QStringLiteral("Количество рукавов неизвестно: конфигурация не прочитана из устройства.")},
        {"nine hoses", [](ConfigRecord& c) { c.Sides[2].Count = 9; },
         QStringLiteral("Сторона 3: 9 рукавов, допускается не более 8.")},
        {"49 hoses",
         [](ConfigRecord& c) {
             // Six sides of eight plus one of one give 49 hoses, with addresses 1 to 49 all
             // distinct and in range, so only the total limit can refuse the record.
             for (int s = 0; s < 6; ++s)
                 c.Sides[s] = SideRecord {NoAddress, 8, {}};
             c.Sides[6] = SideRecord {NoAddress, 1, {}};
             std::uint8_t address = 1;
             for (int s = 0; s < 7; ++s)
                 for (int h = 0; h < c.Sides[s].Count; ++h)
                     c.Sides[s].Hoses[h] = HoseRecord {address++, 1, 1};
         },
         QStringLiteral("Всего рукавов 49, допускается не более 48.")},
        {"side address 100", [](ConfigRecord& c) { c.Sides[1].Addr = 100; },
         QStringLiteral("Сторона 2: сетевой адрес 100, допускается 1..99.")},
        {"side address 0", [](ConfigRecord& c) { c.Sides[0].Addr = 0; },
         QStringLiteral("Сторона 1: сетевой адрес 0, допускается 1..99.")},
        {"hose address 0", [](ConfigRecord& c) { c.Sides[1].Hoses[3].Addr = 0; },
         QStringLiteral("Сторона 2, рукав 4: адрес 0, допускается 1..127.")},
        {"hose address 128", [](ConfigRecord& c) { c.Sides[0].Hoses[0] = {128, 0, 1}; },
         QStringLiteral("Сторона 1, рукав 1: адрес 128, допускается 1..127.")},
        {"empty slot within the count", [](ConfigRecord& c) { c.Sides[0].Hoses[1] = {NoAddress, 0, 1}; },
         QStringLiteral("Сторона 1, рукав 2: адрес 255, допускается 1..127.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ConfigRecord source = Config;
        c.Edit(source);
        EXPECT_EQ(WriteError(WriteConfiguration(Job, source)), c.Error + impossible);
    }
    // None of the refused records sent a single request: validation finishes before the link is
    // used.
    EXPECT_TRUE(Port.Controller().Requests().empty());

    // Side addresses out of range do not matter where none are written.
    ConfigRecord noSideAddresses = Config;
    // When AllowSideAddr is 0, side addresses are not written, so address 100 passes.
    noSideAddresses.AllowSideAddr = 0;
    noSideAddresses.Sides[1].Addr = 100;
    EXPECT_EQ(WriteError(WriteConfiguration(Job, noSideAddresses)), QString());
}

TEST_F(ConfigIoTest, ALineErrorFailsTheReadInsteadOfLookingLikeASmallerController)
{
    const struct
    {
        const char* Name;
        int Code;
        SimFaults Fault;
        ExchangeResult Result;
    } cases[] = {
        {"wrong check on a side address", 201, SimFaults {.WrongCheck = true}, Results::BadCheck},
        {"short reply to a side address", 203, SimFaults {.ShortReply = 12}, Results::BadReply},
        {"wrong check on a count", 27, SimFaults {.WrongCheck = true}, Results::BadCheck},
        {"short reply to a count", 27, SimFaults {.ShortReply = 5}, Results::BadReply},
        {"wrong address on a count", 27, SimFaults {.WrongAddress = true}, Results::BadReply},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        SimFaults fault = c.Fault;
        // OnlyCode limits the simulated fault to one parameter: 201 and 203 are side addresses, 27
        // is a count. A line error on any of them must fail the read, not be taken for a parameter
        // the controller lacks.
        fault.OnlyCode = c.Code;
        Sim().SetFaults(fault);
        StatusMessages.clear();
        EXPECT_EQ(ReadConfiguration(Job, Config).Result, c.Result);
        Sides empty;
        ResetSides(empty);
        EXPECT_EQ(Config.Sides, empty);
        EXPECT_EQ(Known, empty);
        // The status text shown is ErrorText of the result, and both copies are emptied as after a
        // silent controller.
        EXPECT_EQ(StatusMessages, QStringList {ErrorText(c.Result)});
    }

    // The controller's own "no such parameter" is what means "not kept".
    Sim().SetFaults({});
    Switch([](SimSidesSwitches& s) { s.SideAddresses = false; });
    // Only the controller's own reply about a missing parameter turns off side addresses.
    EXPECT_EQ(ReadConfiguration(Job, Config).Result, Results::Ok);
    EXPECT_EQ(Config.AllowSideAddr, 0);
}

TEST_F(ConfigIoTest, WhatWasReadFromAControllerWithFewerSidesWritesBackUnchanged)
{
    // Three sides with 3, 0 and 5 hoses.
    Switch([](SimSidesSwitches& s) { s.SideCount = 3; });
    // The three sides hold 3, 0 and 5 hoses. The snapshot taken after the read is what each later
    // write must leave unchanged.
    Sim().WithState([](SimState& s) {
        s.Sides.Sides[0] = {1, 3, 3};
        s.Sides.Sides[1] = {2, 0, 0};
        s.Sides.Sides[2] = {3, 5, 5};
    });
    ASSERT_EQ(ReadConfiguration(Job, Config).Result, Results::Ok);
    SimSides before;
    Sim().WithState([&](SimState& s) { before = s.Sides; });

    // Straight back, and through a template.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("three.ini"));
    // Saving to an ini file and loading it back must give the same sides, so the template route
    // writes the same values as the direct one.
    ASSERT_EQ(SaveConfigTemplate(path, Config).Message, QString());
    ConfigRecord loaded = Config;
    ASSERT_EQ(LoadConfigTemplate(path, loaded.AllowSideAddr, loaded.Sides).Message, QString());
    EXPECT_EQ(loaded.Sides, Config.Sides);

    // Both the record read directly and the one loaded from the template are written. Each must
    // end with Ok and leave the counts, side addresses and the first eight hoses as they were.
    for (const ConfigRecord* source : {&Config, &loaded}) {
        const JobOutcome result = WriteConfiguration(Job, *source);
        EXPECT_EQ(WriteError(result), QString());
        EXPECT_EQ(result.Result, Results::Ok);
        Sim().WithState([&](SimState& s) {
            for (int side = 0; side < 12; ++side) {
                EXPECT_EQ(s.Sides.Sides[side].Count, before.Sides[side].Count) << side;
                EXPECT_EQ(s.Sides.Sides[side].Address, before.Sides[side].Address) << side;
            }
            for (int h = 0; h < 8; ++h) {
                EXPECT_EQ(s.Sides.Hoses[h].Address, before.Hoses[h].Address) << h;
                EXPECT_EQ(s.Sides.Hoses[h].On, before.Hoses[h].On) << h;
            }
        });
    }
}

TEST_F(ConfigIoTest, CountsTheControllerKeepsDecideTheHoseNumbers)
{
    // Twelve sides of two hoses whose counts cannot be changed.
    Switch([](SimSidesSwitches& s) { s.CountChanges = false; });
    // Twelve sides of two hoses each give hose codes 101 to 124, two per side in side order.
    Sim().WithState([](SimState& s) {
        for (int side = 0; side < 12; ++side)
            s.Sides.Sides[side] = {side + 1, 2, 2};
    });
    ASSERT_EQ(ReadConfiguration(Job, Config).Result, Results::Ok);
    ASSERT_EQ(Config.CountWritable, 0);

    // A template asking for other counts than the controller keeps, on any
    // of the twelve sides: nothing reaches a hose, and the first side whose
    // count differs is named.
    const struct
    {
        const char* Case;
        std::vector<std::pair<int, std::uint8_t>> Counts; // side, count asked for
        const char* Error;
    } rows[] = {
        {"side 1 more, side 2 fewer", {{1, 3}, {2, 1}},
         "Сторона 1: количество рукавов в устройстве (2) не удалось изменить на 3."},
        {"the last side fewer", {{12, 1}}, "Сторона 12: количество рукавов в устройстве (2) не удалось изменить на 1."},
        {"a middle side more", {{7, 4}}, "Сторона 7: количество рукавов в устройстве (2) не удалось изменить на 4."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Case);
        ConfigRecord source = Config;
        for (const auto& [side, count] : row.Counts) {
            SideRecord& asked = source.Sides[side - 1];
            // Slots beyond the count asked for are cleared. New slots get addresses 60 + 8 * side
            // + h; for example, side 1's third slot gets 70.
            for (int h = count; h < 2; ++h)
                asked.Hoses[h] = {NoAddress, 0, 0};
            for (int h = 2; h < count; ++h)
                asked.Hoses[h] = {std::uint8_t(60 + 8 * side + h), 1, 1};
            asked.Count = count;
        }
        // Known is set to the requested counts, as a template load would leave it. After the
        // refusal, the baseline must go back to the controller's two hoses per side.
        Known = source.Sides; // as after loading the template
        Port.Controller().ClearRequests();
        const JobOutcome refused = WriteConfiguration(Job, source);
        EXPECT_EQ(WriteError(refused), QString::fromUtf8(row.Error) + QStringLiteral("\rЗапись в устройство невозможна"));
        // The count mismatch is found before any hose is written, whichever side differs.
        for (const auto& [address, code, value] : Writes())
            EXPECT_FALSE(code > 100 && code <= 148) << "hose " << code - 100 << " written";
        for (int side = 0; side < 12; ++side)
            EXPECT_EQ(Known[side].Count, 2) << "the baseline holds the controller's counts, side " << side + 1;
    }

    // The counts it keeps: hose 3 is side 2's first.
    ConfigRecord edited = Config;
    edited.Sides[1].Hoses[0].Addr = 70;
    Port.Controller().ClearRequests();
    // Changing only an address keeps the counts the controller has. Side 2's first hose is
    // therefore code 103, after side 1's two.
    EXPECT_EQ(WriteError(WriteConfiguration(Job, edited)), QString());
    bool written = false;
    for (const auto& [address, code, value] : Writes())
        if (code == 103)
            written = value == "000170";
    EXPECT_TRUE(written);
}

TEST_F(ConfigIoTest, ReadinessThatIsNeverConfirmedIsReported)
{
    ASSERT_EQ(ReadConfiguration(Job, Config).Result, Results::Ok);
    // A busy time of a thousand seconds outlasts the 40-second readiness wait, so readiness is
    // never confirmed.
    Sim().WithState([](SimState& s) { s.Sides.Switches.ApplyBusyMs = 1000 * 1000; });
    QList<bool> display;
    Job.WaitDisplay = [&](bool on) { display << on; };
    // Each clock reading advances 1000 ms, so the 40 s wait ends after forty polls, with the clock
    // at exactly 40000 ms.
    Clock.StrideMs = 1000; // the 40 s wait in forty polls
    const JobOutcome busy = WriteConfiguration(Job, Config);
    EXPECT_EQ(WriteError(busy), QString());
    // The unconfirmed wait is reported as a warning. WriteError still returns empty because the
    // configuration was written.
    EXPECT_EQ(busy.Result, Results::ReadinessUnconfirmed);
    EXPECT_EQ(busy.Kind, StatusKind::Warning);
    EXPECT_EQ(Clock.NowMs(), 40000) << "the wait runs on the job's clock";
    ASSERT_FALSE(Clock.Sleeps.empty());
    EXPECT_TRUE(std::ranges::all_of(Clock.Sleeps, [](int ms) { return ms == 10; })) << "the wait polls every 10 ms";
    // The job's wait display is switched on once when the wait starts and off once when it ends.
    EXPECT_EQ(display, (QList<bool> {true, false})) << "the wait shows the job's display";
    EXPECT_EQ(busy.Message, QStringLiteral("Конфигурация записана, но устройство не подтвердило готовность."));

    // Ready at once: confirmed, the ordinary message.
    Sim().SetFaults({});
    // With no busy time, the first poll confirms readiness, and the outcome is Ok with the
    // ordinary success message.
    Sim().WithState([](SimState& s) { s.Sides.Switches.ApplyBusyMs = 0; });
    const JobOutcome ready = WriteConfiguration(Job, Config);
    EXPECT_EQ(ready.Result, Results::Ok);
    EXPECT_EQ(ready.Message, QStringLiteral("Конфигурация успешно сохранена"));
}
