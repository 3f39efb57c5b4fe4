// Replies as they come off the line: the frame parser, and a parameter read
// through the exchange engine over a line that brings arbitrary bytes. A
// success must rest on a whole, valid reply to that very request.
#include "base/text1251.h"
#include "fuzz_port.h"
#include "link/commands.h"
#include "link/exchange.h"
#include "link/frame.h"
#include "fuzz_app.h"


#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    StartFuzzApp();

    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    ReplyFields fields;
    if (ParseReply(input, 0, 'A', fields) == Results::Ok) {
        if (input.size() < 23 || input.back() != CalcCheck(input.left(input.size() - 1)) || CharsToAddr(input[1], input[2]) != 0
            || input[3] != 'A')
            std::abort();
    }

    FuzzPort port;
    ExchangeEngine engine(port);
    DeviceCommands commands(engine);
    port.Reply = input;
    QString value;
    if (commands.ReadParamRaw(0, 12, value, false) == Results::Ok) {
        // The value must be field 2 of a valid reply to "read 12 at 00".
        bool found = false;
        for (qsizetype at = 0; at + 23 <= input.size() && !found; ++at) {
            const QByteArray frame = input.mid(at, 23);
            ReplyFields f;
            found = ParseReply(frame, 0, 'A', f) == Results::Ok && f.Field1 == "000012" && FromCp1251(f.Field2) == value;
        }
        if (!found)
            std::abort();
    }
    return 0;
}
