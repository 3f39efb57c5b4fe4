// The command line as a user types it, one argument per line of the input:
// whatever the arguments, the checks that run before the port is opened
// answer with an error text or let them pass, and what they let pass names
// a side, hose and address the line can carry.
#include "base/lang_table.h"
#include "cli/cli_run.h"
#include "params/param_catalogue.h"
#include "fuzz_app.h"

#include <QCommandLineParser>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    StartFuzzApp();
    static const bool texts = [] {
        FillDefaultLangTable();
        return true;
    }();
    (void)texts;

    QStringList args {QStringLiteral("nm40-cli")};
    for (const QByteArray& arg : QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)).split('\n'))
        args << QString::fromLocal8Bit(arg);
    QCommandLineParser parser;
    AddCliOptions(parser);
    if (!parser.parse(args))
        return 0;
    int addr = 0;
    if (!CheckCliOptions(parser, addr).isEmpty())
        return 0;
    if (addr < 0 || addr > 127)
        std::abort();
    int side = 0;
    int hose = 0;
    if (CliSideAndHose(parser, side, hose).isEmpty() && (side < 1 || side > 12 || hose < 1 || hose > 127))
        std::abort();
    // A device, a side and a hose parameter, one the catalogue lacks.
    for (const int code : {5, 22, 33, 3, 999}) {
        int address = -1;
        if (CliParamAddress(parser, code, addr, address).isEmpty() && (address < 0 || address > 127))
            std::abort();
    }
    return 0;
}
