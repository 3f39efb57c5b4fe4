// Bytes that arrive between exchanges, in chunks of any size: the receive
// path that looks for critical-error reports. Never more than one report is
// shown, and nothing crashes.
#include "fuzz_port.h"
#include "link/exchange.h"
#include "fuzz_app.h"


#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    StartFuzzApp();

    FuzzPort port;
    ExchangeEngine engine(port);
    int reports = 0;
    engine.SetFatalReportHandler([&](const QString&) { ++reports; });
    // The first byte of each chunk gives the length of the chunk.
    std::size_t at = 0;
    while (at < size) {
        const std::size_t length = std::min<std::size_t>(data[at] % 32, size - at - 1);
        port.Arrive(QByteArray(reinterpret_cast<const char*>(data + at + 1), qsizetype(length)));
        QCoreApplication::processEvents();
        at += length + 1;
    }
    if (reports > 1)
        std::abort();
    return 0;
}
