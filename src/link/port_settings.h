#pragma once
// Line settings of the serial port and their stored form (settings group
// "ComPort"). One instance belongs to the port object for the whole run.
#include <QString>
#include <QStringList>
#include <QVariantMap>

class QSettings;

enum class StopBits { One, OneAndHalf, Two };
enum class Parity { None, Odd, Even, Mark, Space };
enum class RtsControl { Disable, Enable, Handshake, Toggle };
enum class DtrControl { Disable, Enable, Handshake };

// Read and write time-outs with the meaning of the Win32 communication
// time-outs, all in milliseconds (a multiplier is per byte).
struct PortTimeouts
{
    int ReadInterval = 200;
    int ReadTotalMultiplier = 50;
    int ReadTotalConstant = 800;
    int WriteTotalMultiplier = 50;
    int WriteTotalConstant = 200;

    friend bool operator==(const PortTimeouts&, const PortTimeouts&) = default;
};

// The longest time-out taken, in milliseconds (ten minutes): from the command
// line and from the stored settings alike, so a damaged value cannot make an
// exchange wait for days.
inline constexpr int MaxPortTimeoutMs = 600000;

// With no total read time-out a read waits for its first byte for ever:
// the window freezes on a silent line. The interval time-out only runs
// once a byte has come.
bool ReadCanWaitForever(const PortTimeouts& timeouts);

struct PortSettings
{
    QString Port = QStringLiteral("COM6");
    int BaudRate = 9600;
    int DataBits = 8;
    ::StopBits StopBits = StopBits::One;
    ::Parity Parity = Parity::None;
    RtsControl Rts = RtsControl::Toggle;
    DtrControl Dtr = DtrControl::Enable;
    bool OutCtsFlow = false;
    bool OutDsrFlow = false;
    bool DsrSensitivity = false;
    bool TxContinueOnXoff = false;
    bool XonXoffIn = false;
    bool XonXoffOut = false;
    char XonChar = 17;
    char XoffChar = 19;
    char EventChar = 0;
    bool DiscardNull = false;
    bool ParityCheck = false;
    bool ParityReplace = false;
    char ParityReplaceChar = 0;
    int InputBufferSize = 1024;
    int OutputBufferSize = 1024;
    PortTimeouts Timeouts;

    friend bool operator==(const PortSettings&, const PortSettings&) = default;
};

// The rates a port offers by name; any other rate is stored as "Custom".
bool IsStandardBaudRate(int rate);

// Summary of the flow settings: "Hardware", "Software", "None" or "Custom".
QString FlowControlName(const PortSettings& settings);

// A character as stored: itself when printable (33-127), else "#" + code.
QString CharToStored(char c);
char StoredToChar(const QString& text, char fallback);

// The port proposed when no port has been chosen yet: the first of the
// serial ports present where ports have no fixed "COMn" names, else the
// built-in "COM6".
QString FirstStartPortName(const QStringList& present);

// Loads every value present below the group "ComPort"; absent values keep
// their defaults, unreadable ones too, and read time-outs with which a read
// could wait for ever give way to the default read time-outs.
PortSettings LoadPortSettings(QSettings& store);
// The same from the values of that group, by key ("BaudRate",
// "Timeouts.ReadInterval"...).
PortSettings PortSettingsFromStored(const QVariantMap& values);
void SavePortSettings(const PortSettings& settings, QSettings& store);
