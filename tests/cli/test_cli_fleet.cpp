// nm40-cli fleet against a fleet on the network: virtual controllers served
// by nm40-sim --listen, one behind a real device server (ser2net in front of
// a pseudo-terminal), a silent one and an address where nothing listens.
// Backups, a second backup after one value changed, a check, a restore with
// and without --yes, a station killed mid-run, Ctrl+C, the stations file
// refused, the reports read back and the fleet's status.
#include "fleet/fleet_store.h"
#include "sim/pty_server.h"
#include "support/built_in_texts.h"
#include "support/cli_process.h"
#include "support/ser2net.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <signal.h>

namespace {
// One controller of the fleet: nm40-sim listening on a free port of
// 127.0.0.1 until the object goes.
class SimStation
{
public:
    explicit SimStation(const QStringList& extra = {})
    {
        QString program = qEnvironmentVariable("NM40_SIM");
        // When NM40_SIM is empty, the fallback is nm40-sim in the running test executable's own
        // directory, found through the Linux /proc/self/exe link.
        if (program.isEmpty())
            program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath() + QStringLiteral("/nm40-sim");
        // Port 0 lets the system pick a free port. That is why the chosen address has to be read
        // back from the simulator's output below.
        m_process.start(program, QStringList {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")} + extra);
        // If the start fails, m_port stays empty, and SetUp asserts on exactly that.
        if (!m_process.waitForStarted())
            return;
        QByteArray printed;
        // Each wait lasts up to 5 seconds, and the loop ends at the first wait that brings
        // nothing. A simulator that prints nothing therefore costs a single 5-second wait.
        while (printed.count('\n') < 2 && m_process.waitForReadyRead(5000))
            printed += m_process.readAllStandardOutput();
        const QList<QByteArray> lines = printed.split('\n');
        if (lines.size() >= 2)
            m_port = QString::fromLatin1(lines[1]).trimmed();
    }
    ~SimStation() { Kill(); }
    const QString& Port() const { return m_port; }
    // It kills and waits only while the process runs. A second call, or the destructor after an
    // explicit Kill, therefore does nothing.
    void Kill()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

private:
    QProcess m_process;
    QString m_port;
};

// Names are compared exactly. When no station matches, or the report could not be read, the result
// is an empty object, which the --only check relies on.
QJsonObject JsonStation(const QJsonDocument& report, const QString& name)
{
    for (const QJsonValue& station : report.object().value(QStringLiteral("stations")).toArray())
        if (station.toObject().value(QStringLiteral("name")).toString() == name)
            return station.toObject();
    return {};
}

// A file that cannot be opened reads as an empty array rather than as a failure.
QByteArray Bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class CliFleet : public BuiltInTextsTest
{
protected:
    void SetUp() override
    {
        BuiltInTextsTest::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        // An ASSERT that fails in SetUp ends SetUp, and googletest then skips the test body.
        for (const char* name : {"north", "south", "east"}) {
            m_sims[name] = std::make_unique<SimStation>();
            ASSERT_FALSE(m_sims[name]->Port().isEmpty()) << "nm40-sim did not listen";
        }
        // --silent gives a station that answers nothing. The backup test expects it to fail with
        // result 101 while the others succeed.
        m_sims["quiet"] = std::make_unique<SimStation>(QStringList {QStringLiteral("--silent")});
        ASSERT_FALSE(m_sims["quiet"]->Port().isEmpty());
        // The store path is only named here. It is created by the tool's backup or by the refusal
        // test's mkpath.
        m_store = Path(QStringLiteral("store"));
    }

    QString Path(const QString& name) const { return QDir(m_dir.path()).filePath(name); }

    // A stations file of the named stations (and any other rows given).
    QString StationsFile(const QStringList& names, const QString& more = {}, const QString& fileName = QStringLiteral("stations.csv"))
    {
        // The first line is a comment and the second names the five columns. Each station row
        // fills only name and port and leaves password, baud and echo empty.
        QString text = QStringLiteral("# the stations of the test\nname,port,password,baud,echo\n");
        for (const QString& name : names)
            text += name + QLatin1Char(',') + m_sims.at(name.toStdString())->Port() + QStringLiteral(",,,\n");
        // Extra rows go in as given, so a test can add stations that are not simulators, such as
        // 'gone' or 'served'.
        text += more;
        const QString path = Path(fileName);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
        // It has a password column: kept to its owner.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }

    // A missing file or malformed JSON gives a null document, and JsonStation then finds no
    // station in it.
    QJsonDocument Json(const QString& path) const { return QJsonDocument::fromJson(Bytes(path)); }

    QStringList Images(const QString& name) const
    {
        // Image names carry a stamp of eight digits, T, six digits, a dot, three digits and Z
        // after the station name, so sorting by name also sorts by that stamp.
        return QDir(QDir(m_store).filePath(name)).entryList({QStringLiteral("*.conf")}, QDir::Files, QDir::Name);
    }

    QTemporaryDir m_dir;
    // Keyed by station name. Destroying the map at the end of a test kills every simulator still
    // running.
    std::map<std::string, std::unique_ptr<SimStation>> m_sims;
    QString m_store;
};

TEST_F(CliFleet, BacksUpTheFleetThenStoresOnlyTheStationThatChanged)
{
    // A free port with nothing listening, so the 'gone' station's connection is refused.
    const QString closed = QStringLiteral("tcp://127.0.0.1:%1").arg(Ser2net::FreePort());
    const QString stations = StationsFile({"north", "south", "east", "quiet"}, QStringLiteral("gone,%1,,,\n").arg(closed));
    const QString json = Path(QStringLiteral("first.json"));
    const CliResult first = RunCli({"fleet", "backup", stations, "--store", m_store, "--json", json, "--html",
                                    Path(QStringLiteral("first.html"))});
    // Two failed stations end the whole run with status 1, while the other three are still backed
    // up.
    EXPECT_EQ(first.Status, 1) << qPrintable(first.Err);
    // The failed stations are listed in stations-file order, and the count of five includes the
    // extra 'gone' row.
    EXPECT_TRUE(first.Err.contains(QStringLiteral("2 of 5 stations failed: quiet, gone"))) << qPrintable(first.Err);

    const QJsonDocument report = Json(json);
    EXPECT_EQ(report.object().value(QStringLiteral("command")).toString(), QStringLiteral("backup"));
    for (const char* name : {"north", "south", "east"}) {
        const QJsonObject station = JsonStation(report, QString::fromLatin1(name));
        EXPECT_EQ(station.value(QStringLiteral("outcome")).toString(), QStringLiteral("new")) << name;
        EXPECT_EQ(Images(QString::fromLatin1(name)).size(), 1) << name;
        // The report gives the stored image's full path, made of store, station name and file
        // name.
        EXPECT_EQ(station.value(QStringLiteral("image")).toString(),
                  QDir(QDir(m_store).filePath(QString::fromLatin1(name))).filePath(Images(QString::fromLatin1(name)).value(0)));
        EXPECT_TRUE(first.Out.contains(QRegularExpression(QStringLiteral("^%1 +new ").arg(name), QRegularExpression::MultilineOption)))
            << qPrintable(first.Out);
    }
    const QJsonObject quiet = JsonStation(report, QStringLiteral("quiet"));
    EXPECT_EQ(quiet.value(QStringLiteral("outcome")).toString(), QStringLiteral("failed"));
    // The silent station fails with result 101. 'gone', whose port never opened, fails with 110,
    // the tool's port-failure result.
    EXPECT_EQ(quiet.value(QStringLiteral("result")).toInt(), 101);
    EXPECT_TRUE(quiet.value(QStringLiteral("image")).isNull());
    const QJsonObject gone = JsonStation(report, QStringLiteral("gone"));
    EXPECT_EQ(gone.value(QStringLiteral("result")).toInt(), 110);
    // The message carries the system's own text for ECONNREFUSED, taken in the local 8-bit
    // encoding.
    EXPECT_TRUE(gone.value(QStringLiteral("message")).toString().contains(QString::fromLocal8Bit(std::strerror(ECONNREFUSED))))
        << qPrintable(gone.value(QStringLiteral("message")).toString());

    // The stored image is what save-image makes of the same controller.
    const QString saved = Path(QStringLiteral("north.conf"));
    // save-image run directly against north must give a file byte for byte equal to the image the
    // fleet stored.
    ASSERT_EQ(RunCli({"--port", m_sims["north"]->Port(), "save-image", saved}).Status, 0);
    EXPECT_EQ(Bytes(QDir(QDir(m_store).filePath(QStringLiteral("north"))).filePath(Images(QStringLiteral("north")).value(0))),
              Bytes(saved));

    // One value changes at one station; the second backup stores that
    // station's image alone and names the code.
    ASSERT_EQ(RunCli({"--port", m_sims["south"]->Port(), "--password", "1234", "--raw", "--addr", "0", "--direct",
                      "write-param", "36", "000777"})
                  .Status,
              0);
    const QString second = Path(QStringLiteral("second.json"));
    // --only leaves quiet and gone out, so with the three working stations the run ends with 0.
    // --jobs 2 lets two stations run at once.
    const CliResult again = RunCli({"fleet", "backup", stations, "--store", m_store, "--only", "north,south,east", "--jobs", "2",
                                    "--json", second});
    EXPECT_EQ(again.Status, 0) << qPrintable(again.Err);
    const QJsonDocument secondReport = Json(second);
    // An unchanged station gets no second image, as the check of north's image count below
    // confirms.
    EXPECT_EQ(JsonStation(secondReport, QStringLiteral("north")).value(QStringLiteral("outcome")).toString(), QStringLiteral("unchanged"));
    EXPECT_EQ(JsonStation(secondReport, QStringLiteral("east")).value(QStringLiteral("outcome")).toString(), QStringLiteral("unchanged"));
    const QJsonObject south = JsonStation(secondReport, QStringLiteral("south"));
    EXPECT_EQ(south.value(QStringLiteral("outcome")).toString(), QStringLiteral("changed"));
    // The changed station's report lists each differing parameter. Here that is only code 36, with
    // its new value.
    const QJsonArray changes = south.value(QStringLiteral("changes")).toArray();
    ASSERT_EQ(changes.size(), 1) << qPrintable(QString::fromUtf8(QJsonDocument(south).toJson()));
    EXPECT_EQ(changes[0].toObject().value(QStringLiteral("code")).toInt(), 36);
    EXPECT_EQ(changes[0].toObject().value(QStringLiteral("new")).toString(), QStringLiteral("000777"));
    EXPECT_TRUE(JsonStation(secondReport, QStringLiteral("quiet")).isEmpty()) << "--only leaves the others out";
    EXPECT_EQ(Images(QStringLiteral("north")).size(), 1);
    EXPECT_EQ(Images(QStringLiteral("south")).size(), 2);

    // The status: every station's last backup; the silent one never saved.
    const CliResult status = RunCli({"fleet", "status", stations, "--store", m_store, "--older-than", "3"});
    // Stations without a recent backup make status end with 1. quiet and gone have none at all,
    // while the others were just saved.
    EXPECT_EQ(status.Status, 1) << qPrintable(status.Err);
    EXPECT_TRUE(status.Out.contains(QRegularExpression(QStringLiteral("^quiet .* failed .*never backed up$"), QRegularExpression::MultilineOption)))
        << qPrintable(status.Out);
    // south's row shows the outcome of its last backup, changed, and ends in 0.
    EXPECT_TRUE(status.Out.contains(QRegularExpression(QStringLiteral("^south .* changed .* 0$"), QRegularExpression::MultilineOption)))
        << qPrintable(status.Out);
    EXPECT_TRUE(status.Err.contains(QStringLiteral("2 of 5 stations need a backup: quiet, gone"))) << qPrintable(status.Err);
}

TEST_F(CliFleet, RestoresOnlyWithYesAndPutsTheStoredValueBack)
{
    // Only north and south are used here. The backup gives the store one image of each before
    // south's value is changed.
    const QString stations = StationsFile({"north", "south"});
    ASSERT_EQ(RunCli({"fleet", "backup", stations, "--store", m_store}).Status, 0);
    ASSERT_EQ(RunCli({"--port", m_sims["south"]->Port(), "--password", "1234", "--raw", "--addr", "0", "--direct",
                      "write-param", "36", "000777"})
                  .Status,
              0);
    // Reads parameter 36 at address 0 straight from south, trimmed, so its value can be compared
    // before and after a restore.
    const auto value = [&] {
        return RunCli({"--port", m_sims["south"]->Port(), "--raw", "--addr", "0", "--direct", "read-param", "36"}).Out.trimmed();
    };
    ASSERT_EQ(value(), QStringLiteral("000777"));

    // Without --yes: what would be written where, and nothing sent.
    const CliResult plan = RunCli({"fleet", "restore", stations, "--store", m_store});
    EXPECT_EQ(plan.Status, 0) << qPrintable(plan.Err);
    // The port is escaped because the loopback address in it contains dots.
    EXPECT_TRUE(plan.Out.contains(QRegularExpression(QStringLiteral("^south +%1 +.*south_\\d{8}T\\d{6}\\.\\d{3}Z\\.conf +\\d+$")
                                                          .arg(QRegularExpression::escape(m_sims["south"]->Port())),
                                                      QRegularExpression::MultilineOption)))
        << qPrintable(plan.Out);
    EXPECT_TRUE(plan.Err.contains(QStringLiteral("nothing was sent"))) << qPrintable(plan.Err);
    EXPECT_EQ(value(), QStringLiteral("000777"));

    // The password comes from the NM40_PASSWORD environment variable. The refusal test shows that
    // restore --yes with no password for a station ends with 64.
    const CliResult restored = RunCli({"fleet", "restore", stations, "--store", m_store, "--yes", "--only", "south"},
                                      {}, {{QStringLiteral("NM40_PASSWORD"), QStringLiteral("1234")}});
    EXPECT_EQ(restored.Status, 0) << qPrintable(restored.Err) << qPrintable(restored.Out);
    EXPECT_TRUE(restored.Out.contains(QRegularExpression(QStringLiteral("^south +restored "), QRegularExpression::MultilineOption)))
        << qPrintable(restored.Out);
    // The stored image was taken before 000777 was written, so a restore replaces that value. The
    // test checks only that the value differs.
    EXPECT_NE(value(), QStringLiteral("000777"));
}

TEST_F(CliFleet, AStationKilledMidRunFailsAloneAndCtrlCCutsTheRest)
{
    // Paced lines, so the run is still going when the test acts.
    SimStation slowA({QStringLiteral("--baud"), QStringLiteral("38400")});
    SimStation slowB({QStringLiteral("--baud"), QStringLiteral("38400")});
    // Returns the path, so a call can be passed straight to startFleet.
    const auto write = [&](const QString& name, const QString& text) {
        const QString path = Path(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
        return path;
    };
    // Starts the tool without waiting for it and makes stderr the read channel, so waitForSides
    // can watch the progress while the run goes on. Stdout is kept separate and read after the
    // end.
    const auto startFleet = [&](QProcess& tool, const QString& stations, const QString& json) {
        QTemporaryDir config;
        PrepareCli(tool, config.path());
        tool.setArguments({"fleet", "backup", stations, "--store", m_store, "--json", json});
        tool.setProcessChannelMode(QProcess::SeparateChannels);
        tool.setReadChannel(QProcess::StandardError);
        tool.start();
        ASSERT_TRUE(tool.waitForStarted());
    };
    // Waits until `count` paced stations are reading their sides' values.
    const auto waitForSides = [](QProcess& tool, int count) {
        QByteArray err;
        // The count runs over all stderr gathered so far. Each wait allows 20 seconds, and a wait
        // that times out ends the loop with fewer matches.
        while (err.count("\xd0\xbf\xd0\xb0\xd1\x80\xd0\xb0\xd0\xbc\xd0\xb5\xd1\x82\xd1\x80\xd0\xbe\xd0\xb2 \xd1\x81\xd1\x82\xd0\xbe\xd1\x80\xd0\xbe\xd0\xbd") < count
               && tool.waitForReadyRead(20000))
            err += tool.readAllStandardError();
        // If the tool had already ended, there would be nothing left to kill or interrupt mid-run.
        EXPECT_EQ(tool.state(), QProcess::Running) << err.constData();
        return err;
    };

    QProcess killed;
    const QString killedJson = Path(QStringLiteral("killed.json"));
    // Semicolons and only two columns: the stations file is accepted in this form too.
    startFleet(killed,
               write(QStringLiteral("paced.csv"), QStringLiteral("name;port\nslowA;%1\nslowB;%2\nnorth;%3\n")
                                                      .arg(slowA.Port(), slowB.Port(), m_sims["north"]->Port())),
               killedJson);
    // Both slow stations are under way, so killing slowB hits it in the middle of its backup.
    waitForSides(killed, 2);
    slowB.Kill();
    // The remaining stations finish, and slowB's failure alone makes the status 1.
    ASSERT_TRUE(killed.waitForFinished(120000));
    EXPECT_EQ(killed.exitCode(), 1);
    const QJsonDocument afterKill = Json(killedJson);
    EXPECT_EQ(JsonStation(afterKill, QStringLiteral("slowA")).value(QStringLiteral("outcome")).toString(), QStringLiteral("new"));
    EXPECT_EQ(JsonStation(afterKill, QStringLiteral("north")).value(QStringLiteral("outcome")).toString(), QStringLiteral("new"));
    const QJsonObject lost = JsonStation(afterKill, QStringLiteral("slowB"));
    EXPECT_EQ(lost.value(QStringLiteral("outcome")).toString(), QStringLiteral("failed"));
    // The lost station fails with 110, the port-failure result, and no image is kept for it.
    EXPECT_EQ(lost.value(QStringLiteral("result")).toInt(), 110) << qPrintable(lost.value(QStringLiteral("message")).toString());
    EXPECT_TRUE(Images(QStringLiteral("slowB")).isEmpty());

    // Ctrl+C: every station stops after its current exchange, nothing half
    // written, and the run ends as a cancelled job does.
    QFile::remove(QDir(QDir(m_store).filePath(QStringLiteral("slowA"))).filePath(Images(QStringLiteral("slowA")).value(0)));
    // slowA's image from the first run has just been removed, so any image found afterwards would
    // have to come from the interrupted run.
    QProcess interrupted;
    const QString cutJson = Path(QStringLiteral("cut.json"));
    startFleet(interrupted,
               write(QStringLiteral("paced2.csv"), QStringLiteral("name;port\nslowA;%1\nnorth;%2\n").arg(slowA.Port(), m_sims["north"]->Port())),
               cutJson);
    // Once slowA is under way, SIGINT, the signal Ctrl+C sends in a terminal, goes to the tool.
    waitForSides(interrupted, 1);
    ::kill(pid_t(interrupted.processId()), SIGINT);
    ASSERT_TRUE(interrupted.waitForFinished(60000));
    // A normal exit means the tool caught the signal and ended on its own. Its 107 is the status
    // the exit-status table gives a cancelled job.
    EXPECT_EQ(interrupted.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(interrupted.exitCode(), 107);
    const QString out = QString::fromLocal8Bit(interrupted.readAllStandardOutput());
    // These reads return only what waitForSides left unread, so the checks look for text printed
    // after the signal.
    const QString err = QString::fromLocal8Bit(interrupted.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("stations cut short (slowA"))) << qPrintable(err);
    EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("^slowA +failed "), QRegularExpression::MultilineOption))) << qPrintable(out);
    const QJsonObject cut = JsonStation(Json(cutJson), QStringLiteral("slowA"));
    EXPECT_EQ(cut.value(QStringLiteral("result")).toInt(), 107);
    // slowA's backup was cut short, so no partial image may be stored for it.
    EXPECT_TRUE(Images(QStringLiteral("slowA")).isEmpty()) << "no image of a station cut short";
}

TEST_F(CliFleet, ADeviceServerStationIsBackedUpAsTheOthers)
{
    // The test is skipped rather than failed where the ser2net program is missing.
    if (Ser2net::Program().isEmpty())
        GTEST_SKIP() << "ser2net is not installed (Debian package ser2net)";
    VirtualController controller;
    // PtyServer serves the virtual controller on a pseudo-terminal. ser2net opens that device and
    // offers it over RFC 2217 on a TCP port.
    PtyServer line(controller);
    ASSERT_TRUE(line.Start());
    Ser2net server;
    // An empty string from Start means ser2net is running.
    ASSERT_EQ(server.Start(line.DevicePath(), Ser2net::Mode::Rfc2217), QString());
    // This row fills baud (9600) and echo (no), the columns the simulator rows leave empty.
    const QString stations = StationsFile({"north"}, QStringLiteral("served,%1,,9600,no\n").arg(server.PortName()));
    const QString json = Path(QStringLiteral("served.json"));
    const CliResult run = RunCli({"fleet", "backup", stations, "--store", m_store, "--json", json});
    EXPECT_EQ(run.Status, 0) << qPrintable(run.Err);
    const QJsonObject served = JsonStation(Json(json), QStringLiteral("served"));
    EXPECT_EQ(served.value(QStringLiteral("outcome")).toString(), QStringLiteral("new"));
    // More than 100 exchanges shows that a full backup went through ser2net.
    EXPECT_GT(served.value(QStringLiteral("exchanges")).toInt(), 100);
    EXPECT_EQ(Images(QStringLiteral("served")).size(), 1);
}

// A command line or a stations file the run refuses: nothing is sent (no
// station is even opened: the silent station's address is never dialled).
TEST_F(CliFleet, RefusesAWrongCommandLineOrStationsFileBeforeSendingAnything)
{
    const QString good = StationsFile({"north"});
    const QString port = m_sims["north"]->Port();
    struct Case
    {
        const char* What;
        QString Stations; // the file's text; empty: the good file
        QStringList Extra;
        int Status;
        QString Told;
    };
    // Each case ends in 64 for the command line or 65 for the stations file. Told holds text the
    // error must contain: ':2:2:' is the port column of the second line, and the duplicate 'North'
    // shows that names are compared without case.
    const QList<Case> cases {
        {"no store", {}, {}, 64, QStringLiteral("takes --store DIR")},
        {"jobs zero", {}, {"--jobs", "0"}, 64, QStringLiteral("--jobs takes a number of lines from 1 to 256")},
        {"unknown station", {}, {"--only", "nowhere"}, 64, QStringLiteral("--only: no station \"nowhere\"")},
        {"missing column", QStringLiteral("name\nnorth\n"), {}, 65, QStringLiteral(":1:")},
        {"duplicate name", QStringLiteral("name,port\nnorth,%1\nNorth,%1\n").arg(port), {}, 65, QStringLiteral(":3:")},
        {"unsafe name", QStringLiteral("name,port\n../up,%1\n").arg(port), {}, 65, QStringLiteral(":2:1:")},
        {"bad port", QStringLiteral("name,port\nnorth,tcp://127.0.0.1\n"), {}, 65, QStringLiteral(":2:2:")},
        {"password too long", QStringLiteral("name,port,password\nnorth,%1,1234567\n").arg(port), {}, 65, QStringLiteral(":2:")},
        {"restore without a password", {}, {"--yes"}, 64, QStringLiteral("no write password for north")},
        {"an exchange log", {}, {"--log", Path(QStringLiteral("fleet.log"))}, 64, QStringLiteral("fleet keeps no exchange log")},
    };
    for (const Case& c : cases) {
        QString stations = good;
        // Each file case is written owner-only, so the permission check cannot be what refuses it.
        if (!c.Stations.isEmpty()) {
            stations = Path(QStringLiteral("case.csv"));
            QFile file(stations);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(c.Stations.toUtf8());
            file.close();
            QFile::setPermissions(stations, QFile::ReadOwner | QFile::WriteOwner);
        }
        // --yes makes the case a restore; every other case is a backup.
        QStringList args {"fleet", c.Extra.contains(QStringLiteral("--yes")) ? "restore" : "backup", stations};
        if (QLatin1String(c.What) != QLatin1String("no store")) {
            // The store exists for every case but 'no store', so an empty store afterwards shows
            // nothing was written.
            QDir().mkpath(m_store); // a restore reads a store that is there
            args << "--store" << m_store;
        }
        const CliResult run = RunCli(args + c.Extra);
        EXPECT_EQ(run.Status, c.Status) << c.What << ": " << qPrintable(run.Err);
        EXPECT_TRUE(run.Err.contains(c.Told)) << c.What << ": " << qPrintable(run.Err);
        EXPECT_TRUE(QDir(m_store).isEmpty()) << c.What << ": nothing may be stored";
        // The log case must be refused before the log file is even created.
        EXPECT_FALSE(QFile::exists(Path(QStringLiteral("fleet.log")))) << c.What;
    }

    // Passwords in a file others may read: refused, naming the mode and the mend.
    const QString shared = Path(QStringLiteral("shared.csv"));
    {
        QFile file(shared);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("name,port,password\nnorth,%1,1234\n").arg(port).toUtf8());
    }
    // Mode 0644 lets group and others read the password column.
    QFile::setPermissions(shared, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    const CliResult open = RunCli({"fleet", "backup", shared, "--store", m_store});
    EXPECT_EQ(open.Status, 65);
    // The message gives the mode in octal and the chmod 600 that would make the file acceptable.
    EXPECT_TRUE(open.Err.contains(QStringLiteral("0644")) && open.Err.contains(QStringLiteral("chmod 600"))) << qPrintable(open.Err);
    EXPECT_TRUE(QDir(m_store).isEmpty());
}
} // namespace
