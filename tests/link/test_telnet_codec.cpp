// The Telnet stream of a device server, decoded and built byte by byte, and
// the network port names.
#include "link/network_address.h"
#include "link/telnet_codec.h"
#include "support/built_in_texts.h"
#include "support/byte_list.h"

#include <gtest/gtest.h>

namespace {

using Kind = TelnetEvent::Kind;

// Data gathers the output of every Feed call. Events are taken once, after the last piece.
struct Decoded
{
    QByteArray Data;
    std::vector<TelnetEvent> Events;
};

// The stream fed in pieces cut at the given offsets.
Decoded Decode(const QByteArray& stream, const std::vector<qsizetype>& cuts = {})
{
    TelnetDecoder decoder;
    Decoded out;
    // The cuts are absolute offsets in rising order. Each piece runs from the previous cut to this
    // one, and whatever follows the last cut is fed at the end.
    qsizetype from = 0;
    for (const qsizetype cut : cuts) {
        decoder.Feed(stream.mid(from, cut - from), out.Data);
        from = cut;
    }
    decoder.Feed(stream.mid(from), out.Data);
    // Events are taken only after all pieces, so a command split over several pieces must come out
    // once, whole.
    out.Events = decoder.TakeEvents();
    return out;
}
} // namespace

TEST(TelnetCodec, EscapeDoublesEveryIac)
{
    const struct
    {
        QByteArray Data;
        QByteArray Sent;
    } rows[] = {
        {{}, {}},
        {"\x01" "00A", "\x01" "00A"},
        {Bytes({0xFF}), Bytes({0xFF, 0xFF})},
        {Bytes({'a', 0xFF, 0xFF, 'b'}), Bytes({'a', 0xFF, 0xFF, 0xFF, 0xFF, 'b'})},
        {Bytes({0xFE, 0xFF, 0xF0}), Bytes({0xFE, 0xFF, 0xFF, 0xF0})},
    };
    for (const auto& row : rows)
        EXPECT_EQ(TelnetEscape(row.Data), row.Sent) << row.Data.toHex().constData();
}

TEST(TelnetCodec, ComPortCommandsAsTheServerReadsThem)
{
    // Rates big endian; an IAC inside a value doubled, or the server would
    // read the rest as a command.
    EXPECT_EQ(ComPortBaudRate(9600), Bytes({0xFF, 0xFA, 44, 1, 0x00, 0x00, 0x25, 0x80, 0xFF, 0xF0}));
    // A rate of 0xFF puts a 0xFF in the last value byte. It is doubled, so the command is 11 bytes
    // instead of 10.
    EXPECT_EQ(ComPortBaudRate(0xFF), Bytes({0xFF, 0xFA, 44, 1, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xF0}));
    // Both the purge command and its value sit as single bytes after the option byte 44.
    EXPECT_EQ(ComPortCommand(Telnet::PurgeData, Telnet::PurgeBoth), Bytes({0xFF, 0xFA, 44, 12, 3, 0xFF, 0xF0}));
    // Option 44 is the Telnet::ComPort value, as this expectation shows.
    EXPECT_EQ(TelnetCommand(Telnet::Will, Telnet::ComPort), Bytes({0xFF, 0xFB, 44}));
}

TEST(TelnetCodec, DecodesDataAndCommandsHoweverTheReadsCutThem)
{
    const struct
    {
        const char* Name;
        QByteArray Stream;
        QByteArray Data;
        std::vector<TelnetEvent> Events;
    } rows[] = {
        {"plain data", "\x01" "00A\x02", "\x01" "00A\x02", {}},
        {"doubled IAC is one data byte", Bytes({'x', 0xFF, 0xFF, 'y'}), Bytes({'x', 0xFF, 'y'}), {}},
        // What a device server says first on a new connection.
        {"greeting",
         Bytes({0xFF, 0xFB, 0x03, 0xFF, 0xFD, 0x03, 0xFF, 0xFB, 0x01, 0xFF, 0xFE, 0x01, 0xFF, 0xFD, 0x00, 0xFF, 0xFB, 0x00,
                0xFF, 0xFD, 44}),
         {},
         {{Kind::Will, 3, {}}, {Kind::Do, 3, {}}, {Kind::Will, 1, {}}, {Kind::Dont, 1, {}}, {Kind::Do, 0, {}},
          {Kind::Will, 0, {}}, {Kind::Do, 44, {}}}},
        {"rate answer between data bytes",
         Bytes({'a', 0xFF, 0xFA, 44, 101, 0x00, 0x00, 0x25, 0x80, 0xFF, 0xF0, 'b'}), "ab",
         {{Kind::Subnegotiation, 44, Bytes({101, 0x00, 0x00, 0x25, 0x80})}}},
        {"doubled IAC inside a subnegotiation",
         Bytes({0xFF, 0xFA, 44, 101, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xF0}), {},
         {{Kind::Subnegotiation, 44, Bytes({101, 0x00, 0x00, 0x00, 0xFF})}}},
        {"commands without options carry nothing", Bytes({'a', 0xFF, 0xF1, 'b', 0xFF, 0xF9, 'c'}), "abc", {}},
        // A subnegotiation never closed: the next command is still taken.
        {"unclosed subnegotiation", Bytes({0xFF, 0xFA, 44, 107, 0xFF, 0xFB, 0x00, 'z'}), "z", {{Kind::Will, 0, {}}}},
    };
    for (const auto& row : rows) {
        // Each row is decoded three ways, all of which must agree: whole, at every single cut
        // point, and byte by byte. The decoder therefore has to keep a half-read command between
        // Feed calls.
        const Decoded whole = Decode(row.Stream);
        EXPECT_EQ(whole.Data, row.Data) << row.Name;
        EXPECT_EQ(whole.Events, row.Events) << row.Name;
        // Every cut into two reads, and byte by byte.
        for (qsizetype cut = 1; cut < row.Stream.size(); ++cut) {
            const Decoded split = Decode(row.Stream, {cut});
            EXPECT_EQ(split.Data, row.Data) << row.Name << ", cut at " << cut;
            EXPECT_EQ(split.Events, row.Events) << row.Name << ", cut at " << cut;
        }
        std::vector<qsizetype> everyByte;
        for (qsizetype i = 1; i < row.Stream.size(); ++i)
            everyByte.push_back(i);
        const Decoded bytewise = Decode(row.Stream, everyByte);
        EXPECT_EQ(bytewise.Data, row.Data) << row.Name << ", byte by byte";
        EXPECT_EQ(bytewise.Events, row.Events) << row.Name << ", byte by byte";
    }
}

TEST(TelnetCodec, EveryByteValueSurvivesTheRoundTrip)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all += char(b);
    all += all; // IAC next to every other value
    // The escaped stream is 514 bytes, since each of the two 0xFF values is doubled. The cuts give
    // four pieces: 0 to 7, 7 to 300, 300 to 301, and 301 to 514.
    const Decoded decoded = Decode(TelnetEscape(all), {7, 300, 301});
    EXPECT_EQ(decoded.Data, all);
    // Every 0xFF was escaped, so no event may come out.
    EXPECT_TRUE(decoded.Events.empty());
}

TEST(TelnetCodec, AnOverlongSubnegotiationIsDroppedAndTheStreamGoesOn)
{
    QByteArray stream = Bytes({0xFF, 0xFA, 44});
    // The payload is four times MaxPayload, and both cuts fall inside it.
    stream += QByteArray(TelnetDecoder::MaxPayload * 4, 'q');
    stream += Bytes({0xFF, 0xF0, 'd', 0xFF, 0xFA, 44, 112, 3, 0xFF, 0xF0});
    const Decoded decoded = Decode(stream, {10, 100});
    // The overlong subnegotiation yields nothing, yet the data byte after it is kept. The next
    // subnegotiation still comes out with its payload {112, 3}.
    EXPECT_EQ(decoded.Data, "d");
    ASSERT_EQ(decoded.Events.size(), 1u);
    EXPECT_EQ(decoded.Events[0].Payload, Bytes({112, 3}));
}

TEST(TelnetCodec, AResetForgetsACommandInTheMiddle)
{
    TelnetDecoder decoder;
    QByteArray data;
    // 'a' is delivered before the subnegotiation begins. The subnegotiation is left open when
    // Reset comes.
    decoder.Feed(Bytes({'a', 0xFF, 0xFA, 44, 101}), data);
    decoder.Reset();
    decoder.Feed(QByteArray("bc"), data);
    // After the reset, 'b' and 'c' are plain data rather than part of the dropped command, and no
    // event is left behind.
    EXPECT_EQ(data, "abc");
    EXPECT_TRUE(decoder.TakeEvents().empty());
}

// An empty subclass, so the address tests share BuiltInTextsTest's set-up.
class NetworkAddressTest : public BuiltInTextsTest
{
};

TEST_F(NetworkAddressTest, ReadsTheNamesOfBothModes)
{
    const struct
    {
        const char* Name;
        NetworkMode Mode;
        const char* Host;
        int Port;
    } rows[] = {
        {"rfc2217://192.168.1.20:4001", NetworkMode::Rfc2217, "192.168.1.20", 4001},
        {"tcp://127.0.0.1:2000", NetworkMode::RawTcp, "127.0.0.1", 2000},
        {"RFC2217://station-7.local:65535", NetworkMode::Rfc2217, "station-7.local", 65535},
        {"tcp://[::1]:1", NetworkMode::RawTcp, "::1", 1},
        {"tcp://[fe80::1:2]:23", NetworkMode::RawTcp, "fe80::1:2", 23},
    };
    for (const auto& row : rows) {
        const QString name = QLatin1String(row.Name);
        EXPECT_TRUE(IsNetworkPortName(name)) << row.Name;
        QString error;
        const std::optional<NetworkAddress> address = ParseNetworkAddress(name, &error);
        ASSERT_TRUE(address) << row.Name << ": " << qPrintable(error);
        EXPECT_EQ(*address, (NetworkAddress {row.Mode, QLatin1String(row.Host), quint16(row.Port)})) << row.Name;
        // Written back the same (the scheme in small letters).
        EXPECT_EQ(NetworkPortName(*address), name.toLower()) << row.Name;
    }
}

TEST_F(NetworkAddressTest, RefusesWhatCannotBeReachedAndSaysWhy)
{
    const struct
    {
        const char* Name;
        const char* Said;
    } rows[] = {
        {"tcp://127.0.0.1", "Адрес порта \"tcp://127.0.0.1\": ожидается rfc2217://узел:порт или tcp://узел:порт"},
        {"rfc2217://", "ожидается rfc2217://узел:порт"},
        {"tcp://:2000", "неверное имя узла \"\""},
        {"tcp://host name:2000", "неверное имя узла \"host name\""},
        {"tcp://[::1:2000", "ожидается rfc2217://узел:порт"},
        {"tcp://[zz::1]:2000", "неверное имя узла \"zz::1\""},
        {"tcp://host:0", "номер порта \"0\", допускается 1..65535"},
        {"tcp://host:65536", "номер порта \"65536\""},
        {"tcp://host:+80", "номер порта \"+80\""},
        {"tcp://host: 80", "номер порта \" 80\""},
        {"tcp://host:", "номер порта \"\""},
        {"tcp://host:00000080", "номер порта \"00000080\""},
    };
    for (const auto& row : rows) {
        QString error;
        // Each name must fail to parse, with an error text that contains the row's fragment.
        EXPECT_FALSE(ParseNetworkAddress(QLatin1String(row.Name), &error)) << row.Name;
        EXPECT_TRUE(error.contains(QString::fromUtf8(row.Said))) << row.Name << ": " << qPrintable(error);
    }
    // A serial device name is no network name.
    for (const char* name : {"COM6", "/dev/ttyUSB0", "DEMO", "tcp:/host:1", "telnet://host:23"})
        EXPECT_FALSE(IsNetworkPortName(QLatin1String(name))) << name;
}
