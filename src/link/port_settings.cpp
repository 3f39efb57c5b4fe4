/*
 * Converts line settings to and from the "ComPort" settings group. LoadPortSettings copies the
 * group into a map, and PortSettingsFromStored reads each value over a default PortSettings,
 * keeping the default where a value is absent or unreadable. SavePortSettings clears the group and
 * writes every field: enums by name, flags as Yes/No, and characters as printable text or "#" and
 * the code. The name lists here are indexed by enum value, so their order must match the enum
 * declarations.
 */
#include "link/port_settings.h"

#include <QSettings>

#include <array>

namespace {
// Rates stored by their number; any other rate is saved as "Custom" with the value under
// "CustomBaudRate", e.g. 250000 gives BaudRate=Custom and CustomBaudRate=250000.
constexpr std::array StandardRates = {110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                                      19200, 38400, 56000, 57600, 115200, 128000, 256000};

// Position i of each list is the name of enum value i: ReadName turns an index back into the enum
// and the save indexes by int(enum), so reordering a list or an enum changes what stored files
// mean.
const QStringList StopBitsNames = {QStringLiteral("1"), QStringLiteral("1.5"), QStringLiteral("2")};
const QStringList ParityNames = {QStringLiteral("None"), QStringLiteral("Odd"), QStringLiteral("Even"),
                                 QStringLiteral("Mark"), QStringLiteral("Space")};
const QStringList RtsNames = {QStringLiteral("Disable"), QStringLiteral("Enable"),
                              QStringLiteral("Handshake"), QStringLiteral("Toggle")};
const QStringList DtrNames = {QStringLiteral("Disable"), QStringLiteral("Enable"),
                              QStringLiteral("Handshake")};

QString YesNo(bool value)
{
    return value ? QStringLiteral("Yes") : QStringLiteral("No");
}

// An absent key keeps the fallback, but a present value other than "Yes" in any case reads as
// false, e.g. "true" or "1" gives false.
bool ReadYesNo(const QVariantMap& store, const QString& name, bool fallback)
{
    if (!store.contains(name))
        return fallback;
    return store.value(name).toString().compare(QLatin1String("Yes"), Qt::CaseInsensitive) == 0;
}

// An enumerated value stored by name; an unknown name keeps the old value.
template <typename Enum>
Enum ReadName(const QVariantMap& store, const QString& name, const QStringList& names, Enum fallback)
{
    // An absent key reads as an empty string, which no name equals, so the fallback stays; the
    // match is case-sensitive, so "none" keeps the old value.
    const int index = names.indexOf(store.value(name).toString());
    return index < 0 ? fallback : Enum(index);
}

int ReadInt(const QVariantMap& store, const QString& name, int fallback)
{
    bool ok = false;
    const int value = store.value(name).toInt(&ok);
    // A value that is not a number, or is negative, keeps the fallback; 0 is taken.
    return ok && value >= 0 ? value : fallback;
}

// A stored time-out: a value outside 0..MaxPortTimeoutMs keeps the default.
int ReadTimeout(const QVariantMap& store, const QString& name, int fallback)
{
    const int value = ReadInt(store, name, fallback);
    // ReadInt has already refused negatives, so only the upper limit is checked here.
    return value <= MaxPortTimeoutMs ? value : fallback;
}
} // namespace

bool ReadCanWaitForever(const PortTimeouts& timeouts)
{
    // Only the two total values decide; the interval is not looked at, so constant 0 and
    // multiplier 0 count as waiting for ever even with an interval of 200.
    return timeouts.ReadTotalConstant <= 0 && timeouts.ReadTotalMultiplier <= 0;
}

// On Windows the built-in default is proposed whatever ports are present; elsewhere the first
// present port is proposed, and the default only when none is present.
QString FirstStartPortName(const QStringList& present)
{
#ifdef Q_OS_WIN
    Q_UNUSED(present);
    return PortSettings().Port;
#else
    return present.isEmpty() ? PortSettings().Port : present.first();
#endif
}

bool IsStandardBaudRate(int rate)
{
    return std::find(StandardRates.begin(), StandardRates.end(), rate) != StandardRates.end();
}

QString FlowControlName(const PortSettings& s)
{
    // "Hardware" is exactly CTS output flow with RTS handshake and neither DSR flow nor DTR
    // handshake; "Software" needs both XON/XOFF directions; any other mix, such as CTS flow alone
    // or only XonXoffIn, is "Custom".
    const bool hardware = s.OutCtsFlow || s.OutDsrFlow || s.Rts == RtsControl::Handshake
                          || s.Dtr == DtrControl::Handshake;
    const bool software = s.XonXoffIn || s.XonXoffOut;
    if (!hardware && !software)
        return QStringLiteral("None");
    if (hardware && !software && s.OutCtsFlow && s.Rts == RtsControl::Handshake && !s.OutDsrFlow
        && s.Dtr != DtrControl::Handshake)
        return QStringLiteral("Hardware");
    if (software && !hardware && s.XonXoffIn && s.XonXoffOut)
        return QStringLiteral("Software");
    return QStringLiteral("Custom");
}

// Space (32), control characters and bytes above 127 become "#" plus the decimal code, e.g. XON 17
// gives "#17" and 0 gives "#0"; the unsigned char cast keeps 200 as "#200" rather than a negative
// number.
QString CharToStored(char c)
{
    const int code = static_cast<unsigned char>(c);
    if (code >= 33 && code <= 127)
        return QString(QLatin1Char(c));
    return QLatin1Char('#') + QString::number(code);
}

// "#17" gives 17; a "#" with a non-number or a code outside 0..255 keeps the fallback. A lone "#"
// fails the size test and is read as the character '#' itself, and any other text longer than one
// character keeps the fallback.
char StoredToChar(const QString& text, char fallback)
{
    if (text.startsWith(QLatin1Char('#')) && text.size() > 1) {
        bool ok = false;
        const int code = text.mid(1).toInt(&ok);
        return ok && code >= 0 && code <= 255 ? char(code) : fallback;
    }
    if (text.size() == 1 && text[0].unicode() < 256)
        return char(text[0].unicode());
    return fallback;
}

PortSettings LoadPortSettings(QSettings& store)
{
    store.beginGroup(QStringLiteral("ComPort"));
    QVariantMap group;
    for (const QString& key : store.childKeys())
        group.insert(key, store.value(key));
    store.endGroup();
    return PortSettingsFromStored(group);
}

PortSettings PortSettingsFromStored(const QVariantMap& store)
{
    PortSettings s;
    if (store.contains(QStringLiteral("Port")))
        s.Port = store.value(QStringLiteral("Port")).toString();
    // The rate is "Custom" with a positive "CustomBaudRate", or a positive number; any other text,
    // e.g. "fast" or "0", keeps the default.
    const QString rate = store.value(QStringLiteral("BaudRate")).toString();
    if (rate == QLatin1String("Custom")) {
        // A rate of 0 is no rate: the default stays.
        if (const int custom = ReadInt(store, QStringLiteral("CustomBaudRate"), 0); custom > 0)
            s.BaudRate = custom;
    } else if (bool ok = false; rate.toInt(&ok) > 0 && ok)
        s.BaudRate = rate.toInt();
    s.StopBits = ReadName(store, QStringLiteral("StopBits"), StopBitsNames, s.StopBits);
    // Values outside 5..8 keep the default, including an absent key, which reads as 0.
    if (const int bits = store.value(QStringLiteral("DataBits")).toInt(); bits >= 5 && bits <= 8)
        s.DataBits = bits;
    s.Parity = ReadName(store, QStringLiteral("Parity"), ParityNames, s.Parity);
    s.EventChar = StoredToChar(store.value(QStringLiteral("EventChar")).toString(), s.EventChar);
    s.DiscardNull = ReadYesNo(store, QStringLiteral("DiscardNull"), s.DiscardNull);
    s.ParityCheck = ReadYesNo(store, QStringLiteral("Parity.Check"), s.ParityCheck);
    s.ParityReplace = ReadYesNo(store, QStringLiteral("Parity.Replace"), s.ParityReplace);
    s.ParityReplaceChar = StoredToChar(store.value(QStringLiteral("Parity.ReplaceChar")).toString(),
                                       s.ParityReplaceChar);
    s.OutputBufferSize = ReadInt(store, QStringLiteral("Buffer.OutputSize"), s.OutputBufferSize);
    s.InputBufferSize = ReadInt(store, QStringLiteral("Buffer.InputSize"), s.InputBufferSize);
    PortTimeouts& t = s.Timeouts;
    t.ReadInterval = ReadTimeout(store, QStringLiteral("Timeouts.ReadInterval"), t.ReadInterval);
    t.ReadTotalConstant = ReadTimeout(store, QStringLiteral("Timeouts.ReadTotalConstant"), t.ReadTotalConstant);
    t.ReadTotalMultiplier = ReadTimeout(store, QStringLiteral("Timeouts.ReadTotalMultiplier"), t.ReadTotalMultiplier);
    t.WriteTotalConstant = ReadTimeout(store, QStringLiteral("Timeouts.WriteTotalConstant"), t.WriteTotalConstant);
    t.WriteTotalMultiplier = ReadTimeout(store, QStringLiteral("Timeouts.WriteTotalMultiplier"), t.WriteTotalMultiplier);
    // For example, a stored ReadTotalConstant 0 and ReadTotalMultiplier 0 reset all three read
    // values to their defaults (200, 50, 800); the write time-outs stay as read.
    if (ReadCanWaitForever(t)) {
        const PortTimeouts defaults;
        t.ReadInterval = defaults.ReadInterval;
        t.ReadTotalMultiplier = defaults.ReadTotalMultiplier;
        t.ReadTotalConstant = defaults.ReadTotalConstant;
    }
    s.Rts = ReadName(store, QStringLiteral("FlowControl.ControlRTS"), RtsNames, s.Rts);
    s.Dtr = ReadName(store, QStringLiteral("FlowControl.ControlDTR"), DtrNames, s.Dtr);
    s.DsrSensitivity = ReadYesNo(store, QStringLiteral("FlowControl.DSRSensitivity"), s.DsrSensitivity);
    s.OutCtsFlow = ReadYesNo(store, QStringLiteral("FlowControl.OutCTSFlow"), s.OutCtsFlow);
    s.OutDsrFlow = ReadYesNo(store, QStringLiteral("FlowControl.OutDSRFlow"), s.OutDsrFlow);
    s.TxContinueOnXoff = ReadYesNo(store, QStringLiteral("FlowControl.TxContinueOnXoff"), s.TxContinueOnXoff);
    s.XonXoffIn = ReadYesNo(store, QStringLiteral("FlowControl.XonXoffIn"), s.XonXoffIn);
    s.XonXoffOut = ReadYesNo(store, QStringLiteral("FlowControl.XonXoffOut"), s.XonXoffOut);
    s.XoffChar = StoredToChar(store.value(QStringLiteral("FlowControl.XoffChar")).toString(), s.XoffChar);
    s.XonChar = StoredToChar(store.value(QStringLiteral("FlowControl.XonChar")).toString(), s.XonChar);
    return s;
}

void SavePortSettings(const PortSettings& s, QSettings& store)
{
    store.beginGroup(QStringLiteral("ComPort"));
    store.remove(QString()); // a stale "CustomBaudRate" must not outlive a standard rate
    store.setValue(QStringLiteral("Port"), s.Port);
    // 115200 is written as "115200"; 250000 is written as "Custom" with 250000 beside it, and the
    // load turns that back into 250000.
    if (IsStandardBaudRate(s.BaudRate)) {
        store.setValue(QStringLiteral("BaudRate"), QString::number(s.BaudRate));
    } else {
        store.setValue(QStringLiteral("BaudRate"), QStringLiteral("Custom"));
        store.setValue(QStringLiteral("CustomBaudRate"), s.BaudRate);
    }
    store.setValue(QStringLiteral("StopBits"), StopBitsNames[int(s.StopBits)]);
    store.setValue(QStringLiteral("DataBits"), QString::number(s.DataBits));
    store.setValue(QStringLiteral("Parity"), ParityNames[int(s.Parity)]);
    // PortSettingsFromStored never reads this summary back; the separate FlowControl.* keys carry
    // the settings.
    store.setValue(QStringLiteral("FlowControl"), FlowControlName(s));
    store.setValue(QStringLiteral("EventChar"), CharToStored(s.EventChar));
    store.setValue(QStringLiteral("DiscardNull"), YesNo(s.DiscardNull));
    store.setValue(QStringLiteral("Parity.Check"), YesNo(s.ParityCheck));
    store.setValue(QStringLiteral("Parity.Replace"), YesNo(s.ParityReplace));
    store.setValue(QStringLiteral("Parity.ReplaceChar"), CharToStored(s.ParityReplaceChar));
    store.setValue(QStringLiteral("Buffer.OutputSize"), s.OutputBufferSize);
    store.setValue(QStringLiteral("Buffer.InputSize"), s.InputBufferSize);
    const PortTimeouts& t = s.Timeouts;
    store.setValue(QStringLiteral("Timeouts.ReadInterval"), t.ReadInterval);
    store.setValue(QStringLiteral("Timeouts.ReadTotalConstant"), t.ReadTotalConstant);
    store.setValue(QStringLiteral("Timeouts.ReadTotalMultiplier"), t.ReadTotalMultiplier);
    store.setValue(QStringLiteral("Timeouts.WriteTotalConstant"), t.WriteTotalConstant);
    store.setValue(QStringLiteral("Timeouts.WriteTotalMultiplier"), t.WriteTotalMultiplier);
    store.setValue(QStringLiteral("FlowControl.ControlRTS"), RtsNames[int(s.Rts)]);
    store.setValue(QStringLiteral("FlowControl.ControlDTR"), DtrNames[int(s.Dtr)]);
    store.setValue(QStringLiteral("FlowControl.DSRSensitivity"), YesNo(s.DsrSensitivity));
    store.setValue(QStringLiteral("FlowControl.OutCTSFlow"), YesNo(s.OutCtsFlow));
    store.setValue(QStringLiteral("FlowControl.OutDSRFlow"), YesNo(s.OutDsrFlow));
    store.setValue(QStringLiteral("FlowControl.TxContinueOnXoff"), YesNo(s.TxContinueOnXoff));
    store.setValue(QStringLiteral("FlowControl.XonXoffIn"), YesNo(s.XonXoffIn));
    store.setValue(QStringLiteral("FlowControl.XonXoffOut"), YesNo(s.XonXoffOut));
    store.setValue(QStringLiteral("FlowControl.XoffChar"), CharToStored(s.XoffChar));
    store.setValue(QStringLiteral("FlowControl.XonChar"), CharToStored(s.XonChar));
    store.endGroup();
}
