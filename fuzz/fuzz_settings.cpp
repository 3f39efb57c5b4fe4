// The stored settings as the window and nm40-cli take them at start: every
// value of the port group, however damaged, gives settings a port can use
// (rates and bits it knows, time-outs that end, a read that cannot wait for
// ever).
#include "base/ini_file.h"
#include "link/port_settings.h"
#include "fuzz_app.h"


#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    StartFuzzApp();
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));

    // The settings file as a profile: its "ComPort" group by key.
    IniFile ini;
    ini.LoadFromBytes(input);
    QVariantMap group;
    for (const IniFile::Entry& entry : ini.Entries(QStringLiteral("ComPort")))
        group.insert(entry.first, entry.second);
    const PortSettings s = PortSettingsFromStored(group);

    const PortTimeouts& t = s.Timeouts;
    for (const int ms : {t.ReadInterval, t.ReadTotalConstant, t.ReadTotalMultiplier, t.WriteTotalConstant,
                         t.WriteTotalMultiplier})
        if (ms < 0 || ms > MaxPortTimeoutMs)
            std::abort();
    if (ReadCanWaitForever(t) || s.BaudRate <= 0 || s.DataBits < 5 || s.DataBits > 8)
        std::abort();
    (void)FlowControlName(s);
    return 0;
}
