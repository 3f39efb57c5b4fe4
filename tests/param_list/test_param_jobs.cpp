// The parameter list's device jobs against the virtual controller: what read
// all, write all and a single commit send, byte for byte where it matters,
// what the rows show afterwards and how the runs end.
#include "base/lang_table.h"
#include "base/message_format.h"
#include "base/own_messages.h"
#include "link/commands.h"
#include "param_list/param_jobs.h"
#include "param_list/param_list.h"
#include "params/param_catalogue.h"
#include "support/demo_link.h"
#include "support/port_gone_at.h"
#include "support/recording_clock.h"
#include "support/recording_progress.h"

#include <gtest/gtest.h>

namespace {
QByteArray Frame(int address, char command, const QByteArray& f1, const QByteArray& f2)
{
    return BuildFrame(std::uint8_t(address), command, f1, f2, "00", "00");
}

struct Status
{
    QString Text;
    StatusKind Kind;
};

class ParamJobsTest : public DemoLinkTest
{
protected:
    ParamJobsTest()
    {
        ResetParDefs();
        ForceInternalMode(false);
        FillDefaultLangTable();
        List.Fill();
        Commands.EnterWritePassword(QStringLiteral("1234"));
    }
    ~ParamJobsTest() override { ResetParDefs(); }

    ParamJob Job()
    {
        ParamJob job {{.Commands = Commands,
                       .Progress = Progress,
                       .Cancel = Progress.Cancel,
                       .Clock = &Clock,
                       .FollowRate =
                           [this](int baud) {
                               Rates.push_back(baud);
                               return QString();
                           }},
                      List};
        job.SideNumber = 3;
        job.HoseAddr = 17;
        job.ShowStatus = [this](const QString& text, StatusKind kind) { Statuses.push_back({text, kind}); };
        job.ShowFailedRows = [this](const QString& text) { FailedRows.push_back(text); };
        return job;
    }
    // The readiness waits: each starts with a read of code 530.
    int Waits()
    {
        int waits = 0;
        for (const QByteArray& frame : Sent())
            if (frame[3] == 'A' && frame.mid(5, 6).toInt() == 530)
                ++waits;
        return waits;
    }
    int Row(int code) const { return List.FindRowByCode(code); }
    std::vector<QByteArray> Sent() { return Port.Controller().Requests(); }
    // The write requests (command "B") sent, each preceded by its password.
    std::vector<QByteArray> Writes()
    {
        std::vector<QByteArray> writes;
        for (const QByteArray& frame : Sent())
            if (frame[3] == 'B')
                writes.push_back(frame);
        return writes;
    }
    void SetCells(std::initializer_list<std::pair<int, const char*>> cells)
    {
        for (const auto& [code, text] : cells)
            List.SetValue(Row(code), QString::fromUtf8(text));
    }

    DeviceCommands Commands {Engine};
    RecordingProgress Progress;
    ParamListModel List;
    std::vector<Status> Statuses;
    std::vector<int> Rates;
    std::vector<QString> FailedRows;
    RecordingClock Clock;
};
} // namespace

TEST_F(ParamJobsTest, ReadAllReadsEveryRowButThePasswordAtItsAddress)
{
    Sim().SetParamValue(3, 22, "000255");
    Sim().SetParamValue(17, 579, "000012");
    Sim().SetParamValue(17, 4, "065123");
    ParamJob job = Job();
    const JobOutcome end = ReadAllParams(job);
    EXPECT_EQ(end.Result, Results::Ok);
    EXPECT_EQ(end.Failed.size(), 0);
    EXPECT_EQ(end.Message, LangString(31));
    EXPECT_EQ(end.Kind, StatusKind::Info);
    EXPECT_EQ(Progress.Caption(), LangString(28));
    EXPECT_EQ(Progress.Maximum(), List.RowCount());

    // Side parameters at the side number, hose parameters and the codes
    // below 5 at the hose address, the rest at the controller's own.
    const struct
    {
        int Code;
        int Address;
        QString Value;
    } rows[] = {
        {22, 3, "2,55"}, {32, 3, "0,00"}, {579, 17, "12"}, {3, 17, "2"}, {4, 17, "A123"},
        {12, 0, "0"},    {7, 0, "9600"},  {33, 0, "2 / 2"}, {24, 0, "1"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(List.Row(Row(r.Code)).Value, r.Value) << r.Code;
        const QByteArray code = QByteArray::number(r.Code);
        const auto sent = Sent();
        EXPECT_NE(std::find(sent.begin(), sent.end(), Frame(r.Address, 'A', code, "0")), sent.end()) << r.Code;
    }
    // The password is never read: the controller would take it as a check.
    EXPECT_EQ(Sent().size(), size_t(List.RowCount() - 1));
    for (const QByteArray& frame : Sent())
        EXPECT_NE(frame.mid(5, 6), QByteArray("000500"));
    EXPECT_TRUE(List.Row(Row(500)).Value.isEmpty());
}

TEST_F(ParamJobsTest, ReadAllMarksWhatTheControllerLacksOrDoesNotAnswer)
{
    Sim().ForgetParam(13);
    SetFaults([](SimFaults& f) {
        f.Silent = true;
        f.OnlyCode = 581; // the last row
    });
    const int edited = Row(12);
    List.SetValue(edited, QStringLiteral("30"));
    List.SetChanged(edited, true);
    ParamJob job = Job();
    const JobOutcome end = ReadAllParams(job);

    EXPECT_EQ(List.Row(Row(13)).Value, LangString(19));
    EXPECT_EQ(List.Row(Row(581)).Value, LangString(223));
    EXPECT_EQ(List.Look(Row(581)), RowLook::Grey);
    // Only the silent row counts as failed; the missing one is no failure.
    EXPECT_EQ(end.Failed.size(), 1);
    // The run ends with the last row's own error, in yellow.
    EXPECT_EQ(end.Result, Results::NoReply);
    EXPECT_EQ(end.Message, ErrorText(Results::NoReply));
    EXPECT_EQ(end.Kind, StatusKind::Warning);
    // Each failed row says so, plainly.
    const QString missing = FormatMessage(LangString(30), QStringLiteral("13")) + QStringLiteral(": ") + ErrorText(Results::NoSuchParameter);
    EXPECT_TRUE(std::any_of(Statuses.begin(), Statuses.end(),
                            [&](const Status& s) { return s.Text == missing && s.Kind == StatusKind::Info; }));
    // The edited row now shows what the controller holds, unmarked.
    EXPECT_EQ(List.Row(edited).Value, QStringLiteral("0"));
    EXPECT_FALSE(List.Row(edited).Changed);
}

TEST_F(ParamJobsTest, ReadAllStopsOnCancelAndOnAClosedPort)
{
    Progress.CancelAt = 3;
    ParamJob job = Job();
    JobOutcome end = ReadAllParams(job);
    EXPECT_EQ(end.Result, Results::Cancelled);
    EXPECT_EQ(end.Message, LangString(218));
    EXPECT_EQ(end.Kind, StatusKind::Warning);
    EXPECT_EQ(Sent().size(), 2u);
    EXPECT_TRUE(List.Row(2).Value.isEmpty());

    Progress.Clear();
    Port.Close();
    Port.Controller().ClearRequests();
    end = ReadAllParams(job);
    EXPECT_EQ(end.Result, Results::PortClosed);
    EXPECT_EQ(end.Failed.size(), 1);
    EXPECT_EQ(end.Message, ErrorText(Results::PortClosed));
    EXPECT_EQ(Progress.Position(), 1); // the first row ended the run
    EXPECT_TRUE(Statuses.empty());
}

TEST_F(ParamJobsTest, ReadOneRow)
{
    ParamJob job = Job();
    // The password is write-only: nothing is sent.
    EXPECT_EQ(ReadParamRow(job, Row(500)), Results::Ok);
    EXPECT_TRUE(Sent().empty());

    Sim().SetParamValue(3, 22, "000150");
    EXPECT_EQ(ReadParamRow(job, Row(22)), Results::Ok);
    EXPECT_EQ(List.Row(Row(22)).Value, QStringLiteral("1,50"));
    EXPECT_EQ(Sent().back(), Frame(3, 'A', "22", "0"));

    SetFaults([](SimFaults& f) { f.Silent = true; });
    EXPECT_EQ(ReadParamRow(job, Row(22)), Results::NoReply);
    EXPECT_EQ(List.Row(Row(22)).Value, LangString(223));
    ASSERT_FALSE(Statuses.empty());
    EXPECT_EQ(Statuses.back().Text, LangString(21) + QLatin1Char(' ') + ErrorText(Results::NoAnswer));
    EXPECT_EQ(Statuses.back().Kind, StatusKind::Error);
}

TEST_F(ParamJobsTest, WriteAllSendsEachWritableRowInListOrderBehindItsPassword)
{
    Sim().SetParamValue(0, 500, "001234");
    SetCells({
        {22, "2,5"},        // fixed point: 2,50 l, never 0,25 l
        {579, "5"},         // read-only: not sent
        {4, "d123"},        // read-only
        {7, "автомат."},
        {12, "< нет ответа >"}, // a marker: not sent
        {13, ""},           // empty: not sent
        {24, "1"},
        {33, "6 / 0"},
        {30, "0,5"},
    });
    List.SetChanged(Row(7), true);
    ParamJob job = Job();
    const JobOutcome end = WriteAllParams(job);
    EXPECT_EQ(end.Done, 5);
    EXPECT_EQ(end.Failed.size(), 0);
    EXPECT_EQ(end.Message, LangString(40));
    EXPECT_EQ(Waits(), 1);
    EXPECT_TRUE(FailedRows.empty());

    const std::vector<QByteArray> expected = {
        Frame(3, 'A', "500", "1234"), Frame(3, 'B', "22", "250"), Frame(0, 'A', "500", "1234"),
        Frame(0, 'B', "7", "9"),      Frame(0, 'A', "500", "1234"), Frame(0, 'B', "24", "8"),
        Frame(0, 'A', "500", "1234"), Frame(0, 'B', "30", "50"),  Frame(0, 'A', "500", "1234"),
        Frame(0, 'B', "33", "60"),
        // The readiness wait after the writes.
        Frame(0, 'A', "530", "0"),
    };
    EXPECT_EQ(Sent(), expected);
    // Every written row shows what was sent and lost its mark.
    EXPECT_EQ(List.Row(Row(22)).Value, QStringLiteral("2,50"));
    EXPECT_EQ(List.Row(Row(30)).Value, QStringLiteral("0,50"));
    EXPECT_FALSE(List.Row(Row(7)).Changed);
    EXPECT_EQ(Sim().ParamValue(3, 22), QByteArray("000250"));
}

TEST_F(ParamJobsTest, WriteAllChecksEveryCellAndGoesOnPastRefusedRows)
{
    SetCells({
        {22, "2,545"}, // more decimals than the format has
        {12, "abc"},   // not a number: never "000abc"
        {43, "1234567"}, // too long for the field
        {7, "auto"},   // an option text of another language
        {36, "30"},
    });
    ParamJob job = Job();
    const JobOutcome end = WriteAllParams(job);
    EXPECT_EQ(end.Failed.size(), 4);
    EXPECT_EQ(end.Done, 1);
    // Only the valid row went out.
    EXPECT_EQ(Writes(), (std::vector<QByteArray> {Frame(0, 'B', "36", "30")}));
    ASSERT_EQ(FailedRows.size(), 1u);
    const QString expected = LangString(37) + QStringLiteral("\r\r")
                             + QStringLiteral("22 (Минимальная доза отпуска): ")
                             + FormatMessage(OwnMessage(400), QStringLiteral("2,545")) + QLatin1Char('\r')
                             + QStringLiteral("07 (Скорость обмена в режиме преобразования интерфейсов): ")
                             + FormatMessage(OwnMessage(401), QStringLiteral("auto")) + QLatin1Char('\r')
                             + QStringLiteral("12 (Тайм-аут потери связи): ") + LangString(23) + QLatin1Char('\r')
                             + QStringLiteral("43 (Скорость обмена данными с колонкой, бод): ") + LangString(24)
                             + QStringLiteral(". Допустимо: от 0 до 999999") + QLatin1Char('\r');
    EXPECT_EQ(FailedRows[0], expected);
    for (int code : {22, 12, 43, 7})
        EXPECT_EQ(List.Look(Row(code)), RowLook::Failed) << code;
    // Never "written" when a row was not.
    EXPECT_EQ(end.Message, OwnMessage(403));
    EXPECT_EQ(end.Kind, StatusKind::Error);
    EXPECT_EQ(Waits(), 1); // what was written is still waited for
}

TEST_F(ParamJobsTest, WriteAllSendsNothingInPlaceOfATemplatesRefusedValue)
{
    // Read all, then a template whose values for 12 and 07 the rows refuse
    // (a word, an option text of another language): the rows keep what was
    // read, which must not go back to the controller as if it were the
    // template's value.
    ParamJob job = Job();
    ASSERT_EQ(ReadAllParams(job).Failed.size(), 0);
    const QString read12 = List.Row(Row(12)).Value;
    ASSERT_FALSE(read12.isEmpty());
    EXPECT_FALSE(List.LoadValue(Row(12), QStringLiteral("abc")).Accepted());
    EXPECT_FALSE(List.LoadValue(Row(7), QStringLiteral("auto")).Accepted());
    EXPECT_TRUE(List.LoadValue(Row(36), QStringLiteral("30")).Accepted());
    EXPECT_EQ(List.Row(Row(12)).Value, read12);
    Port.Controller().ClearRequests();

    JobOutcome end = WriteAllParams(job);
    QList<QByteArray> codes;
    for (const QByteArray& frame : Writes())
        codes.append(frame.mid(5, 6)); // field 1, the code
    EXPECT_FALSE(codes.contains("000012"));
    EXPECT_FALSE(codes.contains("000007"));
    EXPECT_TRUE(codes.contains("000036"));
    EXPECT_EQ(end.Failed.size(), 2);
    EXPECT_EQ(end.Message, OwnMessage(403));
    EXPECT_EQ(end.Kind, StatusKind::Error);
    ASSERT_EQ(FailedRows.size(), 1u);
    EXPECT_TRUE(FailedRows[0].contains(
        QStringLiteral("12 (Тайм-аут потери связи): ")
        + FormatMessage(OwnMessage(623), QStringLiteral("abc"), LangString(23)) + QLatin1Char('\r')))
        << FailedRows[0].toStdString();
    EXPECT_TRUE(FailedRows[0].contains(FormatMessage(OwnMessage(623), QStringLiteral("auto"),
                                                     FormatMessage(OwnMessage(401), QStringLiteral("auto")))))
        << FailedRows[0].toStdString();
    EXPECT_EQ(List.Look(Row(12)), RowLook::Failed);

    // Still refused on the next run; a value the row takes ends it.
    Port.Controller().ClearRequests();
    EXPECT_EQ(WriteAllParams(job).Failed.size(), 2);
    ReadParamRow(job, Row(12));
    List.TakeEdit(Row(7), List.CheckValue(Row(7), List.Row(Row(7)).Value), false);
    Port.Controller().ClearRequests();
    end = WriteAllParams(job);
    EXPECT_EQ(end.Failed.size(), 0);
    EXPECT_EQ(end.Message, LangString(40));
    codes.clear();
    for (const QByteArray& frame : Writes())
        codes.append(frame.mid(5, 6)); // field 1, the code
    EXPECT_TRUE(codes.contains("000012"));
}

TEST_F(ParamJobsTest, WriteAllEndsOnAPasswordOrLinkFailure)
{
    const struct
    {
        const char* Name;
        std::function<void()> Setup;
        ExchangeResult Last;
    } rows[] = {
        {"wrong password", [this] { Commands.EnterWritePassword(QStringLiteral("9999")); }, Results::WrongPassword},
        {"no answer", [this] { SetFaults([](SimFaults& f) { f.Silent = true; }); }, Results::NoReply},
        {"port closed", [this] { Port.Close(); }, Results::PortClosed},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        Port.Open();
        SetFaults([](SimFaults& f) { f = {}; });
        Commands.EnterWritePassword(QStringLiteral("1234"));
        Port.Controller().ClearRequests();
        FailedRows.clear();
        List.ClearValues();
        SetCells({{12, "30"}, {36, "30"}, {37, "30"}});
        row.Setup();
        ParamJob job = Job();
        const JobOutcome end = WriteAllParams(job);
        EXPECT_EQ(end.Result, row.Last);
        EXPECT_EQ(end.Message, ErrorText(row.Last));
        EXPECT_EQ(end.Kind, StatusKind::Warning);
        // One attempt, not one per row.
        EXPECT_LE(Writes().size(), 1u);
        EXPECT_EQ(List.Look(Row(12)), RowLook::Failed);
        EXPECT_EQ(List.Look(Row(36)), RowLook::Normal);
        EXPECT_TRUE(FailedRows.empty());
    }
}

TEST_F(ParamJobsTest, WriteAllTakesAWrittenPasswordAtOnce)
{
    Sim().SetParamValue(0, 500, "001234");
    SetCells({{500, "4321"}, {581, "7"}});
    ParamJob job = Job();
    WriteAllParams(job);
    EXPECT_EQ(Commands.WritePassword(), QStringLiteral("4321"));
    // The row after the password goes out with the new one (this virtual
    // controller keeps its own password, so it refuses it).
    EXPECT_EQ(Sent(), (std::vector<QByteArray> {Frame(0, 'A', "500", "1234"), Frame(0, 'B', "500", "4321"),
                                               Frame(0, 'A', "500", "4321"), Frame(0, 'B', "581", "7"),
                                               Frame(0, 'A', "530", "0")}));
}

TEST_F(ParamJobsTest, CommitLazyMarksAndSendsNothing)
{
    ParamJob job = Job();
    const int row = Row(22);
    EXPECT_EQ(CommitParamEdit(job, row, List.CheckValue(row, QStringLiteral("2,5")), true), Results::Ok);
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(List.Row(row).Changed);
    EXPECT_EQ(List.Row(row).Value, QStringLiteral("2,50"));
}

TEST_F(ParamJobsTest, CommitDirectWritesShowsAtOnceThenWaits)
{
    const int row = Row(22);
    ParamJob job = Job();
    // A controller busy applying new settings; the wait is cancelled as it
    // starts, so it ends unconfirmed.
    Sim().WithState([](SimState& s) { s.Sides.Switches.ApplyBusyMs = 600000; });
    ASSERT_EQ(Commands.WriteSideAddress(1, 1), Results::Ok);
    Sim().ClearRequests();
    // The cell is set as soon as the write succeeded, before the wait.
    QString shownInWait;
    Progress.OnRange = [&](const QString& caption) {
        if (caption == LangString(17)) {
            shownInWait = List.Row(row).Value;
            Progress.Cancel.Request();
        }
    };
    List.SetChanged(row, true);
    EXPECT_EQ(CommitParamEdit(job, row, List.CheckValue(row, QStringLiteral("1")), false), Results::Ok);
    EXPECT_EQ(shownInWait, QStringLiteral("1,00"));
    EXPECT_EQ(Writes(), (std::vector<QByteArray> {Frame(3, 'B', "22", "100")}));
    EXPECT_FALSE(List.Row(row).Changed);
    ASSERT_FALSE(Statuses.empty());
    EXPECT_EQ(Statuses.back().Text, QStringLiteral("Устройство не подтвердило готовность после записи."));
    EXPECT_EQ(Statuses.back().Kind, StatusKind::Warning);

    // Ready at once: written.
    Progress.Cancel.Reset();
    Sim().WithState([](SimState& s) { s.Sides.Switches.ApplyBusyMs = 0; });
    ASSERT_EQ(Commands.WriteSideAddress(1, 1), Results::Ok);
    EXPECT_EQ(CommitParamEdit(job, row, List.CheckValue(row, QStringLiteral("2")), false), Results::Ok);
    EXPECT_EQ(Statuses.back().Text, LangString(27));
    EXPECT_EQ(Statuses.back().Kind, StatusKind::Info);
}

TEST_F(ParamJobsTest, AFailedCommitLeavesTheCellAndItsMark)
{
    const int row = Row(12);
    List.SetValue(row, QStringLiteral("5"));
    List.SetChanged(row, true);
    Commands.EnterWritePassword(QStringLiteral("9999"));
    ParamJob job = Job();
    EXPECT_EQ(CommitParamEdit(job, row, List.CheckValue(row, QStringLiteral("30")), false), Results::WrongPassword);
    EXPECT_EQ(List.Row(row).Value, QStringLiteral("5"));
    EXPECT_TRUE(List.Row(row).Changed);
    EXPECT_EQ(Statuses.back().Text, LangString(26) + QLatin1Char(' ') + ErrorText(Results::WrongPassword));
    EXPECT_EQ(Statuses.back().Kind, StatusKind::Error);
    EXPECT_EQ(Waits(), 0);
}

TEST_F(ParamJobsTest, APasswordTheControllerKeepsIn16BitsIsTakenBack)
{
    // This controller's password is 20000 and it compares only 16 bits: the
    // probe with 20000 as the password is taken, so it holds the old one.
    Sim().SetPassword("20000");
    Sim().SetParamValue(0, 500, "020000");
    Commands.EnterWritePassword(QStringLiteral("20000"));
    const int row = Row(500);
    ParamJob job = Job();
    EXPECT_EQ(CommitParamEdit(job, row, List.CheckValue(row, QStringLiteral("20000")), false), Results::ValueRejected);
    EXPECT_EQ(Sent(), (std::vector<QByteArray> {Frame(0, 'A', "500", "20000"), Frame(0, 'B', "500", "20000"),
                                               Frame(0, 'A', "500", "20000"), Frame(0, 'B', "500", "20000")}));
    EXPECT_EQ(Commands.WritePassword(), QStringLiteral("20000"));
    EXPECT_EQ(Statuses.back().Text, ErrorText(Results::ValueRejected));
    EXPECT_EQ(Statuses.back().Kind, StatusKind::Error);
    EXPECT_TRUE(List.Row(row).Value.isEmpty());

    // One that keeps the whole number refuses the probe: the new one stays.
    Sim().SetPassword("1234");
    Sim().SetParamValue(0, 500, "001234");
    Commands.EnterWritePassword(QStringLiteral("1234"));
    EXPECT_EQ(CommitParamEdit(job, row, List.CheckValue(row, QStringLiteral("70000")), false), Results::Ok);
    EXPECT_EQ(Commands.WritePassword(), QStringLiteral("70000"));
    EXPECT_EQ(Sent().at(6), Frame(0, 'A', "500", "4464")); // 70000 modulo 65536
}

TEST_F(ParamJobsTest, TheToolFollowsCode42OnlyWhenTheControllerMayHaveSwitched)
{
    EXPECT_EQ(Code42Rate(0), 1200);
    EXPECT_EQ(Code42Rate(3), 9600);
    EXPECT_EQ(Code42Rate(8), 115200);
    EXPECT_EQ(Code42Rate(9), 0);
    EXPECT_EQ(Code42Rate(-1), 0);

    const struct
    {
        const char* Name;
        std::function<void()> Setup;
        ExchangeResult Result;
        bool Follows;
    } rows[] = {
        {"written", [] {}, Results::Ok, true},
        {"no answer", [this] { SetFaults([](SimFaults& f) { f.SilentCommand = 'B'; f.SilentAddress = 0; }); }, Results::NoReply, true},
        {"garbled reply", [this] { SetFaults([](SimFaults& f) { f.WrongCheck = true; f.OnlyCode = 42; }); }, Results::BadCheck, true},
        {"refused password", [this] { Commands.EnterWritePassword(QStringLiteral("9999")); }, Results::WrongPassword, false},
        {"port closed", [this] { Port.Close(); }, Results::PortClosed, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        Port.Open();
        SetFaults([](SimFaults& f) { f = {}; });
        Commands.EnterWritePassword(QStringLiteral("1234"));
        Rates.clear();
        row.Setup();
        const int r = Row(42);
        ParamJob job = Job();
        EXPECT_EQ(CommitParamEdit(job, r, List.CheckValue(r, QStringLiteral("57600")), false), row.Result);
        EXPECT_EQ(Rates, row.Follows ? std::vector<int> {57600} : std::vector<int> {});
    }
}

// A single edit of code 42 the port cannot follow (a raw device server's
// line, a refused rate): the row shows what the controller took, the reason
// is the last word, and no readiness wait at a rate nobody hears follows.
TEST_F(ParamJobsTest, ANewRateThePortCannotFollowIsToldAfterASingleEdit)
{
    const QString refused = QStringLiteral("set the rate at the device server");
    ParamJob job = Job();
    job.FollowRate = [&](int baud) {
        Rates.push_back(baud);
        return refused;
    };
    const int r = Row(42);
    EXPECT_EQ(CommitParamEdit(job, r, List.CheckValue(r, QStringLiteral("19200")), false), Results::Ok);
    EXPECT_EQ(Rates, std::vector<int> {19200});
    EXPECT_EQ(Sim().ParamValue(0, 42), QByteArray("000005"));
    EXPECT_EQ(List.Row(r).Value, QStringLiteral("19200"));
    EXPECT_EQ(Waits(), 0);
    ASSERT_FALSE(Statuses.empty());
    EXPECT_EQ(Statuses.back().Text, refused);
    EXPECT_EQ(Statuses.back().Kind, StatusKind::Error);
}

// The port fails halfway through read all and write all: the run stops at
// that exchange with the system's reason, and what was done before it stays.
TEST_F(ParamJobsTest, APortFailureEndsReadAllAndWriteAllWithTheSystemsReason)
{
    const QString reason = PortGoneAt::Reason();
    {
        PortGoneAt gone;
        gone.FailAt = 4; // three rows read, the fourth meets the failure
        Engine.SetPort(gone);
        ParamJob job = Job();
        const JobOutcome end = ReadAllParams(job);
        Engine.SetPort(Port);
        EXPECT_EQ(gone.Purges, 4) << "nothing is sent after the failure";
        EXPECT_EQ(end.Result, Results::PortFailed);
        EXPECT_EQ(end.PortFailure, reason);
        EXPECT_EQ(end.Message, reason);
        EXPECT_EQ(end.Kind, StatusKind::Error);
        int read = 0;
        for (int row = 0; row < List.RowCount(); ++row)
            read += List.Entry(row) && !List.Row(row).Value.isEmpty() ? 1 : 0;
        EXPECT_EQ(read, 3);
    }
    {
        SetCells({{22, "5"}, {36, "17"}});
        PortGoneAt gone;
        gone.FailAt = 3; // the first row's password and write, then the second's password
        Engine.SetPort(gone);
        ParamJob job = Job();
        const JobOutcome end = WriteAllParams(job);
        Engine.SetPort(Port);
        EXPECT_EQ(gone.Purges, 3) << "nothing is sent after the failure";
        EXPECT_EQ(end.Done, 1);
        EXPECT_EQ(end.PortFailure, reason);
        EXPECT_EQ(end.Message, reason);
        EXPECT_EQ(end.Kind, StatusKind::Error);
        EXPECT_EQ(Waits(), 0) << "no readiness wait after a port failure";
    }
}
