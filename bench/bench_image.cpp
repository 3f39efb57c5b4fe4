// Times the creation of an image of a full controller (12 sides, 48 hoses)
// over a pseudo-terminal against the virtual controller, which paces its
// bytes at the line's rate, and prints how the time compares with the line
// time of the exchanges the job made: exchanges x 2 x 23 bytes x 10 bits /
// baud. Prints, never judges.
#include "base/lang_table.h"
#include "base/progress_reporter.h"
#include "image/image_jobs.h"
#include "link/commands.h"
#include "link/exchange.h"
#include "link/serial_port.h"
#include "sim/pty_server.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

namespace {
// Drops every report and never signals a cancel, so the job runs to its end and prints nothing.
class QuietProgress : public ProgressReporter
{
public:
    void SetProgressRange(int, const QString&) override {}
    bool ReportProgress(int, const QString&) override { return true; }
    bool CancelFlag() const override { return false; }
};

// Seconds is the measured wall time, LineSeconds is what the job's exchanges take on the line
// alone, and Exchanges is how many requests the controller received.
struct Result
{
    double Seconds;
    double LineSeconds;
    std::size_t Exchanges;
};

Result Measure(int baud, const QString& file)
{
    VirtualController controller;
    // Fills every side and hose to give the full controller the image is taken of: sides numbered
    // 1 to 12 and hoses numbered 1 to 48.
    controller.WithState([](SimState& state) {
        for (int s = 0; s < 12; ++s)
            state.Sides.Sides[s] = SimSides::Side {s + 1, 4, 4};
        for (int h = 0; h < 48; ++h)
            state.Sides.Hoses[h] = SimSides::Hose {h + 1, true};
    });
    PtyServer server(controller, LineOptions {false, baud});
    if (!server.Start()) {
        std::fprintf(stderr, "cannot create a pseudo-terminal\n");
        std::exit(1);
    }
    SerialPort port;
    PortSettings settings;
    settings.Port = server.DevicePath();
    settings.BaudRate = baud;
    port.SetSettings(settings);
    port.Open();
    ExchangeEngine engine(port);
    DeviceCommands commands(engine);
    QuietProgress progress;
    Sides known {};
    ImageJob job {commands, progress, known};

    // Cleared just before timing, so the count below holds only the requests the image job sent.
    controller.ClearRequests();
    const auto start = std::chrono::steady_clock::now();
    const CreateImageResult result = CreateImage(job, file);
    const auto end = std::chrono::steady_clock::now();
    if (!result.Written) {
        std::fprintf(stderr, "the image was not made: %s\n", qPrintable(result.Error));
        std::exit(1);
    }
    const std::size_t exchanges = controller.Requests().size();
    // Each request counts as one exchange; for example, 500 exchanges at 9600 baud give 500 x 2 x
    // 23 x 10 / 9600 = 23.958 line seconds.
    return {std::chrono::duration<double>(end - start).count(), double(exchanges) * 2.0 * 23 * 10 / baud, exchanges};
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    FillDefaultLangTable();
    // Both rows write the same file in this folder, the second over the first; the folder is
    // removed when main returns.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bench.conf"));
    std::printf("image of 12 sides, 48 hoses\n");
    std::printf("%-8s %10s %10s %10s %8s %8s\n", "baud", "exchanges", "line s", "measured s", "ratio", "target");
    const struct { int Baud; double Target; } rows[] = {{9600, 1.03}, {115200, 1.15}};
    for (const auto& row : rows) {
        // Each row builds its own controller, pseudo-terminal and port, so the two rates share no
        // state.
        const Result r = Measure(row.Baud, file);
        std::printf("%-8d %10zu %10.3f %10.3f %8.3f %8.2f\n", row.Baud, r.Exchanges, r.LineSeconds, r.Seconds,
                    r.Seconds / r.LineSeconds, row.Target);
    }
    return 0;
}
