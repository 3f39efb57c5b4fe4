// A fleet's run over in-process virtual controllers: each station on a line
// and a thread of its own; what the store keeps after a backup, a second
// backup, a check and a restore; one station's fault kept to that station;
// the process's stop cutting every station short.
#include "base/lang_table.h"
#include "fleet/fleet_run.h"
#include "image/image_jobs.h"
#include "link/port_factory.h"
#include "params/param_catalogue.h"
#include "sim/demo_port.h"
#include "sim/pty_server.h"
#include "support/demo_backup.h"
#include "support/qt_complaints.h"
#include "support/recording_progress.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>

namespace {
// The stations' controllers: "SIM:NAME" is a virtual controller set up by
// the fixture's recipe for NAME, any other name the port it names.
class FleetRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FillDefaultLangTable();
        BuildParamCatalogue();
        ASSERT_TRUE(m_store.isValid());
    }

    // Gives the station a "SIM:" port, so the port factory in Options builds an in-process
    // controller for it from the recipe under the same name. Password, baud and echo keep their
    // defaults.
    FleetStation Station(const QString& name) const
    {
        FleetStation station;
        station.Name = name;
        station.Port = QStringLiteral("SIM:") + name;
        return station;
    }

    // Each run writes into the fixture's temporary store with four jobs. Ports not starting with
    // "SIM:" go to PortForName. Each other port gets a DemoPort, has the recipe for its name
    // applied if there is one, and records that name in Made. Tests can then tell which stations
    // were ever opened.
    FleetRunOptions Options(FleetCommand command)
    {
        FleetRunOptions options;
        options.Command = command;
        options.Store = m_store.path();
        options.Jobs = 4;
        // RunFleet calls this factory from the stations' own threads, so Made is filled under
        // m_madeLock. Recipes is only read here, and the tests change it only between runs.
        options.Ports = [this](const QString& name) -> std::unique_ptr<Port> {
            if (!name.startsWith(QStringLiteral("SIM:")))
                return PortForName(name);
            auto port = std::make_unique<DemoPort>();
            // mid(4) drops the four characters of "SIM:", so "SIM:south" looks up "south".
            const auto recipe = Recipes.find(name.mid(4));
            // A missing recipe and an empty function, as north gets, both leave the controller as
            // DemoPort built it.
            if (recipe != Recipes.end() && recipe->second)
                recipe->second(port->Controller());
            const std::lock_guard lock(m_madeLock);
            Made.insert(name.mid(4));
            return port;
        };
        // Now is read at each call, not copied when the options are built. A test can therefore
        // move the clock between two runs and have image names and history follow it.
        options.Now = [this] { return Now; };
        // Only the one report per station that is marked Ended adds that station's index. The
        // first test counts these to check that each station tells its end once.
        options.Progress = [this](const FleetProgress& progress) {
            if (progress.Ended)
                Ended << progress.Station;
        };
        return options;
    }

    QStringList StoredImages(const QString& name) const
    {
        // Lists only *.conf files, sorted by name, in the station's folder under the store. A
        // folder that was never made gives an empty list, which the tests take as "nothing
        // stored".
        return QDir(QDir(m_store.path()).filePath(name)).entryList({QStringLiteral("*.conf")}, QDir::Files, QDir::Name);
    }

    // The image save-image makes of a controller set up by the recipe.
    QByteArray SaveImageOf(const std::function<void(VirtualController&)>& recipe)
    {
        // The scratch file sits at the store's top level under a name no *.conf filter matches. It
        // is removed after reading, so it never shows in StoredImages.
        const QString file = QDir(m_store.path()).filePath(QStringLiteral("saved.image"));
        EXPECT_TRUE(BackUp(file, recipe).Result.Written);
        QFile saved(file);
        EXPECT_TRUE(saved.open(QIODevice::ReadOnly));
        const QByteArray bytes = saved.readAll();
        QFile::remove(file);
        return bytes;
    }

    static QByteArray Bytes(const QString& path)
    {
        QFile file(path);
        // A path that cannot be opened gives empty bytes, so comparing a missing image fails the
        // expectation instead of throwing.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Keyed by the bare station name, without "SIM:". A name with no entry gets an unconfigured
    // controller.
    std::map<QString, std::function<void(VirtualController&)>> Recipes;
    // A fixed UTC time with milliseconds. Expected image file names come from it through
    // FleetStore::ImageFileName.
    QDateTime Now = QDateTime(QDate(2026, 12, 14), QTime(8, 10, 0, 123), QTimeZone::utc());
    std::set<QString> Made;
    QList<int> Ended;
    // The store root every run in the fixture writes to. It is removed with the fixture, so tests
    // never see each other's images or history.
    QTemporaryDir m_store;

private:
    // Guards Made only, against concurrent calls of the port factory.
    std::mutex m_madeLock;
};

void Silent(VirtualController& controller)
{
    // A controller with the Silent fault never answers. The first test expects its station to fail
    // with NoReply.
    SimFaults faults;
    faults.Silent = true;
    controller.SetFaults(faults);
}

const FleetStationResult& Row(const FleetReport& report, const QString& name)
{
    // A linear search by name. A station missing from the report throws, which fails the test
    // rather than reading past the list. The reference returned points into the report, which must
    // outlive it.
    for (const FleetStationResult& row : report.Stations)
        if (row.Station.Name == name)
            return row;
    throw std::runtime_error("no such station in the report");
}

TEST_F(FleetRun, BacksUpEveryStationOnItsOwnLineAndKeepsASilentOneToItself)
{
    // An empty function: the factory skips it, so north runs an unconfigured controller.
    Recipes[QStringLiteral("north")] = {};
    // South differs from north in one parameter. That keeps the byte-for-byte match below from
    // passing merely because all images are alike.
    Recipes[QStringLiteral("south")] = [](VirtualController& c) { c.SetParamValue(0, 36, "000777"); };
    Recipes[QStringLiteral("quiet")] = Silent;
    // The silent station sits between the two that answer, so the checks show its failure leaves
    // the others' rows and files untouched.
    const QList<FleetStation> stations {Station(QStringLiteral("north")), Station(QStringLiteral("quiet")),
                                        Station(QStringLiteral("south"))};
    const FleetReport report = RunFleet(stations, Options(FleetCommand::Backup));

    ASSERT_EQ(report.Stations.size(), 3);
    EXPECT_EQ(report.Command, QStringLiteral("backup"));
    // The report keeps the file's order, whichever line ended first.
    EXPECT_EQ(report.Stations[0].Station.Name, QStringLiteral("north"));
    EXPECT_EQ(report.Stations[1].Station.Name, QStringLiteral("quiet"));
    // The store starts empty, so each answering station's image is New. More than 100 exchanges
    // shows a whole controller was read, not a stub.
    for (const char* name : {"north", "south"}) {
        const FleetStationResult& row = Row(report, QString::fromLatin1(name));
        EXPECT_EQ(row.Outcome, FleetOutcome::New) << name << ": " << qPrintable(row.Message);
        EXPECT_EQ(row.Result, Results::Ok);
        EXPECT_GT(row.Exchanges, 100);
        // The store has no earlier image for these stations, so each folder holds exactly the one
        // file named from the station and Now.
        const QString file = FleetStore::ImageFileName(QString::fromLatin1(name), Now);
        EXPECT_EQ(StoredImages(QString::fromLatin1(name)), QStringList {file});
        EXPECT_EQ(QFileInfo(row.Image).fileName(), file);
    }
    // Byte for byte what save-image makes of the same controller.
    EXPECT_EQ(Bytes(Row(report, QStringLiteral("south")).Image), SaveImageOf(Recipes[QStringLiteral("south")]));
    EXPECT_NE(Bytes(Row(report, QStringLiteral("north")).Image), Bytes(Row(report, QStringLiteral("south")).Image));

    const FleetStationResult& quiet = Row(report, QStringLiteral("quiet"));
    // Cut stays false because the failure came from the controller itself, not from the process's
    // stop.
    EXPECT_EQ(quiet.Outcome, FleetOutcome::Failed);
    EXPECT_EQ(quiet.Result, Results::NoReply);
    EXPECT_FALSE(quiet.Cut);
    EXPECT_TRUE(quiet.Image.isEmpty());
    EXPECT_TRUE(StoredImages(QStringLiteral("quiet")).isEmpty());
    // Its failed run is in its history, for the fleet's status.
    const QList<FleetHistoryEntry> history = FleetStore(m_store.path()).History(QStringLiteral("quiet"));
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history[0].Outcome, QStringLiteral("failed"));
    // The history keeps the result as a plain number, compared here as it is stored.
    EXPECT_EQ(history[0].Result, 101);
    EXPECT_EQ(history[0].When, Now);

    // Threads end in any order, so the indices are sorted. Each of 0, 1 and 2 must then appear
    // exactly once.
    std::sort(Ended.begin(), Ended.end());
    EXPECT_EQ(Ended, (QList<int> {0, 1, 2})) << "each station tells its end once";
}

TEST_F(FleetRun, ASecondBackupStoresOnlyWhatChangedAndNamesTheCode)
{
    const QList<FleetStation> stations {Station(QStringLiteral("a")), Station(QStringLiteral("b"))};
    const FleetReport first = RunFleet(stations, Options(FleetCommand::Backup));
    // The first run stores an image for each station, giving the second run something to compare
    // against.
    ASSERT_TRUE(Row(first, QStringLiteral("a")).Succeeded());
    ASSERT_TRUE(Row(first, QStringLiteral("b")).Succeeded());

    // Only b's controller changes between the runs; a keeps the same unconfigured controller.
    Recipes[QStringLiteral("b")] = [](VirtualController& c) { c.SetParamValue(0, 36, "000777"); };
    // An hour later gives b's new image a file name of its own, so the store can hold both.
    Now = Now.addSecs(3600);
    const FleetReport second = RunFleet(stations, Options(FleetCommand::Backup));

    const FleetStationResult& a = Row(second, QStringLiteral("a"));
    // A matches its stored image, so the report points at the first run's file and no new one is
    // written.
    EXPECT_EQ(a.Outcome, FleetOutcome::Unchanged);
    EXPECT_EQ(a.Image, Row(first, QStringLiteral("a")).Image) << "the image it equals";
    EXPECT_EQ(StoredImages(QStringLiteral("a")).size(), 1) << "an unchanged image is not stored again";
    EXPECT_EQ(FleetStore(m_store.path()).History(QStringLiteral("a")).size(), 2) << "but the check is recorded";

    const FleetStationResult& b = Row(second, QStringLiteral("b"));
    EXPECT_EQ(b.Outcome, FleetOutcome::Changed);
    // Exactly one parameter differs. The change carries its level and code as set in the recipe,
    // and old and new values differ.
    ASSERT_EQ(b.Changes.size(), 1);
    EXPECT_EQ(b.Changes[0].Level, 0);
    EXPECT_EQ(b.Changes[0].Code, 36u);
    EXPECT_EQ(b.Changes[0].New, QStringLiteral("000777"));
    EXPECT_NE(b.Changes[0].Old, b.Changes[0].New);
    EXPECT_EQ(StoredImages(QStringLiteral("b")).size(), 2);
    EXPECT_EQ(QFileInfo(b.Image).fileName(), FleetStore::ImageFileName(QStringLiteral("b"), Now));
    // LastImage now finds the newer of b's two files.
    EXPECT_EQ(FleetStore(m_store.path()).LastImage(QStringLiteral("b")), b.Image);
}

TEST_F(FleetRun, ACheckComparesWithTheLastImageAndStoresNothing)
{
    const QList<FleetStation> stations {Station(QStringLiteral("a")), Station(QStringLiteral("fresh"))};
    // Only a is backed up first; "fresh" has never been stored.
    RunFleet({stations[0]}, Options(FleetCommand::Backup));
    // A's controller differs from its stored image from here on.
    Recipes[QStringLiteral("a")] = [](VirtualController& c) { c.SetParamValue(0, 36, "000555"); };
    const FleetReport check = RunFleet(stations, Options(FleetCommand::Check));

    EXPECT_EQ(check.Command, QStringLiteral("check"));
    EXPECT_EQ(Row(check, QStringLiteral("a")).Outcome, FleetOutcome::Changed);
    // Fresh has nothing to compare with, so its outcome is New. A check stores no image and makes
    // no folder for it.
    EXPECT_EQ(Row(check, QStringLiteral("fresh")).Outcome, FleetOutcome::New);
    EXPECT_TRUE(Row(check, QStringLiteral("fresh")).Image.isEmpty());
    EXPECT_EQ(StoredImages(QStringLiteral("a")).size(), 1);
    EXPECT_FALSE(QDir(m_store.path()).exists(QStringLiteral("fresh")));
    // The only history entry is the backup's: the check added none.
    EXPECT_EQ(FleetStore(m_store.path()).History(QStringLiteral("a")).size(), 1);
}

TEST_F(FleetRun, TheProcessStopCutsEveryStationAndStoresNoImage)
{
    std::atomic_bool stop {false};
    FleetRunOptions options = Options(FleetCommand::Backup);
    // The run polls this flag. One job makes the stations run one after the other, so b waits
    // behind a.
    options.Stop = &stop;
    options.Jobs = 1;
    // The stop comes while the first station is being read; the second
    // station never starts.
    options.Progress = [&stop](const FleetProgress& progress) {
        if (progress.Percent >= 50)
            stop = true;
    };
    const FleetReport report = RunFleet({Station(QStringLiteral("a")), Station(QStringLiteral("b"))}, options);
    // A is cut in the middle of its read and b before it starts. Both rows must read Cancelled and
    // Cut, with nothing stored.
    for (const FleetStationResult& row : report.Stations) {
        EXPECT_EQ(row.Outcome, FleetOutcome::Failed);
        EXPECT_EQ(row.Result, Results::Cancelled);
        EXPECT_TRUE(row.Cut);
        EXPECT_TRUE(StoredImages(row.Station.Name).isEmpty());
    }
    // The port factory was never called for b.
    EXPECT_EQ(Made.count(QStringLiteral("b")), 0u) << "a station not started when the stop came is never opened";
}

TEST_F(FleetRun, ACriticalReportEndsThatStationAlone)
{
    // The fault fields and the CriticalReport arguments are given as they stand. The test checks
    // only how the run treats the report.
    Recipes[QStringLiteral("alarm")] = [](VirtualController& c) {
        SimFaults faults;
        faults.ReportInPlaceOf = 3;
        faults.AfterReply = VirtualController::CriticalReport(7, QByteArray("\x01", 1));
        c.SetFaults(faults);
    };
    const FleetReport report = RunFleet({Station(QStringLiteral("alarm")), Station(QStringLiteral("calm"))}, Options(FleetCommand::Backup));
    const FleetStationResult& alarm = Row(report, QStringLiteral("alarm"));
    // The report ends this station with DeviceReport and a message, and no image is stored. The
    // other station on its own thread still ends New.
    EXPECT_EQ(alarm.Result, Results::DeviceReport);
    EXPECT_FALSE(alarm.Message.isEmpty());
    EXPECT_TRUE(StoredImages(QStringLiteral("alarm")).isEmpty());
    EXPECT_EQ(Row(report, QStringLiteral("calm")).Outcome, FleetOutcome::New);
}

// A station on a serial line (a pseudo-terminal here) beside the in-process
// ones: its port's driver watch starts on the station's thread without a
// complaint, and the image is the same as the in-process controller's.
TEST_F(FleetRun, AStationOnASerialLineIsBackedUpAsTheOthers)
{
    VirtualController controller;
    // The pseudo-terminal serves this controller. Start must succeed, or there is no device path
    // to open.
    PtyServer line(controller);
    ASSERT_TRUE(line.Start());
    FleetStation serial;
    serial.Name = QStringLiteral("serial");
    // A device path, not "SIM:", so the fixture's factory hands it to PortForName.
    serial.Port = line.DevicePath();
    FleetReport report;
    {
        // Qt's messages are collected only while complaints lives. The expectation inside the
        // block needs the run to have produced none.
        const QtComplaints complaints;
        report = RunFleet({serial, Station(QStringLiteral("demo"))}, Options(FleetCommand::Backup));
        EXPECT_EQ(QtComplaints::Text(), QString());
    }
    const FleetStationResult& row = Row(report, QStringLiteral("serial"));
    EXPECT_EQ(row.Outcome, FleetOutcome::New) << qPrintable(row.Message);
    // Both controllers are unconfigured, so the serial station's image must equal the in-process
    // one byte for byte.
    EXPECT_EQ(Bytes(row.Image), Bytes(Row(report, QStringLiteral("demo")).Image));
}

TEST_F(FleetRun, ARestoreWritesTheLastImageAndRefusesAStationWithoutOne)
{
    Recipes[QStringLiteral("a")] = [](VirtualController& c) { c.SetParamValue(0, 36, "000777"); };
    // The stored image holds the value the recipe set.
    RunFleet({Station(QStringLiteral("a"))}, Options(FleetCommand::Backup));

    // The controller has lost the value since; the restore puts it back.
    Recipes[QStringLiteral("a")] = {};
    // The restore takes a password, which a backup here never needed.
    FleetRunOptions options = Options(FleetCommand::Restore);
    options.Password = QStringLiteral("1234");
    // "none" has no stored image, so it has nothing to restore.
    const FleetReport report = RunFleet({Station(QStringLiteral("a")), Station(QStringLiteral("none"))}, options);

    const FleetStationResult& a = Row(report, QStringLiteral("a"));
    EXPECT_EQ(a.Outcome, FleetOutcome::Restored) << qPrintable(a.Message);
    // The image written is the latest one in a's folder.
    EXPECT_EQ(a.Image, FleetStore(m_store.path()).LastImage(QStringLiteral("a")));
    const FleetStationResult& none = Row(report, QStringLiteral("none"));
    EXPECT_EQ(none.Outcome, FleetOutcome::Failed);
    EXPECT_EQ(none.Result, Results::FileUnreadable);
    // The station is refused before the port factory is ever called for it.
    EXPECT_EQ(Made.count(QStringLiteral("none")), 0u) << "nothing is opened for a station with no image";
}
} // namespace
