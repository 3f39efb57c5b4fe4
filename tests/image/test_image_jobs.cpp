// Creating and restoring device images against the virtual controller.
#include "base/lang_table.h"
#include "base/message_format.h"
#include "base/own_messages.h"
#include "image/image_jobs.h"
#include "link/commands.h"
#include "link/serial_port.h"
#include "params/param_catalogue.h"
#include "params/param_values.h"
#include "sim/pty_server.h"
#include "sim/sim_fields.h"
#include "support/demo_link.h"
#include "support/recording_clock.h"
#include "support/recording_progress.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

namespace {
// One more controller on a line of its own: the one an image is restored to.
struct SecondController
{
    // Opens its demo port with its own timeouts and enters the write password before any job, so a
    // restore to this controller can write without the password entry being opened.
    SecondController()
    {
        PortSettings settings;
        settings.Timeouts = {20, 2, 60, 2, 50};
        Port.SetSettings(settings);
        Port.Open();
        Commands.EnterWritePassword(QStringLiteral("1234"));
    }
    // Declaration order matters: Engine takes a reference to Port and Commands one to Engine, and
    // members are built in this order, so moving a field above the one it uses would hand it an
    // unbuilt object.
    DemoPort Port;
    ExchangeEngine Engine {Port};
    DeviceCommands Commands {Engine};
};

// One parameter write as read back from a request frame the controller received.
struct Write
{
    int Address;
    int Code;
    // The six characters after the code, kept as the raw bytes that went out, such as "000042".
    QByteArray Value;
};

// Each test drives the base's demo controller (Sim(), Port, Engine) through its own Commands, with
// recorded progress and clock, and writes image files into a temporary directory.
class ImageJobsTest : public DemoLinkTest
{
protected:
    // The language table and parameter catalogue are global; resetting and refilling them first
    // makes every test start from the defaults, so captions and ReadOnly flags do not depend on
    // test order.
    ImageJobsTest()
    {
        ResetLangTable();
        ResetParDefs();
        ForceInternalMode(false);
        FillDefaultLangTable();
        // A password is entered up front; RestoreStopRules shows that a restore with none stops
        // with NoPassword.
        Commands.EnterWritePassword(QStringLiteral("1234"));
    }
    // Resets the catalogue again so a test that changed it leaves nothing behind for the next.
    ~ImageJobsTest() override { ResetParDefs(); }

    // Paths in the temporary directory, which goes away with the fixture, so files from one test
    // never reach another.
    QString File(const char* name) const { return Dir.filePath(QLatin1String(name)); }

    // Runs the create job on the given commands with the fixture's progress, its cancel token and
    // Known; the recording clock takes the job's sleeps so tests can look at them and hook them.
    CreateImageResult Create(DeviceCommands& commands, const QString& file)
    {
        ImageJob job {{.Commands = commands, .Progress = Progress, .Cancel = Progress.Cancel}, Known};
        job.Clock = &Clock;
        return CreateImage(job, file);
    }

    // Same wiring as Create, so a restore shares Progress, Cancel and Clock with the tests' hooks.
    RestoreImageResult Restore(DeviceCommands& commands, const DeviceImage& image)
    {
        ImageJob job {{.Commands = commands, .Progress = Progress, .Cancel = Progress.Cancel}, Known};
        job.Clock = &Clock;
        return RestoreImage(job, image);
    }

    // The parameter writes of a controller after the configuration's, as
    // (address, code, value).
    static std::vector<Write> ParamWrites(VirtualController& sim)
    {
        // Every request since the last ClearRequests is looked at in the order sent.
        std::vector<Write> writes;
        for (const QByteArray& frame : sim.Requests()) {
            // The code is the six digits after the command, e.g. "000012" gives 12.
            const int code = frame.mid(5, 6).toInt();
            // Only 'B' frames are writes; codes 28, 29, 101..148 and 201..212 are the
            // configuration's writes, counted apart elsewhere, so what is left is the image's
            // values. A write of code 28 is dropped, one of code 12 is kept.
            if (frame[3] == 'B' && code != 28 && code != 29 && !(code > 100 && code <= 148) && !(code > 200 && code <= 212))
                writes.push_back({CharsToAddr(frame[1], frame[2]), code, frame.mid(11, 6)});
        }
        return writes;
    }

    // A controller that differs from the factory state: three sides, the
    // third with two hoses, a few values changed.
    void MakeControllerOwn(VirtualController& sim)
    {
        // Index 2 is the third side; hoses 8 and 9 are the two added to it, which the round trip
        // counts on top of the eight that ProgressOfTheCreateJob finds in the default state.
        sim.WithState([](SimState& state) {
            state.Sides.Sides[2] = SimSides::Side {9, 2, 2};
            state.Sides.Hoses[8] = {20, true};
            state.Sides.Hoses[9] = {21, false};
        });
        // The first argument is the address: (5, 22) sets parameter 22 of side 5. Values are short
        // here and come back zero-padded to six, as "000042".
        sim.SetParamValue(0, 12, "42");
        sim.SetParamValue(5, 22, "77");
        sim.SetParamValue(12, 32, "495");
    }

    // Built after the base, so the base's Engine already exists when this takes a reference to it.
    DeviceCommands Commands {Engine};
    RecordingProgress Progress;
    RecordingClock Clock;
    // The sides the run last knew; empty unless a test sets it, as the whole-configuration test
    // does to show a restore does not skip on it.
    Sides Known {};
    QTemporaryDir Dir;
};

// The code of the last value a restore writes: the line rate when there is
// one to write, as it goes last.
int LastWritable(const DeviceImage& image)
{
    for (const TPar& par : image.Params.Items())
        if (par.Code() == 42 && par.Value() != QLatin1String("-//-"))
            return 42;
    // Otherwise the restore writes in image order, so the last writable record is found by
    // scanning from the end.
    for (qsizetype i = image.Params.Count() - 1; i >= 0; --i) {
        const TPar& par = image.Params.Item(i);
        const int index = FindParam(int(par.Code()));
        // A code the catalogue does not hold counts as writable (the "unknown parameter" row
        // expects 77 to go out); read-only codes, the password code 500 and "-//-" values are
        // skipped. With nothing left the result is -1.
        if ((index < 0 || !ParDefs()[index].ReadOnly) && par.Code() != 500 && par.Value() != QLatin1String("-//-"))
            return int(par.Code());
    }
    return -1;
}

// Gives the image this value of the level, address and code: the record of
// them takes it where the image has one (a second would refuse the image),
// else it is added at the end.
void Put(DeviceImage& image, quint8 level, quint32 address, const QString& value, quint32 code)
{
    TParList list;
    bool put = false;
    for (const TPar& par : image.Params.Items()) {
        // The !put term replaces only the first matching record, so a list that somehow held two
        // keeps the second unchanged.
        const bool same = !put && par.Level() == level && par.Address() == address && par.Code() == code;
        // Every record is copied in order, so the replaced value keeps its place and the restore
        // order stays the image's.
        list.Add(par.Level(), par.Address(), same ? value : par.Value(), par.Code());
        put = put || same;
    }
    // No record of that level, address and code yet: it goes last, after everything the image
    // held.
    if (!put)
        list.Add(level, address, value, code);
    image.Params = list;
}

// The codes of the catalogue by level, as the create job reads them.
int CodesOfLevel(quint8 level)
{
    int count = 0;
    for (const TParam& param : ParDefs())
        count += param.Level == level && param.Code != 500 ? 1 : 0;
    return count;
}
} // namespace

TEST_F(ImageJobsTest, RoundTripIntoAFreshControllerGivesTheSameBytes)
{
    MakeControllerOwn(Sim());
    const CreateImageResult first = Create(Commands, File("a.conf"));
    ASSERT_TRUE(first.Written) << qPrintable(first.Message);
    EXPECT_TRUE(first.Unanswered.isEmpty());
    EXPECT_EQ(first.SuccessMessage(), LangString(192));

    // Every device code but the password, all twelve side numbers, every hose.
    const TParList& list = first.Image.Params;
    // Level 0 once, level 1 for each of twelve sides, level 2 for each of ten hoses (eight
    // default, two from MakeControllerOwn). E.g. with 30, 20 and 15 codes: 30 + 240 + 150 = 420
    // records.
    EXPECT_EQ(list.Count(), CodesOfLevel(0) + 12 * CodesOfLevel(1) + 10 * CodesOfLevel(2));
    for (const QByteArray& frame : Sim().Requests())
        EXPECT_NE(frame.mid(5, 6), QByteArray("000500")) << "the write password is never read";
    QByteArray bytes;
    ASSERT_TRUE(LoadWholeFile(File("a.conf"), bytes));
    // A fixed 360-byte part plus 16 bytes per record: 420 records give 7080 bytes.
    EXPECT_EQ(bytes.size(), 360 + 16 * list.Count());

    // A controller on its own line in its factory state, so what it holds after the restore comes
    // only from the image.
    SecondController fresh;
    const RestoreImageResult restored = Restore(fresh.Commands, first.Image);
    EXPECT_TRUE(restored.Succeeded()) << qPrintable(restored.Errors());
    EXPECT_EQ(fresh.Port.Controller().ParamValue(0, 12), QByteArray("000042"));
    EXPECT_EQ(fresh.Port.Controller().ParamValue(5, 22), QByteArray("000077"));
    // Read-only values are not written back.
    for (const Write& write : ParamWrites(fresh.Port.Controller())) {
        const int index = FindParam(write.Code);
        ASSERT_GE(index, 0);
        EXPECT_FALSE(ParDefs()[index].ReadOnly) << write.Code;
    }

    // The image made from the restored controller must match the first file byte for byte;
    // comparing hex gives a readable diff on failure.
    const CreateImageResult second = Create(fresh.Commands, File("b.conf"));
    ASSERT_TRUE(second.Written) << qPrintable(second.Message);
    QByteArray again;
    ASSERT_TRUE(LoadWholeFile(File("b.conf"), again));
    EXPECT_EQ(again.toHex(), bytes.toHex());
}

TEST_F(ImageJobsTest, ProgressOfTheCreateJob)
{
    ASSERT_TRUE(Create(Commands, File("a.conf")).Written);
    QStringList captions;
    // The captions of every range the job set, in order, so the last one can be checked.
    for (const auto& [maximum, text] : Progress.Ranges)
        captions << text;
    // The first range has twelve steps, one per side, under its own caption.
    EXPECT_EQ(Progress.Ranges[0], qMakePair(12, LangString(187)));
    // The device range has one step more than the level 0 codes it reads.
    EXPECT_TRUE(Progress.Ranges.contains(qMakePair(CodesOfLevel(0) + 1, LangString(188))));
    EXPECT_TRUE(Progress.Ranges.contains(qMakePair(12 * CodesOfLevel(1), LangString(189))));
    // Eight hoses in the default state, each read for every level 2 code.
    EXPECT_TRUE(Progress.Ranges.contains(qMakePair(8 * CodesOfLevel(2), LangString(190))));
    EXPECT_EQ(captions.last(), LangString(220));
    // The job ends with the bar at 100.
    EXPECT_EQ(Progress.Positions.last(), 100);
}

TEST_F(ImageJobsTest, AControllerWithoutHoses)
{
    // Every side gets 255 and no hoses, so the hose phase has nothing to read.
    Sim().WithState([](SimState& state) {
        for (SimSides::Side& side : state.Sides.Sides)
            side = {255, 0, 0};
    });
    const CreateImageResult result = Create(Commands, File("a.conf"));
    ASSERT_TRUE(result.Written) << qPrintable(result.Message);
    // The hose range is still set, with a maximum of zero, rather than skipped.
    EXPECT_TRUE(Progress.Ranges.contains(qMakePair(0, LangString(190))));
    for (const TPar& par : result.Image.Params.Items())
        EXPECT_NE(par.Level(), 2);
    QByteArray bytes;
    ASSERT_TRUE(LoadWholeFile(File("a.conf"), bytes));
    // The size rule holds with no hose records: 360 + 16 for each record the image has.
    EXPECT_EQ(bytes.size(), 360 + 16 * result.Image.Params.Count());
}

TEST_F(ImageJobsTest, AnUnknownParameterIsStoredAsNotSupportedAndNotRestored)
{
    // The controller no longer knows parameter 13 but still answers about it, so it is not counted
    // as silent.
    Sim().ForgetParam(13);
    const CreateImageResult result = Create(Commands, File("a.conf"));
    ASSERT_TRUE(result.Written) << qPrintable(result.Message);
    EXPECT_TRUE(result.Unanswered.isEmpty()) << "an unknown parameter did answer";
    bool found = false;
    for (const TPar& par : result.Image.Params.Items())
        if (par.Code() == 13)
            found = par.Value() == QLatin1String("-//-") && par.Level() == 0 && par.Address() == 0;
    EXPECT_TRUE(found);

    // Only what the restore sends is looked at below.
    Sim().ClearRequests();
    ASSERT_TRUE(Restore(Commands, result.Image).Succeeded());
    for (const Write& write : ParamWrites(Sim()))
        EXPECT_NE(write.Code, 13);
}

TEST_F(ImageJobsTest, ASilentSideIsStoredAsNotSupportedAndCounted)
{
    // Side 11 does not answer about parameter 22 (its count is read at its
    // address too, and answers).
    SetFaults([](SimFaults& f) {
        // The fault is limited to address 11 and code 22, so every other read of side 11, its
        // count included, still answers.
        f.SilentAddress = 11;
        f.OnlyCode = 22;
    });
    const CreateImageResult result = Create(Commands, File("a.conf"));
    ASSERT_TRUE(result.Written) << qPrintable(result.Message);
    ASSERT_EQ(result.Unanswered.size(), 1);
    EXPECT_EQ(result.Unanswered[0].Level, 1);
    EXPECT_EQ(result.Unanswered[0].Address, 11u);
    // Each unanswered value names its side and code.
    EXPECT_EQ(result.Unanswered[0].Text(), QStringLiteral("Сторона 11, параметр 22: нет ответа"));
    EXPECT_TRUE(result.SuccessMessage().startsWith(LangString(192)));
    // The success text gets one added sentence with the count of values saved as "-//-".
    EXPECT_EQ(result.SuccessMessage(),
              QStringLiteral("Операция выполнена успешно.\r\nНе ответили значений: 1 (сохранены как \"-//-\")."));
    for (const TPar& par : result.Image.Params.Items())
        if (par.Level() == 1 && par.Address() == 11) {
            // Of side 11 only code 22 is "-//-"; its other codes read as the default state's
            // "000000".
            EXPECT_EQ(par.Value(), par.Code() == 22 ? QStringLiteral("-//-") : QStringLiteral("000000")) << par.Code();
        }
}

TEST_F(ImageJobsTest, AControllerThatStopsAnsweringWritesNoFile)
{
    // A file already in place; a failed create must leave it as it was.
    QFile old(File("a.conf"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the old backup");
    old.close();
    // Gone after the device values, while the sides are read.
    Progress.OnRange = [this](const QString& caption) {
        if (caption == LangString(189))
            SetFaults([](SimFaults& f) { f.Silent = true; });
    };
    const CreateImageResult result = Create(Commands, File("a.conf"));
    EXPECT_FALSE(result.Written);
    EXPECT_EQ(result.Result, Results::NoReply);
    // The message contains the error text rather than equalling it, unlike the rows of the next
    // test.
    EXPECT_TRUE(result.Message.contains(ErrorText(Results::NoReply))) << qPrintable(result.Message);
    QByteArray bytes;
    ASSERT_TRUE(LoadWholeFile(File("a.conf"), bytes));
    EXPECT_EQ(bytes, QByteArray("the old backup"));
}

TEST_F(ImageJobsTest, CreateStopsAtAFailureThatIsNotSilence)
{
    const struct
    {
        const char* Name;
        SimFaults Faults;
        ExchangeResult Result;
    } rows[] = {
        {"configuration read", [] { SimFaults f; f.Silent = true; return f; }(), Results::NoReply},
        {"device value with a wrong check", [] { SimFaults f; f.WrongCheck = true; f.OnlyCode = 12; return f; }(), Results::BadCheck},
        {"device value silent", [] { SimFaults f; f.Silent = true; f.OnlyCode = 12; return f; }(), Results::NoReply},
        {"side value with a wrong check", [] { SimFaults f; f.WrongCheck = true; f.OnlyCode = 22; return f; }(), Results::BadCheck},
    };
    for (const auto& row : rows) {
        // SetFaults replaces the previous row's fault, so the rows do not add up.
        Sim().SetFaults(row.Faults);
        const CreateImageResult result = Create(Commands, File("x.conf"));
        EXPECT_FALSE(result.Written) << row.Name;
        EXPECT_EQ(result.Result, row.Result) << row.Name;
        // For these failures the message is the error text alone, and no file is made at all.
        EXPECT_EQ(result.Message, ErrorText(row.Result)) << row.Name;
        EXPECT_FALSE(QFile::exists(File("x.conf"))) << row.Name;
    }
    // Faults cleared so the run below fails only because Cancel was already requested when it
    // started.
    Sim().SetFaults({});
    Progress.Cancel.Request();
    const CreateImageResult cancelled = Create(Commands, File("x.conf"));
    // A cancel requested before the job starts is seen before any file is written.
    EXPECT_EQ(cancelled.Result, Results::Cancelled);
    EXPECT_FALSE(QFile::exists(File("x.conf")));
}

TEST_F(ImageJobsTest, ARefusedImageSendsNothing)
{
    // A good file first; each damaged one below is cut or changed from it.
    const CreateImageResult made = Create(Commands, File("a.conf"));
    ASSERT_TRUE(made.Written);
    QByteArray good;
    ASSERT_TRUE(LoadWholeFile(File("a.conf"), good));

    // Damaged files.
    const struct
    {
        const char* Name;
        QByteArray Bytes;
    } files[] = {
        {"31 bytes", good.left(31)},
        {"only the digest", good.right(32)},
        {"cut short", good.left(good.size() - 16)},
        {"wrong length word", QByteArray("\x41\x01\x00\x00", 4) + good.mid(4)},
    };
    // Every damaged file is written under the same name and read back through the file overload of
    // RestoreImage.
    for (const auto& row : files) {
        QFile file(File("bad.conf"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(row.Bytes);
        file.close();
        Sim().ClearRequests();
        ImageJob job {{.Commands = Commands, .Progress = Progress, .Cancel = Progress.Cancel}, Known};
        const RestoreImageResult result = RestoreImage(job, File("bad.conf"));
        EXPECT_TRUE(result.Refused) << row.Name;
        // A refusal comes with the read error before anything is sent, and the final question
        // starts with the refusal text.
        EXPECT_TRUE(result.Errors().startsWith(LangString(193))) << row.Name;
        EXPECT_TRUE(Sim().Requests().empty()) << row.Name;
        EXPECT_TRUE(result.Question().startsWith(LangString(196))) << row.Name;
    }

    // Sound files with values that would land in the wrong place.
    const std::function<void(DeviceImage&)> edits[] = {
        [](DeviceImage& image) { image.Config.Sides[0].Count = 9; },
        [](DeviceImage& image) { image.Config.Sides[0].Hoses[0].Checked = 2; },
        [](DeviceImage& image) { image.Params.Add(1, 13, QStringLiteral("000001"), 22); },
        [](DeviceImage& image) { image.Params.Add(2, 300, QStringLiteral("000001"), 579); },
        [](DeviceImage& image) { image.Params.Add(4, 1, QStringLiteral("000001"), 12); },
        [](DeviceImage& image) { image.Params.Add(0, 0, QStringLiteral("000001"), 1000012); },
        [](DeviceImage& image) {
            image.Config.AllowSideAddr = 1;
            image.Config.Sides[1].Addr = 100;
        },
        [](DeviceImage& image) { image.Config.TotalHoses = 49; },
    };
    for (const auto& edit : edits) {
        // Each edit starts again from the good image, so only one change is tested at a time.
        DeviceImage image = made.Image;
        edit(image);
        Sim().ClearRequests();
        const RestoreImageResult result = Restore(Commands, image);
        EXPECT_TRUE(result.Refused);
        EXPECT_TRUE(result.Errors().startsWith(LangString(193)));
        // The image overload checks the same rules and refuses before sending.
        EXPECT_TRUE(Sim().Requests().empty());
    }
}

TEST_F(ImageJobsTest, AShortValueGoesOutWithoutItsZeroBytes)
{
    DeviceImage image;
    ASSERT_TRUE(Create(Commands, File("a.conf")).Written);
    ASSERT_TRUE(ReadImageFile(File("a.conf"), image));
    image.Params.Clear();
    // Six characters: "42" and four NULs. The restore drops the NULs and sends "000042", which the
    // controller then holds.
    image.Params.Add(0, 0, QString::fromLatin1("42\0\0\0\0", 6), 12);
    Sim().ClearRequests();
    const RestoreImageResult result = Restore(Commands, image);
    ASSERT_TRUE(result.Succeeded()) << qPrintable(result.Errors());
    const std::vector<Write> writes = ParamWrites(Sim());
    // The list holds this one record, so exactly one value write is expected.
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].Value, QByteArray("000042"));
    EXPECT_EQ(Sim().ParamValue(0, 12), QByteArray("000042"));
}

TEST_F(ImageJobsTest, RestoreWritesTheWholeConfigurationWhateverWasKnown)
{
    const CreateImageResult made = Create(Commands, File("a.conf"));
    ASSERT_TRUE(made.Written);
    // What the run last knew matches the image: another controller's state.
    Known = made.Image.Config.Sides;
    SecondController other;
    const RestoreImageResult result = Restore(other.Commands, made.Image);
    ASSERT_TRUE(result.Succeeded()) << qPrintable(result.Errors());
    int countWrites = 0, hoseWrites = 0;
    for (const QByteArray& frame : other.Port.Controller().Requests()) {
        const int code = frame.mid(5, 6).toInt();
        // Code 28 writes are counted for each side and writes of 101..148 for each hose.
        countWrites += frame[3] == 'B' && code == 28;
        hoseWrites += frame[3] == 'B' && code > 100 && code <= 148;
    }
    // All twelve sides and all eight hoses go out even though Known matched.
    EXPECT_EQ(countWrites, 12);
    EXPECT_EQ(hoseWrites, 8);
}

TEST_F(ImageJobsTest, ACountTheControllerCannotTakeStopsBeforeAnyValue)
{
    MakeControllerOwn(Sim());
    const CreateImageResult made = Create(Commands, File("a.conf"));
    ASSERT_TRUE(made.Written);
    SecondController fixed;
    // This controller refuses count changes, so the MakeControllerOwn image (third side with two
    // hoses) cannot be set up on it.
    fixed.Port.Controller().WithState([](SimState& state) { state.Sides.Switches.CountChanges = false; });
    const RestoreImageResult result = Restore(fixed.Commands, made.Image);
    EXPECT_FALSE(result.Succeeded());
    // The configuration is written before any value, so its failure leaves no value written and
    // Done at zero.
    EXPECT_TRUE(ParamWrites(fixed.Port.Controller()).empty()) << qPrintable(result.Errors());
    EXPECT_EQ(result.Done, 0);
}

// Cancel stops the image being made at the next exchange, whatever phase it
// is in, even after the last read: no file is written, and one already there
// stays as it was.
TEST_F(ImageJobsTest, ACancelledImageWritesNoFileAndKeepsTheOldOne)
{
    QFile old(File("old.conf"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the engineer's old file");
    old.close();
    // The hose phase has this many steps, so this position is its last report.
    const int hoseReads = 8 * CodesOfLevel(2);
    const struct
    {
        const char* Name;
        QString Phase;
        // Position 0 cancels as the range is set; any other position cancels on that report within
        // the phase.
        int Position; // 0: as the phase starts
    } rows[] = {
        {"reading the configuration", LangString(187), 3},
        {"reading the device values", LangString(188), 0},
        {"reading the side values", LangString(189), 5},
        {"after the last hose value", LangString(190), hoseReads},
    };
    for (const auto& row : rows) {
        // Cancel is reset so the previous row's request does not stop this run at its start.
        Progress.Cancel.Reset();
        std::size_t requestsAtCancel = 0;
        // The number of requests at the moment of Cancel; nothing may go out after it.
        const auto cancel = [&] {
            Progress.Cancel.Request();
            requestsAtCancel = Sim().Requests().size();
        };
        Progress.OnRange = [&](const QString& caption) {
            if (caption == row.Phase && row.Position == 0)
                cancel();
        };
        Progress.OnReport = [&](int position) {
            // The !Requested check keeps a later report at the same position from running cancel
            // again and moving the count.
            if (Progress.Caption() == row.Phase && position == row.Position && !Progress.Cancel.Requested())
                cancel();
        };
        Sim().ClearRequests();
        const CreateImageResult result = Create(Commands, File("old.conf"));
        EXPECT_TRUE(Progress.Cancel.Requested()) << row.Name;
        EXPECT_EQ(Sim().Requests().size(), requestsAtCancel) << row.Name << ": nothing sent after Cancel";
        EXPECT_FALSE(result.Written) << row.Name;
        EXPECT_EQ(result.Result, Results::Cancelled) << row.Name;
        // A cancelled create reports its own message as a warning, not an error.
        EXPECT_EQ(result.Message, OwnMessage(858)) << row.Name;
        EXPECT_EQ(result.Kind, StatusKind::Warning) << row.Name;
        // After each row the old file's content is read back; a cancelled run must not touch it.
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), QByteArray("the engineer's old file")) << row.Name;
        old.close();
    }
    // The hooks capture row and requestsAtCancel by reference, and these are gone after the loop,
    // so they are cleared before any later call.
    Progress.OnRange = {};
    Progress.OnReport = {};
}

// A restore the user stops tells how far it came: the values written out of
// those to write, then each value written, as the controller received it;
// stopped within the configuration, how many of its fields were written.
TEST_F(ImageJobsTest, AStoppedRestoreListsWhatWasWritten)
{
    const CreateImageResult made = Create(Commands, File("a.conf"));
    ASSERT_TRUE(made.Written);
    // The number of records the restore counts as values to write, for the first note.
    const auto toWrite = std::count_if(made.Image.Params.Items().begin(), made.Image.Params.Items().end(),
                                       ImageValueWritten);
    Commands.EnterWritePassword(QStringLiteral("1234"));

    Progress.OnReport = [this](int position) {
        // Cancel at position 6 of the values phase, so some values have gone out by then.
        if (Progress.Caption() == LangString(194) && position == 6)
            Progress.Cancel.Request();
    };
    Sim().ClearRequests();
    const RestoreImageResult values = Restore(Commands, made.Image);
    const std::vector<Write> writes = ParamWrites(Sim());
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(values.Result, Results::Cancelled);
    // Done equals the writes the controller saw: no write is counted that did not go out.
    EXPECT_EQ(values.Done, int(writes.size()));
    // The stop is listed as the one failure, under LangString(218).
    EXPECT_EQ(values.Failed, QStringList {LangString(218)});
    // First note: written out of to write; then one note per write, in the order sent, with the
    // address, code and value as the controller received them.
    QStringList expected {FormatMessage(OwnMessage(855), QString::number(writes.size()), QString::number(toWrite))};
    for (const Write& w : writes)
        expected << FormatMessage(OwnMessage(857), QString::number(w.Address), QString::number(w.Code),
                                  QString::fromLatin1(w.Value));
    EXPECT_EQ(values.Notes, expected);

    // Within the configuration: no value written, and it says so.
    Progress.Cancel.Reset();
    Progress.OnReport = {};
    // The second run is cancelled as the range with caption 15 is set, inside the configuration.
    Progress.OnRange = [this](const QString& caption) {
        if (caption == LangString(15))
            Progress.Cancel.Request();
    };
    Sim().ClearRequests();
    const RestoreImageResult config = Restore(Commands, made.Image);
    Progress.OnRange = {};
    EXPECT_EQ(config.Result, Results::Cancelled);
    EXPECT_TRUE(ParamWrites(Sim()).empty());
    const std::vector<QByteArray> requests = Sim().Requests();
    // With no value written, every 'B' frame other than code 29 is a configuration field; the
    // single note gives their count.
    const auto fields = std::count_if(requests.begin(), requests.end(),
                                      [](const QByteArray& r) { return r[3] == 'B' && r.mid(5, 6).toInt() != 29; });
    EXPECT_EQ(config.Notes, QStringList {FormatMessage(OwnMessage(856), QString::number(fields))});
}

TEST_F(ImageJobsTest, RestoreStopRules)
{
    const CreateImageResult made = Create(Commands, File("a.conf"));
    ASSERT_TRUE(made.Written);
    const qsizetype firstSideRecord = [&] {
        for (qsizetype i = 0; i < made.Image.Params.Count(); ++i)
            if (made.Image.Params.Item(i).Level() == 1)
                return i;
        return qsizetype(-1);
    }();
    ASSERT_GE(firstSideRecord, 0);

    using Setup = std::function<void(DeviceImage&)>;
    // A fault that starts as the values are written, after the configuration.
    const auto atValues = [this](std::function<void()> fault) -> Setup {
        return [this, fault](DeviceImage&) {
            Progress.OnRange = [fault](const QString& caption) {
                if (caption == LangString(194))
                    fault();
            };
        };
    };
    const auto silent = [this](int address) {
        // A negative address silences the whole controller; any other only that address.
        return [this, address] {
            SetFaults([address](SimFaults& f) {
                f.Silent = address < 0;
                f.SilentAddress = address;
            });
        };
    };
    const struct
    {
        const char* Name;
        Setup Prepare;
        ExchangeResult Result;
        // Stops: the run ends at the first failure, and Errors has that one line; otherwise it
        // goes on to the last writable value.
        bool Stops;
    } rows[] = {
        {"wrong password", atValues([this] { Sim().SetPassword("9999"); }), Results::WrongPassword, true},
        {"password missing", atValues([this] { Commands.EnterWritePassword({}); }), Results::NoPassword, true},
        {"port closed", atValues([this] { Port.Close(); }), Results::PortClosed, true},
        {"controller silent", atValues(silent(-1)), Results::NoReply, true},
        {"a side silent, the controller answers", atValues(silent(3)), Results::NoReply, false},
        {"a side silent, the controller too",
         [=](DeviceImage& image) {
             // Only side records are kept, so the first value write goes to a side; whole silence
             // must still stop the run and not pass as one silent side.
             TParList sides;
             for (const TPar& par : image.Params.Items())
                 if (par.Level() == 1)
                     sides.Add(par.Level(), par.Address(), par.Value(), par.Code());
             image.Params = sides;
             atValues(silent(-1))(image);
         },
         Results::NoReply, true},
        {"value out of range", [](DeviceImage& image) {
             // Put 99 under 12 and a value under 13 after it: the rejected write must not stop the
             // run, and LastWritable tells which write comes last.
             Put(image, 0, 0, QStringLiteral("000099"), 12);
             Put(image, 0, 0, QStringLiteral("000001"), 13);
         }, Results::ValueRejected, false},
        {"unknown parameter", [](DeviceImage& image) {
             // 77 is a code the controller does not know; the same following record shows the run
             // going on.
             Put(image, 0, 0, QStringLiteral("000001"), 77);
             Put(image, 0, 0, QStringLiteral("000001"), 13);
         }, Results::NoSuchParameter, false},
        {"read-only in the controller", [](DeviceImage& image) {
             Put(image, 0, 0, QStringLiteral("000001"), 669);
             Put(image, 0, 0, QStringLiteral("000001"), 13);
         }, Results::ReadOnly, false},
    };
    for (const auto& row : rows) {
        // Each row starts clean: no faults, the right password, an open port, a password entered
        // and no hook from the row before.
        SetFaults([](SimFaults& f) { f = {}; });
        Sim().SetPassword("1234");
        if (!Port.Connected())
            Port.Open();
        Commands.EnterWritePassword(QStringLiteral("1234"));
        Progress.OnRange = {};
        DeviceImage image = made.Image;
        row.Prepare(image);
        int prompts = 0;
        // Counts any opening of the password entry; even the NoPassword row must not open it.
        Commands.SetPasswordPrompt([&] { ++prompts; });
        Sim().ClearRequests();
        const RestoreImageResult result = Restore(Commands, image);
        Progress.OnRange = {};
        EXPECT_EQ(prompts, 0) << row.Name << ": the job never opens the password entry";
        EXPECT_EQ(result.Result, row.Result) << row.Name << "\n" << qPrintable(result.Errors());
        const QStringList lines = TrimBlanks(result.Errors()).split(QStringLiteral("\r\n"));
        // The first failure line ends with " - ошибка: " and the error text of the row's result.
        const QString failure = QStringLiteral(" - ошибка: ") + ErrorText(row.Result);
        ASSERT_FALSE(lines.isEmpty()) << row.Name;
        EXPECT_TRUE(lines[0].endsWith(failure)) << row.Name << ": " << qPrintable(lines[0]);
        if (row.Stops) {
            EXPECT_EQ(lines.size(), 1) << row.Name << "\n" << qPrintable(result.Errors());
        } else {
            // The run went on to the last value that can be written.
            const std::vector<Write> writes = ParamWrites(Sim());
            ASSERT_FALSE(writes.empty()) << row.Name;
            EXPECT_EQ(writes.back().Code, LastWritable(image)) << row.Name;
            EXPECT_TRUE(result.Question().startsWith(LangString(196))) << row.Name;
        }
    }
    // The prompt of the run is back after the job.
    int prompts = 0;
    // After all jobs, a write with no password must open the run's prompt again, exactly once.
    Commands.SetPasswordPrompt([&] { ++prompts; });
    Commands.EnterWritePassword({});
    Commands.WriteParam(0, 12, QStringLiteral("1"), QString(), false, false);
    EXPECT_EQ(prompts, 1);
}

TEST_F(ImageJobsTest, ASideThatDoesNotAnswerIsListedAndTheRestIsWritten)
{
    const CreateImageResult made = Create(Commands, File("a.conf"));
    ASSERT_TRUE(made.Written);
    // Address 3 falls silent as the values phase starts, after the configuration was written.
    Progress.OnRange = [this](const QString& caption) {
        if (caption == LangString(194))
            SetFaults([](SimFaults& f) { f.SilentAddress = 3; });
    };
    const RestoreImageResult result = Restore(Commands, made.Image);
    const QStringList lines = TrimBlanks(result.Errors()).split(QStringLiteral("\r\n"));
    // One line for each level 1 code of side 3, and no others.
    EXPECT_EQ(lines.size(), CodesOfLevel(1)) << qPrintable(result.Errors());
    for (const QString& line : lines)
        EXPECT_TRUE(line.startsWith(QStringLiteral("Адрес 3, параметр "))) << qPrintable(line);
    // Side 4 comes after side 3 and was written.
    bool side4 = false;
    for (const Write& write : ParamWrites(Sim()))
        side4 = side4 || write.Address == 4;
    EXPECT_TRUE(side4);
}

TEST_F(ImageJobsTest, AReadinessWaitThatEndsReadyIsNoProblem)
{
    const CreateImageResult made = Create(Commands, File("a.conf"));
    ASSERT_TRUE(made.Written);
    // Busy after the new settings, one poll gets no answer, then ready.
    Sim().WithState([](SimState& state) { state.Sides.Switches.ApplyBusyMs = 100; });
    // Sleep counts: the first makes code 530 silent, the second clears all faults, and from the
    // second on each sleep lets 1 ms of real time pass, so the busy time can run out while the
    // clock only records.
    Clock.OnSleep = [this](int sleep) {
        if (sleep == 1)
            SetFaults([](SimFaults& f) {
                f.Silent = true;
                f.OnlyCode = 530;
            });
        if (sleep == 2)
            SetFaults([](SimFaults& f) { f = {}; });
        // The controller's busy time is real time.
        if (sleep >= 2)
            QThread::msleep(1);
    };
    const RestoreImageResult result = Restore(Commands, made.Image);
    Clock.OnSleep = {};
    // At least two sleeps, so the wait met the silent poll and then found the controller ready.
    EXPECT_GE(Clock.Sleeps.size(), 2u);
    EXPECT_TRUE(result.Succeeded()) << qPrintable(result.Errors());
    EXPECT_GT(result.Done, 0);
}

TEST_F(ImageJobsTest, QuestionsAtTheEnd)
{
    RestoreImageResult result;
    // A result with no problem and no note asks only whether to read the configuration again.
    EXPECT_EQ(result.Question(), QStringLiteral("Операция выполнена успешно.\r\nПеречитать конфигурацию?"));
    // A problem's trailing CRLF is dropped and a point is added: "...ошибка: x\r\n" turns into
    // "...ошибка: x." in the question.
    result.AddProblem(QStringLiteral("Адрес 0, параметр 12, значение 99 - ошибка: x\r\n"));
    EXPECT_EQ(result.Question(), QStringLiteral("При записи образа возникли проблемы: \r\n\r\nАдрес 0, параметр 12, "
                                                "значение 99 - ошибка: x.\r\nПеречитать конфигурацию?"));
    // A problem that ends its own sentence gets no second point.
    result.Failed.clear();
    // This problem already ends with a point, so only its CRLF goes before the question.
    result.AddProblem(QStringLiteral("Ошибка при чтении файла образа:\r\nДлина файла 31 байт: образ занимает 360 + 16 x n байт.\r\n"));
    EXPECT_TRUE(result.Question().endsWith(QStringLiteral("16 x n байт.\r\nПеречитать конфигурацию?")))
        << qPrintable(result.Question());
}

// Every value a restore would write is checked for its form before anything
// is sent; a file with one bad value is refused whole, naming the record.
TEST_F(ImageJobsTest, AValueItsFieldCannotHoldRefusesTheFileWhole)
{
    const CreateImageResult made = Create(Commands, File("a.conf"));
    ASSERT_TRUE(made.Written);
    const struct
    {
        quint8 Level;
        quint32 Address;
        quint32 Code;
        QString Value;
        QString Named; // the record as the message names it
    } rows[] = {
        {0, 0, 5, "00000p", "уровень 0, адрес 0, параметр 5, значение \"00000p\"): в значении допускаются только цифры."},
        {0, 0, 5, "000004", "параметр 5, значение \"000004\"): в списке параметра нет такого варианта, допускается 0..3."},
        {0, 0, 24, "000005", "параметр 24, значение \"000005\"): в списке параметра нет такого варианта, допускается 6..10."},
        {1, 4, 22, QString::fromLatin1("0\x02" "0012"),
         "уровень 1, адрес 4, параметр 22, значение \"0#20012\"): в значении допускаются только цифры."},
        {2, 1, 579 + 1, QStringLiteral("00001ж"), "уровень 2, адрес 1, параметр 580, значение \"00001ж\")"},
        {0, 0, 33, "4 / 2", "параметр 33, значение \"4 / 2\"): в значении допускаются только цифры."},
        {0, 0, 12, QString(), "параметр 12, значение \"\"): пустое значение."},
    };
    for (const auto& row : rows) {
        DeviceImage image = made.Image;
        image.Params.Add(row.Level, row.Address, row.Value, row.Code);
        // The image goes to a file, so the check is the one RestoreImage runs on a path.
        ASSERT_TRUE(WriteImageFile(File("bad.conf"), image));
        Sim().ClearRequests();
        ImageJob job {{.Commands = Commands, .Progress = Progress, .Cancel = Progress.Cancel}, Known};
        const RestoreImageResult result = RestoreImage(job, File("bad.conf"));
        EXPECT_TRUE(result.Refused) << qPrintable(row.Value);
        EXPECT_TRUE(Sim().Requests().empty()) << qPrintable(row.Value) << ": nothing is sent";
        // The added record is last, so its number is the record count: with 421 records the
        // message names "Запись 421 (".
        const QString number = QString::number(image.Params.Count());
        EXPECT_TRUE(result.Errors().contains(QStringLiteral("Запись ") + number + QStringLiteral(" (")))
            << qPrintable(result.Errors());
        EXPECT_TRUE(result.Errors().contains(row.Named)) << qPrintable(result.Errors());
    }

    // Form, not range: values the catalogue's limits leave out, a code it
    // does not hold, a read-only value and "-//-" in any form are no reason
    // to refuse; the writable ones go out as stored.
    DeviceImage image = made.Image;
    Put(image, 0, 0, QStringLiteral("000099"), 12);   // limits 0..60
    Put(image, 1, 2, QStringLiteral("000000"), 22);
    Put(image, 0, 0, QStringLiteral("000070"), 33);   // limits 10..60
    Put(image, 0, 0, QStringLiteral("00000x"), 15);   // read-only: never written
    Put(image, 0, 0, QStringLiteral("-//-"), 13);
    Put(image, 0, 0, QStringLiteral("123456"), 777);
    Sim().ClearRequests();
    const RestoreImageResult result = Restore(Commands, image);
    EXPECT_FALSE(result.Refused) << qPrintable(result.Errors());
    std::vector<QByteArray> sent;
    for (const Write& write : ParamWrites(Sim()))
        sent.push_back(QByteArray::number(write.Code) + '=' + write.Value);
    // Values outside the limits and a code the catalogue does not hold still go out as stored.
    for (const char* expected : {"12=000099", "22=000000", "33=000070", "777=123456"})
        EXPECT_NE(std::find(sent.begin(), sent.end(), QByteArray(expected)), sent.end()) << expected;
    // The read-only 15 is never written, even with a value that is not digits.
    EXPECT_EQ(std::find(sent.begin(), sent.end(), QByteArray("15=00000x")), sent.end());
}

// The configuration, adapter, password and readiness codes are written only
// by the operations that check them; a file that holds one is refused.
TEST_F(ImageJobsTest, ARecordOfAnOperationCodeRefusesTheFile)
{
    const CreateImageResult made = Create(Commands, File("a.conf"));
    ASSERT_TRUE(made.Written);
    // Both ends of the ranges 101..148 and 201..212 are included, with 27, 28, 29, 151, 156, 500
    // and 530.
    for (const quint32 code : {27u, 28u, 29u, 101u, 148u, 151u, 156u, 201u, 212u, 500u, 530u}) {
        DeviceImage image = made.Image;
        // 101 = 000105: hose 1 at address 5, past the checked configuration.
        image.Params.Add(0, 0, QStringLiteral("000105"), code);
        Sim().ClearRequests();
        const RestoreImageResult result = Restore(Commands, image);
        EXPECT_TRUE(result.Refused) << code;
        EXPECT_TRUE(Sim().Requests().empty()) << code << ": nothing is sent";
        EXPECT_TRUE(result.Errors().contains(QStringLiteral(", параметр %1, значение \"000105\"): параметр конфигурации").arg(code)))
            << qPrintable(result.Errors());
    }
    // Even stored as "-//-": this program never writes such a record.
    DeviceImage image = made.Image;
    // Code 500 is refused even as "-//-", a value that would not be sent for other codes.
    image.Params.Add(0, 0, QStringLiteral("-//-"), 500);
    EXPECT_TRUE(Restore(Commands, image).Refused);
    // The codes around them are plain parameters.
    for (const quint32 code : {26u, 30u, 100u, 149u, 150u, 157u, 200u, 213u, 529u, 531u}) {
        DeviceImage plain = made.Image;
        Put(plain, 0, 0, QStringLiteral("000001"), code);
        EXPECT_TRUE(ImageProblem(plain).isEmpty()) << code << ": " << qPrintable(ImageProblem(plain));
    }
}

// The controller's own line rate goes last, and the tool's port follows it.
TEST_F(ImageJobsTest, TheLineRateIsWrittenLastAndThePortFollows)
{
    const CreateImageResult made = Create(Commands, File("a.conf"));
    ASSERT_TRUE(made.Written);
    DeviceImage image = made.Image;
    TParList params;
    // 42 first of all, as a hand-made file might hold it; 19200 baud.
    params.Add(0, 0, QStringLiteral("000005"), 42);
    for (const TPar& par : image.Params.Items())
        if (par.Code() != 42)
            params.Add(par.Level(), par.Address(), par.Value(), par.Code());
    image.Params = params;

    std::vector<std::pair<int, size_t>> follows; // rate, requests seen by then
    ImageJob job {{.Commands = Commands, .Progress = Progress, .Cancel = Progress.Cancel}, Known};
    job.Clock = &Clock;
    // Records the rate with the requests seen so far and tries to move the tool's port to it.
    job.FollowRate = [&](int baud) {
        follows.emplace_back(baud, Sim().Requests().size());
        PortSettings settings = Port.Settings();
        settings.BaudRate = baud;
        return Port.TrySetSettings(settings);
    };
    Sim().ClearRequests();
    const RestoreImageResult result = RestoreImage(job, image);
    ASSERT_TRUE(result.Succeeded()) << qPrintable(result.Errors());

    const std::vector<QByteArray> requests = Sim().Requests();
    ASSERT_GE(requests.size(), 2u);
    // The last frames: the password, then 42 with its value; nothing after.
    const auto command = [](const QByteArray& frame) { return frame[3] + frame.mid(5, 6) + ' ' + frame.mid(11, 6); };
    EXPECT_EQ(command(requests.back()), QByteArray("B000042 000005"));
    // The frame just before the last is the 'A' frame with code 500, the password, sent for the
    // line rate alone.
    EXPECT_EQ(command(requests[requests.size() - 2]).left(7), QByteArray("A000500"));
    const std::vector<Write> writes = ParamWrites(Sim());
    // 42 is written once, not at its place in the image as well.
    EXPECT_EQ(std::count_if(writes.begin(), writes.end(), [](const Write& w) { return w.Code == 42; }), 1);
    ASSERT_EQ(follows.size(), 1u);
    // The port is moved once, after the last request went out.
    EXPECT_EQ(follows[0], std::make_pair(19200, requests.size())) << "the port moves after the last frame";
    EXPECT_EQ(Port.Settings().BaudRate, 19200);
    // One note states the rate written last and the rate the port now works at.
    EXPECT_EQ(result.Notes, QStringList {QStringLiteral("Скорость обмена устройства (параметр 42) записана последней: "
                                                        "19200 бод; порт программы теперь работает на 19200 бод.")});
    EXPECT_EQ(result.Question(), QStringLiteral("Операция выполнена успешно.\r\n") + result.Notes[0]
                                     + QStringLiteral("\r\nПеречитать конфигурацию?"));
}

// A port that cannot follow the new rate (a raw device server's line, whose
// rate is set at the server): the run says the rate was written and why the
// port does not follow, never that the program's port now works at it.
TEST_F(ImageJobsTest, ALineRateThePortCannotFollowClaimsNothingOfThePort)
{
    const CreateImageResult made = Create(Commands, File("a.conf"));
    ASSERT_TRUE(made.Written);
    DeviceImage image;
    image.Config = made.Image.Config;
    image.Params.Add(0, 0, QStringLiteral("000005"), 42); // 19200
    const QString atServer = QStringLiteral("set the rate at the device server");
    ImageJob job {{.Commands = Commands, .Progress = Progress, .Cancel = Progress.Cancel}, Known};
    job.Clock = &Clock;
    // Keeps the rate in the settings but returns a reason, as a port that cannot set its line
    // does; a non-empty return means the port did not follow.
    job.FollowRate = [&](int baud) {
        // As a raw server's port does: the rate kept, the line not set.
        PortSettings settings = Port.Settings();
        settings.BaudRate = baud;
        Port.SetSettings(settings);
        return atServer;
    };
    const RestoreImageResult result = RestoreImage(job, image);
    EXPECT_EQ(Sim().ParamValue(0, 42), QByteArray("000005"));
    // The reason is kept as the port failure and listed as the run's only failure.
    EXPECT_EQ(result.PortFailure, atServer);
    EXPECT_EQ(result.Failed, QStringList {atServer});
    EXPECT_EQ(result.Notes, QStringList {QStringLiteral("Скорость обмена устройства (параметр 42) записана последней: 19200 бод.")});
    EXPECT_FALSE(result.Question().contains(QStringLiteral("порт программы"))) << qPrintable(result.Question());
}

TEST_F(ImageJobsTest, ALineRateWriteWithoutAnswerSaysEitherRate)
{
    const CreateImageResult made = Create(Commands, File("a.conf"));
    ASSERT_TRUE(made.Written);
    DeviceImage image = made.Image;
    image.Params.Clear();
    // The image is rebuilt with 42 set to 000008 (115200) and all else as made.
    for (const TPar& par : made.Image.Params.Items())
        image.Params.Add(par.Level(), par.Address(), par.Code() == 42 ? QStringLiteral("000008") : par.Value(),
                         par.Code()); // 115200
    // The controller takes the request but its reply is lost.
    Progress.OnRange = [this](const QString& caption) {
        if (caption == LangString(194))
            SetFaults([](SimFaults& f) {
                f.Silent = true;
                f.SilentCommand = 'B';
                f.OnlyCode = 42;
            });
    };
    QList<int> follows;
    ImageJob job {{.Commands = Commands, .Progress = Progress, .Cancel = Progress.Cancel}, Known};
    job.Clock = &Clock;
    job.FollowRate = [&](int baud) {
        follows << baud;
        PortSettings settings = Port.Settings();
        settings.BaudRate = baud;
        return Port.TrySetSettings(settings);
    };
    Sim().ClearRequests();
    const RestoreImageResult result = RestoreImage(job, image);
    EXPECT_EQ(result.Result, Results::NoReply);
    // The port follows once, since the controller may be on the new rate.
    EXPECT_EQ(follows, QList<int> {115200}) << "the controller may have taken it: the port follows as write all does";
    const QStringList lines = result.Failed;
    ASSERT_EQ(lines.size(), 2) << qPrintable(result.Errors());
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Адрес 0, параметр 42, значение 000008 - ошибка: "))) << qPrintable(lines[0]);
    // The second line names both rates, since either may be in use.
    EXPECT_EQ(lines[1], QStringLiteral("Скорость обмена (параметр 42) записана без подтверждения: устройство может работать "
                                       "как на прежней скорости 9600 бод, так и на новой 115200 бод; порт программы теперь "
                                       "работает на 115200 бод."));
    EXPECT_EQ(ParamWrites(Sim()).back().Code, 42) << "42 is still the last write";

    // A controller that refuses the value stays where it was: no word of a
    // rate, the port stays.
    Progress.OnRange = [this](const QString& caption) {
        if (caption == LangString(194))
            Sim().SetPassword("9999");
    };
    DeviceImage only;
    only.Config = made.Image.Config;
    only.Params.Add(0, 0, QStringLiteral("000006"), 42);
    follows.clear();
    // Faults from the first run are cleared, so the only failure is the password.
    SetFaults([](SimFaults& f) { f = {}; });
    const RestoreImageResult refused = RestoreImage(job, only);
    EXPECT_EQ(refused.Result, Results::WrongPassword);
    // A refused rate moves nothing: no follow, no note, one failure.
    EXPECT_TRUE(follows.isEmpty());
    EXPECT_TRUE(refused.Notes.isEmpty());
    EXPECT_EQ(refused.Failed.size(), 1) << qPrintable(refused.Errors());
}

// An adapter unplugged in the middle of a restore: the run stops at the
// port's failure and keeps what it had done by then, the values written, the
// line that failed with the system's reason, and notes of the loss naming
// the values and the parts of the configuration written before it, whether
// the loss came among the configuration's writes or the values'.
TEST_F(ImageJobsTest, APortLostMidRestoreKeepsWhatWasWrittenBeforeIt)
{
    const CreateImageResult image = Create(Commands, File("a.conf"));
    ASSERT_TRUE(image.Written) << qPrintable(image.Message);

    const struct
    {
        const char* Case;
        int Caption; // the phase's progress caption
        int Position;
    } rows[] = {
        // Side 1's four hoses written, side 2's not yet.
        {"among the hoses of the configuration", 15, 2},
        {"among the values", 194, 40},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Case);
        // A new controller behind a pty server for each row, with a serial port of its own, so a
        // port lost in one row does not carry into the next.
        VirtualController controller;
        PtyServer server(controller);
        ASSERT_TRUE(server.Start());
        SerialPort port;
        PortSettings settings;
        settings.Port = server.DevicePath();
        settings.Timeouts = {50, 5, 150, 5, 100};
        port.SetSettings(settings);
        port.Open();
        ExchangeEngine engine(port);
        DeviceCommands commands(engine);
        commands.EnterWritePassword(QStringLiteral("1234"));

        // Pulled out between two exchanges, so every request the controller
        // saw before was answered.
        RecordingProgress progress;
        bool unplugged = false;
        // The server is stopped at most once, at the row's report; the job's next exchange meets
        // the lost port.
        progress.OnReport = [&](int position) {
            if (!unplugged && progress.Caption() == LangString(row.Caption) && position == row.Position) {
                server.Stop();
                unplugged = true;
            }
        };
        ImageJob job {{.Commands = commands, .Progress = progress, .Cancel = progress.Cancel}, Known};
        job.Clock = &Clock;
        const RestoreImageResult result = RestoreImage(job, image.Image);
        // The stop must have happened, or nothing below tests a loss.
        ASSERT_TRUE(unplugged);

        // Every value and configuration field the controller took before
        // the loss is counted.
        const int taken = int(ParamWrites(controller).size());
        int counts = 0, sideAddresses = 0, hoses = 0;
        // Only 'B' frames count; counts, side addresses and hoses are counted apart as
        // configuration writes.
        for (const QByteArray& frame : controller.Requests()) {
            const int code = frame.mid(5, 6).toInt();
            if (frame[3] != 'B')
                continue;
            counts += code == 28 ? 1 : 0;
            sideAddresses += code > 200 && code <= 212 ? 1 : 0;
            hoses += code > 100 && code <= 148 ? 1 : 0;
        }
        EXPECT_EQ(counts, 12);
        EXPECT_EQ(sideAddresses, 2);
        // Lost at position 2 of the configuration, four hoses went out; lost among the values, all
        // eight did.
        EXPECT_EQ(hoses, row.Caption == 15 ? 4 : 8);
        // Done counts exactly the values the controller took before the loss.
        EXPECT_EQ(result.Done, taken);
        EXPECT_FALSE(result.Succeeded());
        EXPECT_EQ(result.Result, Results::PortFailed);
        // The port failure names the system error EIO with its code and the text strerror gives
        // for it.
        const QString reason = QStringLiteral("(error code %1: ").arg(EIO) + QString::fromLocal8Bit(std::strerror(EIO));
        EXPECT_TRUE(result.PortFailure.contains(reason)) << qPrintable(result.PortFailure);
        // The result carries the same text the engine reports.
        EXPECT_EQ(result.PortFailure, engine.PortFailure());
        // One problem line, the write that met the loss, with the system's reason.
        const QStringList problems = result.Failed;
        ASSERT_EQ(problems.size(), 1) << qPrintable(result.Errors());
        EXPECT_TRUE(problems[0].contains(result.PortFailure)) << qPrintable(problems[0]);
        // One note with the values written, one with the configuration's counts, side addresses
        // and hoses written before the loss.
        const QStringList notes {
            FormatMessage(OwnMessage(683), QString::number(taken)),
            FormatMessage(OwnMessage(684), QString::number(counts), QString::number(sideAddresses), QString::number(hoses))};
        EXPECT_EQ(result.Notes, notes);
        // Both faces show the notes beside the problems.
        EXPECT_TRUE(result.Question().contains(notes.join(QStringLiteral("\r\n")))) << qPrintable(result.Question());
    }
}
