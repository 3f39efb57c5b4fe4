/*
 * Checks how port settings are written to and read back from an INI store under the ComPort group,
 * how read time-outs become a deadline, and which port name a first start picks. Each fixture test
 * gets a fresh temporary INI file, so a load from it shows the defaults, and a save followed by a
 * load must give an equal PortSettings. Stored values that cannot be read, lie beyond the limits,
 * or would let a read wait for ever keep their defaults. ReadDeadline turns PortTimeouts and a
 * byte count into a point in time, moved by ByteArrived and capped by an ExchangeReadBound.
 */
#include "link/port_settings.h"
#include "link/read_deadline.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
class PortSettingsTest : public ::testing::Test
{
protected:
    QTemporaryDir Dir;
    // Dir is declared before Store, so the directory exists when Store is built on a file inside
    // it and is removed only after Store is gone.
    QSettings Store {Dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
};
} // namespace

TEST_F(PortSettingsTest, NoStoredKeyGivesTheDefaults)
{
    const PortSettings s = LoadPortSettings(Store);
    EXPECT_EQ(s.Port, QStringLiteral("COM6"));
    EXPECT_EQ(s.BaudRate, 9600);
    EXPECT_EQ(s.DataBits, 8);
    EXPECT_EQ(s.StopBits, StopBits::One);
    EXPECT_EQ(s.Parity, Parity::None);
    EXPECT_EQ(s.Rts, RtsControl::Toggle);
    EXPECT_EQ(s.Dtr, DtrControl::Enable);
    // As the tests read them, the first three time-outs are ReadInterval, ReadTotalMultiplier and
    // ReadTotalConstant, followed by the two write values.
    EXPECT_EQ(s.Timeouts, (PortTimeouts {200, 50, 800, 50, 200}));
}

TEST_F(PortSettingsTest, StoredFormRoundTrips)
{
    PortSettings s;
    s.Port = QStringLiteral("/dev/ttyUSB1");
    s.BaudRate = 115200;
    s.DataBits = 7;
    s.StopBits = StopBits::Two;
    s.Parity = Parity::Mark;
    s.Rts = RtsControl::Enable;
    s.Dtr = DtrControl::Disable;
    s.XonChar = 'Q';
    s.Timeouts = {10, 20, 30, 40, 50};
    SavePortSettings(s, Store);
    // Beyond the round trip, the raw strings are checked: parity is stored by name, a printable
    // XonChar as itself, and the XoffChar default as "#19"; a standard rate leaves no
    // CustomBaudRate key.
    EXPECT_EQ(LoadPortSettings(Store), s);

    Store.beginGroup(QStringLiteral("ComPort"));
    const struct { const char* Name; const char* Value; } stored[] = {
        {"BaudRate", "115200"}, {"StopBits", "2"}, {"DataBits", "7"}, {"Parity", "Mark"},
        {"FlowControl", "None"}, {"EventChar", "#0"}, {"DiscardNull", "No"},
        {"FlowControl.ControlRTS", "Enable"}, {"FlowControl.ControlDTR", "Disable"},
        {"FlowControl.XonChar", "Q"}, {"FlowControl.XoffChar", "#19"},
    };
    for (const auto& row : stored)
        EXPECT_EQ(Store.value(QLatin1String(row.Name)).toString(), QLatin1String(row.Value)) << row.Name;
    EXPECT_FALSE(Store.contains(QStringLiteral("CustomBaudRate")));
    EXPECT_EQ(Store.value(QStringLiteral("Timeouts.ReadTotalConstant")).toInt(), 30);
}

TEST_F(PortSettingsTest, CustomRateIsStoredAndRestored)
{
    PortSettings s;
    s.BaudRate = 250000;
    SavePortSettings(s, Store);
    // 250000 is not among the standard rates, so BaudRate holds the word Custom and the number
    // goes into CustomBaudRate.
    EXPECT_EQ(Store.value(QStringLiteral("ComPort/BaudRate")).toString(), QStringLiteral("Custom"));
    EXPECT_EQ(Store.value(QStringLiteral("ComPort/CustomBaudRate")).toInt(), 250000);
    EXPECT_EQ(LoadPortSettings(Store).BaudRate, 250000);

    // Back to a standard rate: the old custom value goes.
    s.BaudRate = 56000;
    SavePortSettings(s, Store);
    EXPECT_EQ(Store.value(QStringLiteral("ComPort/BaudRate")).toString(), QStringLiteral("56000"));
    EXPECT_FALSE(Store.contains(QStringLiteral("ComPort/CustomBaudRate")));
}

TEST_F(PortSettingsTest, YesIsReadWithoutRegardToCaseAndBadValuesKeepDefaults)
{
    // "yES" counts as yes whatever its case, while "true" is not taken as yes; an unknown parity
    // name, 9 data bits, a non-numeric interval and Custom without a CustomBaudRate key each keep
    // their default.
    Store.setValue(QStringLiteral("ComPort/FlowControl.OutCTSFlow"), QStringLiteral("yES"));
    Store.setValue(QStringLiteral("ComPort/DiscardNull"), QStringLiteral("true"));
    Store.setValue(QStringLiteral("ComPort/Parity"), QStringLiteral("Sometimes"));
    Store.setValue(QStringLiteral("ComPort/DataBits"), QStringLiteral("9"));
    Store.setValue(QStringLiteral("ComPort/Timeouts.ReadInterval"), QStringLiteral("soon"));
    Store.setValue(QStringLiteral("ComPort/BaudRate"), QStringLiteral("Custom")); // no CustomBaudRate
    const PortSettings s = LoadPortSettings(Store);
    EXPECT_TRUE(s.OutCtsFlow);
    EXPECT_FALSE(s.DiscardNull);
    EXPECT_EQ(s.Parity, Parity::None);
    EXPECT_EQ(s.DataBits, 8);
    EXPECT_EQ(s.Timeouts.ReadInterval, 200);
    EXPECT_EQ(s.BaudRate, 9600);
}

// A damaged settings file must not make an exchange wait for weeks or a
// port open at no rate: values beyond what the settings dialog and the
// command line take keep their defaults, the limit itself is taken.
TEST_F(PortSettingsTest, StoredValuesBeyondTheLimitsKeepTheDefaults)
{
    // 2147483647 and MaxPortTimeoutMs + 1 are over the limit and fall back to 200 and 800, while
    // MaxPortTimeoutMs itself is taken as the multiplier; -1, an eleven-digit value and a custom
    // rate of 0 also keep the defaults.
    Store.setValue(QStringLiteral("ComPort/Timeouts.ReadInterval"), 2147483647);
    Store.setValue(QStringLiteral("ComPort/Timeouts.ReadTotalConstant"), MaxPortTimeoutMs + 1);
    Store.setValue(QStringLiteral("ComPort/Timeouts.ReadTotalMultiplier"), MaxPortTimeoutMs);
    Store.setValue(QStringLiteral("ComPort/Timeouts.WriteTotalConstant"), -1);
    Store.setValue(QStringLiteral("ComPort/Timeouts.WriteTotalMultiplier"), QStringLiteral("99999999999"));
    Store.setValue(QStringLiteral("ComPort/BaudRate"), QStringLiteral("Custom"));
    Store.setValue(QStringLiteral("ComPort/CustomBaudRate"), 0);
    const PortSettings s = LoadPortSettings(Store);
    EXPECT_EQ(s.Timeouts, (PortTimeouts {200, MaxPortTimeoutMs, 800, 50, 200}));
    EXPECT_EQ(s.BaudRate, 9600);
}

TEST(PortSettingsChars, PrintableAsThemselvesOthersAsCodes)
{
    // Characters from '!' up to 0x7F are stored as themselves; space, control bytes and bytes
    // above 127 are stored as '#' plus the decimal code, e.g. '\xC0' is stored as "#192".
    const struct { char C; const char* Stored; } rows[] = {
        {'!', "!"}, {'\x7F', "\x7F"}, {' ', "#32"}, {'\0', "#0"}, {'\x11', "#17"}, {'\xC0', "#192"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(CharToStored(row.C), QLatin1String(row.Stored));
        EXPECT_EQ(StoredToChar(QLatin1String(row.Stored), 'x'), row.C);
    }
    // "#999" does not fit in a byte and the empty string has no code, so both give back the
    // fallback 'x'.
    EXPECT_EQ(StoredToChar(QStringLiteral("#999"), 'x'), 'x');
    EXPECT_EQ(StoredToChar(QString(), 'x'), 'x');
}

TEST(ReadTimeouts, AReadWithoutATotalTimeoutCouldWaitForEver)
{
    // A read can wait for ever when both total values are zero; an interval alone does not help
    // because it only runs once a first byte has come.
    const struct { PortTimeouts Timeouts; bool Forever; } rows[] = {
        {{0, 0, 0, 50, 200}, true},
        {{200, 0, 0, 50, 200}, true}, // the interval only runs once a byte has come
        {{0, 0, 800, 0, 0}, false},
        {{0, 50, 0, 0, 0}, false},
        {{200, 50, 800, 50, 200}, false},
    };
    for (const auto& row : rows) {
        const PortTimeouts& t = row.Timeouts;
        EXPECT_EQ(ReadCanWaitForever(t), row.Forever) << t.ReadInterval << "/" << t.ReadTotalMultiplier << "/"
                                                      << t.ReadTotalConstant;
        // The deadline of a read agrees: none at all before a byte.
        const ReadDeadline::Clock::time_point start {};
        const ReadDeadline deadline(t, 22, start);
        EXPECT_EQ(deadline.RemainingMs(start) < 0, row.Forever);
    }
}

TEST(ReadTimeouts, TheIntervalEndsAReadBeforeTheTotal)
{
    using namespace std::chrono_literals;
    const ReadDeadline::Clock::time_point start {};
    // Total: 60000 + 22 × 5 = 60110 ms from start. A byte at 100 ms moves the deadline to 100 + 50
    // = 150 ms, which is earlier, so it wins; 30 ms remain at 120 ms and 0 (not negative) at 150
    // ms.
    ReadDeadline deadline({50, 5, 60000, 0, 0}, 22, start);
    EXPECT_EQ(deadline.RemainingMs(start), 60000 + 22 * 5);
    deadline.ByteArrived(start + 100ms);
    EXPECT_EQ(deadline.Deadline(), start + 150ms);
    EXPECT_EQ(deadline.RemainingMs(start + 120ms), 30);
    EXPECT_EQ(deadline.RemainingMs(start + 150ms), 0);
}

// The three read time-outs at their stored maximum would let one silent
// exchange wait twenty minutes for its first byte and as long again for the
// rest: every read of an exchange ends by the exchange's bound, counted from
// its start, whatever the time-outs and however far the reply has come.
TEST(ReadTimeouts, EveryReadOfAnExchangeEndsByItsBound)
{
    using namespace std::chrono_literals;
    // Passing bound.End() caps every deadline at begun + ExchangeReadLimitMs, so each row ends
    // there and has the limit minus its start time left when the read starts.
    const PortTimeouts longest {MaxPortTimeoutMs, MaxPortTimeoutMs, MaxPortTimeoutMs, 0, 0};
    const ReadDeadline::Clock::time_point begun {};
    ExchangeReadBound bound;
    bound.ExchangeBegins(begun);
    const auto end = begun + std::chrono::milliseconds(ExchangeReadLimitMs);
    ASSERT_EQ(bound.End(), end);
    const struct
    {
        const char* What;
        PortTimeouts Timeouts;
        int Bytes;
        std::chrono::milliseconds ReadStarts;
        std::chrono::milliseconds ByteAt; // < 0: none came
    } rows[] = {
        {"the first byte", longest, 1, 0ms, -1ms},
        {"the rest, after a first byte late in the exchange", longest, 22, 29000ms, -1ms},
        {"the rest, its interval running from a byte", longest, 22, 1000ms, 2000ms},
        {"a read without any total time-out", {200, 0, 0, 0, 0}, 22, 0ms, -1ms},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.What);
        ReadDeadline deadline(row.Timeouts, row.Bytes, begun + row.ReadStarts, bound.End());
        if (row.ByteAt >= 0ms)
            deadline.ByteArrived(begun + row.ByteAt);
        EXPECT_EQ(deadline.Deadline(), end);
        EXPECT_EQ(deadline.RemainingMs(begun + row.ReadStarts), (ExchangeReadLimitMs - row.ReadStarts.count()));
    }
    // Time-outs shorter than the bound are kept as they are.
    const ReadDeadline ordinary(PortTimeouts {}, 22, begun + 100ms, bound.End());
    // 100 + 800 + 22 × 50 = 2000 ms from begun, earlier than the bound, so the ordinary deadline
    // stands.
    EXPECT_EQ(ordinary.Deadline(), begun + 100ms + 800ms + 22 * 50ms);
    // The next exchange has its own bound.
    bound.ExchangeBegins(begun + 40s);
    EXPECT_EQ(bound.End(), begun + 40s + std::chrono::milliseconds(ExchangeReadLimitMs));
}

TEST_F(PortSettingsTest, StoredReadTimeoutsThatCouldWaitForEverFallBackToTheDefaults)
{
    PortSettings s;
    // All three read values at zero could wait for ever, so the read part falls back to 200, 50
    // and 800 while the write values 7 and 9 are kept; a lone total constant of 5 is enough to
    // keep the stored values.
    s.Timeouts = {0, 0, 0, 7, 9};
    SavePortSettings(s, Store);
    const PortTimeouts loaded = LoadPortSettings(Store).Timeouts;
    EXPECT_EQ(loaded, (PortTimeouts {200, 50, 800, 7, 9}));

    s.Timeouts = {0, 0, 5, 7, 9}; // a total time-out alone is enough
    SavePortSettings(s, Store);
    EXPECT_EQ(LoadPortSettings(Store).Timeouts, s.Timeouts);
}

TEST(FirstStartPortName, TheFirstSerialPortPresent)
{
#ifdef Q_OS_WIN
    // On Windows the list has no effect: COM1 is present, yet COM6 comes back. Elsewhere the first
    // name present is taken, and an empty list gives COM6.
    EXPECT_EQ(FirstStartPortName({QStringLiteral("COM1")}), QStringLiteral("COM6"));
#else
    EXPECT_EQ(FirstStartPortName({QStringLiteral("ttyS0"), QStringLiteral("ttyUSB0")}), QStringLiteral("ttyS0"));
    EXPECT_EQ(FirstStartPortName({}), QStringLiteral("COM6"));
#endif
}
