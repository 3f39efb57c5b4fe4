// The Telnet stream of a device server as it comes off the network: decoded
// whole and cut into reads wherever the input says, the decoder must give
// the same data and commands, never more data than it was given, and data
// escaped for the server must come back unchanged with no command in it.
#include "link/telnet_codec.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {
struct Decoded
{
    QByteArray Data;
    std::vector<TelnetEvent> Events;
};

Decoded Decode(const QByteArray& stream, std::uint8_t step)
{
    TelnetDecoder decoder;
    Decoded out;
    // step 0: the whole stream at once; otherwise reads of step bytes.
    const qsizetype piece = step == 0 ? stream.size() : step;
    for (qsizetype at = 0; at < stream.size(); at += piece)
        decoder.Feed(stream.constData() + at, std::min(piece, stream.size() - at), out.Data);
    out.Events = decoder.TakeEvents();
    return out;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t step = data[0] % 8;
    const QByteArray input(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    const Decoded whole = Decode(input, 0);
    const Decoded pieces = Decode(input, step);
    if (whole.Data != pieces.Data || whole.Events != pieces.Events || whole.Data.size() > input.size())
        std::abort();
    for (const TelnetEvent& event : whole.Events)
        if (event.Payload.size() > TelnetDecoder::MaxPayload)
            std::abort();

    const Decoded escaped = Decode(TelnetEscape(input), step);
    if (escaped.Data != input || !escaped.Events.empty())
        std::abort();
    return 0;
}
