/*
 * Builds, for 1, 8 and then 64 stations, a fresh set of paced virtual controllers, each behind its
 * own ser2net, and writes their ports into a station list. It then times nm40-cli through
 * RunProgram twice over: a plain save-image on single stations, then one fleet backup over the
 * whole list. The stations of a count live only for that pass and are torn down before the next
 * count is built.
 */
#include "bench_fleet.h"

#include "bench_operations.h"
#include "sim/pty_server.h"
#include "support/ser2net.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {
constexpr int Baud = 9600;

// One station of the bench: its controller on a paced pseudo-terminal, and
// the device server in front of it.
struct BenchStation
{
    // Controller is declared before Line, so it is built first and Line is handed a controller
    // that already exists.
    BenchStation()
        : Line(Controller, LineOptions {false, Baud})
    {
        // The device server needs the pseudo-terminal's path, so it starts only after Line has
        // started; an empty Failure means both are up.
        Failure = Line.Start() ? Server.Start(Line.DevicePath(), Ser2net::Mode::Rfc2217) : QStringLiteral("no pseudo-terminal");
    }
    VirtualController Controller;
    PtyServer Line;
    Ser2net Server;
    QString Failure;
};
} // namespace

void BenchFleet(const QString& folder, const QString& binDir)
{
    std::printf("\nFleet backup: stations at %d baud, each behind its own ser2net (RFC 2217, default settings);\n"
                "ratio: the fleet's time / the slowest station's own save-image (target <= 1.10 for 8, <= 1.20 for 64)\n",
                Baud);
    if (Ser2net::Program().isEmpty()) {
        std::printf("  n/a: ser2net is not installed (Debian package ser2net)\n");
        return;
    }
    const QString cli = QDir(binDir).filePath(QStringLiteral("nm40-cli"));
    const QStringList environment {QStringLiteral("XDG_CONFIG_HOME=") + folder};
    std::printf("  %-9s %12s %14s %8s %10s %12s\n", "stations", "fleet ms", "save-image ms", "ratio", "peak MiB", "CPU / wall");
    for (const int count : {1, 8, 64}) {
        // Held by pointer so a station never moves as the vector grows, which keeps Line bound to
        // that station's own Controller.
        std::vector<std::unique_ptr<BenchStation>> stations;
        QString list = QStringLiteral("name,port,baud\n");
        for (int i = 0; i < count; ++i) {
            stations.push_back(std::make_unique<BenchStation>());
            if (!stations.back()->Failure.isEmpty()) {
                std::printf("  %-9d n/a: %s\n", count, qPrintable(stations.back()->Failure));
                // One station that cannot start ends the whole fleet benchmark, the larger counts
                // included.
                return;
            }
            // For example, the first station gives the row "s1,<its port name>,9600".
            list += QStringLiteral("s%1,%2,%3\n").arg(i + 1).arg(stations.back()->Server.PortName()).arg(Baud);
        }
        const QString file = QDir(folder).filePath(QStringLiteral("stations%1.csv").arg(count));
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        out.write(list.toUtf8());
        out.close();

        // The slowest of (up to 8) stations' own save-image, one after the other.
        double slowest = -1;
        // For 64 stations only s1 to s8 are timed, so there are never more than eight single runs.
        for (int i = 0; i < std::min(count, 8); ++i) {
            const ProcessRun own = RunProgram(cli,
                                              {QStringLiteral("--port"), stations[size_t(i)]->Server.PortName(), QStringLiteral("--baud"),
                                               QString::number(Baud), QStringLiteral("save-image"),
                                               QDir(folder).filePath(QStringLiteral("own.conf"))},
                                              environment);
            slowest = std::max(slowest, own.Ms);
        }
        const QString store = QDir(folder).filePath(QStringLiteral("store%1").arg(count));
        // Emptied first so the backup writes into a store that holds nothing from an earlier pass.
        QDir(store).removeRecursively();
        const ProcessRun fleet = RunProgram(cli,
                                            {QStringLiteral("fleet"), QStringLiteral("backup"), file, QStringLiteral("--store"), store,
                                             QStringLiteral("--jobs"), QString::number(count)},
                                            environment);
        // A negative time marks a failed run; this count's row is skipped and the next count still
        // runs.
        if (fleet.Ms < 0 || slowest < 0) {
            std::printf("  %-9d n/a: a run failed\n", count);
            continue;
        }
        // For example, a fleet time of 1100 ms against a slowest time of 1000 ms prints a ratio of
        // 1.100. Peak KiB is shown in MiB, and a CPU / wall figure above 1 means the backup kept
        // more than one processor busy.
        std::printf("  %-9d %12.1f %14.1f %8.3f %10.1f %12.3f\n", count, fleet.Ms, slowest, fleet.Ms / slowest,
                    double(fleet.PeakKb) / 1024.0, fleet.CpuMs / fleet.Ms);
    }
}
