/*
 * Turns one request into the bytes the tool receives, each with its due time: the echo, if any,
 * then the controller's reply, with bytes spaced one line time apart at PaceBaud.
 */
#include "sim/line_timing.h"

#include "sim/virtual_controller.h"

std::chrono::nanoseconds ByteTime(int baud)
{
    if (baud <= 0)
        return std::chrono::nanoseconds(0);
    // A byte is 10 bits. At 9600 baud that gives 1041666 ns, about 1.04 ms; a baud of 0 or less
    // gives zero, so every byte is due at once.
    return std::chrono::nanoseconds(10'000'000'000LL / baud);
}

std::vector<TimedByte> ScheduleAnswer(VirtualController& controller, const QByteArray& request,
                                      const LineOptions& line,
                                      std::chrono::steady_clock::time_point requestStart)
{
    const auto byteTime = ByteTime(line.PaceBaud);
    std::vector<TimedByte> bytes;
    // RequestCount is read before Answer runs, and it is compared after adding one.
    const bool echo = line.Echo || (line.EchoOnly > 0 && controller.RequestCount() + 1 == std::size_t(line.EchoOnly));
    if (echo)
        for (qsizetype i = 0; i < request.size(); ++i)
            bytes.push_back({request[i], requestStart + byteTime * (i + 1)});
    const QByteArray reply = controller.Answer(request);
    // At 9600 baud, a 23-byte request with DelayMs 0 gets its first reply byte at 24 byte times,
    // about 25 ms.
    const auto replyStart = requestStart + byteTime * request.size()
                            + std::chrono::milliseconds(controller.Faults().DelayMs);
    for (qsizetype i = 0; i < reply.size(); ++i)
        bytes.push_back({reply[i], replyStart + byteTime * (i + 1)});
    return bytes;
}
