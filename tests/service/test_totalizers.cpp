// The totalizer table against the virtual controller: which hoses are read
// and in what order, how each reading is shown, cancelling, and the saved
// file byte for byte.
#include "base/text1251.h"
#include "link/commands.h"
#include "service/totalizers.h"
#include "support/demo_link.h"
#include "support/port_gone_at.h"
#include "support/recording_progress.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {
// Decimal separator passed to CellText and to the CSV writer; the expected texts below use it.
const QString Comma = QStringLiteral(",");

// Side s (1-based) with hoses at the given addresses, all switched on.
void SetSide(ConfigRecord& config, int side, std::initializer_list<int> addresses)
{
    // Sides are 1-based here and 0-based in the record, so SetSide(config, 3, {31, 32}) fills
    // Sides[2].Hoses[0] and [1] and sets Count to 2; later slots keep whatever they held.
    SideRecord& record = config.Sides[side - 1];
    record.Count = std::uint8_t(addresses.size());
    int slot = 0;
    for (const int address : addresses)
        record.Hoses[slot++] = HoseRecord {std::uint8_t(address), 1, 1};
}

QByteArray TotalizerRequest(int address)
{
    // The frame the job must send to read one hose's totalizer: command '3' to that hose's
    // address.
    return BuildFrame(std::uint8_t(address), '3', "000000", "000000", "00", "18");
}

class TotalizersTest : public DemoLinkTest
{
protected:
    // Sides start from their reset state, so only the sides a test fills have hoses to read.
    TotalizersTest() { ResetSides(Config.Sides); }

    DeviceCommands Commands {Engine};
    ConfigRecord Config;
    TotalizerTable Table;
    RecordingProgress Progress;
    // Context binds to Commands and Progress, so it must stay declared after them.
    JobContext Context {.Commands = Commands, .Progress = Progress, .Cancel = Progress.Cancel};
};
} // namespace

TEST_F(TotalizersTest, ReadsSwitchedOnHosesInOrderAndShowsEachReading)
{
    SetSide(Config, 1, {11, 12, 13});
    SetSide(Config, 3, {31, 32});
    Config.Sides[0].Hoses[1].Checked = 0; // switched off: not read
    Sim().WithState([](SimState& s) {
        s.Dispensers.At(11).Totalizer = 100000;         // 1000,00
        s.Dispensers.At(13).Totalizer = 99900000;       // 999 000,00 not valid
        s.Dispensers.At(13).TotalizerValid = false;
        s.Dispensers.At(31).TotalizerValid = false;     // not valid, no counter
        s.Dispensers.At(31).TotalizerField2 = "zzzzzz";
    });
    // Only hose 32 and only its totalizer command get no answer; the other hoses still reply.
    SetFaults([](SimFaults& f) {
        f.SilentAddress = 32;
        f.SilentCommand = '3';
    });

    const JobOutcome run = ReadTotalizers(Context, Config, Table);

    // Four hoses are read: 11 and 13 on side 1 (12 is off) and 31 and 32 on side 3; side 2 has
    // none.
    EXPECT_EQ(Progress.Maximum(), 4);
    EXPECT_EQ(run.Done, 4);
    EXPECT_NE(run.Result, Results::Cancelled);
    EXPECT_EQ(run.Result, Results::TotalizerInvalid); // hose 31 comes before the silent 32
    EXPECT_EQ(Sim().Requests(), (std::vector<QByteArray> {TotalizerRequest(11), TotalizerRequest(13),
                                                           TotalizerRequest(31), TotalizerRequest(32)}));
    // Side and Slot are 1-based. Side 1 slot 2 stays pending because it is switched off, and side
    // 2 because it has no hoses; 31 shows the invalid code and the silent 32 shows the no-reply
    // code.
    struct Row { int Side, Slot; CellQuality Quality; const char* Text; };
    const Row rows[] = {
        {1, 1, CellQuality::Valid, "1000,00"},
        {1, 2, CellQuality::Pending, ""},
        {1, 3, CellQuality::NotValid, "1000,00"},
        {3, 1, CellQuality::Error, "Err: 18"},
        {3, 2, CellQuality::Error, "Err: 101"},
        {2, 1, CellQuality::Pending, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "side " << row.Side << " slot " << row.Slot);
        EXPECT_EQ(Quality(Table.At(row.Side, row.Slot)), row.Quality);
        EXPECT_EQ(CellText(Table.At(row.Side, row.Slot), Comma), QString::fromUtf8(row.Text));
    }
}

// One hose's controller error becomes the run's result and that cell's text, yet the next hose is
// still read and stays valid.
TEST_F(TotalizersTest, ControllerErrorOfOneHoseIsItsCellsResult)
{
    SetSide(Config, 4, {41, 42});
    Sim().WithState([](SimState& s) { s.Dispensers.At(41).TotalizerError = 13; });
    const JobOutcome run = ReadTotalizers(Context, Config, Table);
    EXPECT_EQ(run.Result, Results::CannotBeRead);
    EXPECT_EQ(CellText(Table.At(4, 1), Comma), QStringLiteral("Err: 13"));
    EXPECT_EQ(Quality(Table.At(4, 2)), CellQuality::Valid);
}

TEST_F(TotalizersTest, CountsAboveEightReadNothing)
{
    // After a failed configuration read every count is 255; the slots still
    // hold whatever they held.
    SetSide(Config, 1, {1, 2, 3, 4, 5, 6, 7, 8});
    // Side 1 still holds eight addresses, but CountUnknown alone keeps all of them from being
    // read.
    Config.Sides[0].Count = CountUnknown;
    Config.Sides[1].Count = 9;
    Config.Sides[1].Hoses[0] = HoseRecord {9, 1, 1};
    // A slot switched on but without an address.
    Config.Sides[2].Count = 1;
    Config.Sides[2].Hoses[0] = HoseRecord {NoAddress, 1, 1};
    // None of the three sides yields a hose, so the job sends nothing, sets no maximum and leaves
    // every cell pending.
    EXPECT_EQ(HosesToRead(Config), 0);

    const JobOutcome run = ReadTotalizers(Context, Config, Table);
    EXPECT_EQ(run.Done, 0);
    EXPECT_EQ(Progress.Maximum(), 0);
    EXPECT_TRUE(Sim().Requests().empty());
    EXPECT_EQ(Quality(Table.At(1, 1)), CellQuality::Pending);
}

TEST_F(TotalizersTest, CancelAfterTheThirdHoseLeavesTheRestPending)
{
    SetSide(Config, 1, {1, 2, 3, 4});
    SetSide(Config, 2, {5});
    // Cancel is raised once progress reaches 3, so hoses 1 to 3 are read and neither hose 4 nor
    // side 2's hose 5 is asked.
    Progress.CancelAt = 3;
    const JobOutcome run = ReadTotalizers(Context, Config, Table);
    EXPECT_EQ(run.Result, Results::Cancelled);
    EXPECT_EQ(run.Done, 3);
    EXPECT_EQ(Sim().Requests().size(), 3u);
    EXPECT_FALSE(Table.At(1, 3).Pending);
    EXPECT_TRUE(Table.At(1, 4).Pending);
    EXPECT_TRUE(Table.At(2, 1).Pending);
    // The file has nothing for the cells not reached.
    const QString csv = FromCp1251(TotalizersCsv(Table, Comma));
    EXPECT_EQ(csv.split(QStringLiteral("\r\n"))[1],
              QStringLiteral("Сторона 1;1244,56;1254,56;1264,56;;;;;;"));
}

TEST_F(TotalizersTest, ANewRunStartsFromAnEmptyTable)
{
    SetSide(Config, 1, {1});
    // The first run fills slot 1. The second, with that hose switched off, finds the cell pending
    // with no counter again, so a run clears the table before reading.
    ReadTotalizers(Context, Config, Table);
    ASSERT_FALSE(Table.At(1, 1).Pending);
    Config.Sides[0].Hoses[0].Checked = 0;
    ReadTotalizers(Context, Config, Table);
    EXPECT_TRUE(Table.At(1, 1).Pending);
    EXPECT_FALSE(Table.At(1, 1).Counter);
}

TEST(TotalizerCells, TextOfEachKindOfReading)
{
    // Counters are in hundredths: 5 gives "0,05" and 123456 gives "1234,56". Invalid readings of 1
    // and 99900000 show as 999999,99 and 1000,00, and 0 stays 0. Without a counter the text is
    // "Err: " and the result code: 18, 101 or 105.
    struct Row { bool Pending; ExchangeResult Result; std::optional<qint32> Counter; const char* Text; };
    const Row rows[] = {
        {true, Results::Ok, std::nullopt, ""},
        {false, Results::Ok, 0, "0,00"},
        {false, Results::Ok, 5, "0,05"},
        {false, Results::Ok, 123456, "1234,56"},
        {false, Results::Ok, 2147483647, "21474836,47"}, // no group separator
        {false, Results::Ok, -150, "-1,50"},
        {false, Results::TotalizerInvalid, 0, "0,00"},                // 0 stays 0
        {false, Results::TotalizerInvalid, 1, "999999,99"},
        {false, Results::TotalizerInvalid, 99900000, "1000,00"},
        {false, Results::TotalizerInvalid, std::nullopt, "Err: 18"},
        {false, Results::NoReply, std::nullopt, "Err: 101"},
        {false, Results::BadData, std::nullopt, "Err: 105"},
    };
    for (const Row& row : rows) {
        TotalizerCell cell;
        cell.Pending = row.Pending;
        cell.Result = row.Result;
        cell.Counter = row.Counter;
        EXPECT_EQ(CellText(cell, QStringLiteral(",")), QString::fromUtf8(row.Text))
            << "result " << ResultCode(row.Result) << " counter " << row.Counter.value_or(-1);
    }
}

TEST_F(TotalizersTest, SavedFileByteForByte)
{
    // Loads the language table, which holds the header's side and hose names.
    FillDefaultLangTable();
    SetSide(Config, 1, {1, 2});
    SetSide(Config, 12, {3});
    Sim().WithState([](SimState& s) {
        s.Dispensers.At(1).Totalizer = 100000;
        s.Dispensers.At(2).Totalizer = 99900000;
        s.Dispensers.At(2).TotalizerValid = false;
    });
    SetFaults([](SimFaults& f) {
        // Hose 3 on side 12 gets no answer, so side 12's line ends up as empty as the untouched
        // sides'.
        f.SilentAddress = 3;
    });
    ReadTotalizers(Context, Config, Table);

    // The file is CP1251 with CRLF line ends: a header, side 1 with both readings (the invalid one
    // shown as 1000,00), then an empty line for each of sides 2 to 12.
    QByteArray expected = ToCp1251(QStringLiteral(
        ";Рукав 1;Рукав 2;Рукав 3;Рукав 4;Рукав 5;Рукав 6;Рукав 7;Рукав 8;\r\n"
        "Сторона 1;1000,00;1000,00;;;;;;;\r\n"));
    for (int side = 2; side <= 12; ++side)
        expected += ToCp1251(QStringLiteral("Сторона %1;;;;;;;;;\r\n").arg(side));
    EXPECT_EQ(TotalizersCsv(Table, Comma), expected);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sums.csv"));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // A file already at the path must be replaced; the readback below must match exactly, with
    // none of the old bytes left.
    old.write("old contents that are longer than nothing");
    old.close();
    const FileOutcome written = SaveTotalizersCsv(path, Table, Comma);
    ASSERT_TRUE(written.Ok()) << qPrintable(written.Message);
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), expected);
    // A folder that is not there: an error, nothing written.
    const FileOutcome failed = SaveTotalizersCsv(dir.filePath(QStringLiteral("none/sums.csv")), Table, Comma);
    EXPECT_EQ(failed.Result, Results::FileNotWritten);
    EXPECT_FALSE(failed.Message.isEmpty());
}

// The port fails at the third hose: the run stops there with the system's
// reason; the hoses read before keep their readings, the rest stay pending.
TEST_F(TotalizersTest, APortFailureStopsTheRunWithTheSystemsReason)
{
    SetSide(Config, 1, {11, 12, 13, 14});
    PortGoneAt gone;
    gone.FailAt = 3;
    // The failing port is swapped in for this run only, and the fixture's Port is restored
    // straight after.
    Engine.SetPort(gone);
    const JobOutcome run = ReadTotalizers(Context, Config, Table);
    Engine.SetPort(Port);
    // The count stops at the third hose, so hose 14's exchange never starts.
    EXPECT_EQ(gone.Purges, 3) << "nothing is sent after the failure";
    EXPECT_EQ(run.PortFailure, PortGoneAt::Reason());
    EXPECT_EQ(run.Result, Results::PortFailed);
    // Done counts the hose whose exchange failed; its cell keeps PortFailed, while the hose after
    // it stays pending.
    EXPECT_EQ(run.Done, 3);
    EXPECT_EQ(Table.At(1, 2).Result, Results::Ok);
    EXPECT_EQ(Table.At(1, 3).Result, Results::PortFailed);
    EXPECT_TRUE(Table.At(1, 4).Pending);
}
