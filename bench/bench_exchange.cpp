// Times whole exchanges over a pseudo-terminal against the virtual controller,
// which paces its bytes at the line's rate, and prints how the measured time
// compares with the line's own time: 2 x 23 bytes x 10 bits / baud.
#include "link/exchange.h"
#include "link/serial_port.h"
#include "sim/pty_server.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {
struct Result
{
    double MedianMs;
    double LineMs;
};

Result Measure(int baud, int count)
{
    VirtualController controller;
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

    std::vector<double> times;
    for (int i = 0; i < count + 3; ++i) {
        // Parameter 3: its reply differs from the request, as nearly every
        // reply does (a reply equal to its request costs a short look for
        // the reply behind an echo until the line is known to have none).
        QByteArray frame = BuildFrame(0, 'A', "03", "0", "00", "00");
        const auto start = std::chrono::steady_clock::now();
        const ExchangeResult result = engine.Exchange(frame, true);
        const auto end = std::chrono::steady_clock::now();
        if (result != Results::Ok) {
            std::fprintf(stderr, "exchange failed: %d\n", ResultCode(result));
            std::exit(1);
        }
        if (i >= 3) // the first exchanges warm up both ends
            times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], 2.0 * FrameLength * 10.0 * 1000.0 / baud};
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    std::printf("%-8s %12s %12s %8s %8s\n", "baud", "line ms", "median ms", "ratio", "target");
    const struct { int Baud; double Target; } rows[] = {{9600, 1.03}, {115200, 1.15}};
    bool met = true;
    for (const auto& row : rows) {
        const Result r = Measure(row.Baud, count);
        const double ratio = r.MedianMs / r.LineMs;
        met = met && ratio <= row.Target;
        std::printf("%-8d %12.3f %12.3f %8.3f %8.2f\n", row.Baud, r.LineMs, r.MedianMs, ratio, row.Target);
    }
    std::printf("%s\n", met ? "within target" : "OVER TARGET");
    return 0;
}
