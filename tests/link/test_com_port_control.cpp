// The com port control of a device server's line without a socket: the
// server's bytes go in, the bytes to be sent come out and are checked byte
// for byte, as the server reads them.
#include "link/com_port_control.h"
#include "support/byte_list.h"

#include <gtest/gtest.h>

namespace {

// IAC SB COM-PORT-OPTION payload IAC SE, the payload as given (no IAC in it).
QByteArray Sub(std::initializer_list<int> payload)
{
    return Bytes({0xFF, 0xFA, 44}) + Bytes(payload) + Bytes({0xFF, 0xF0});
}

// An IAC, a negotiation verb and an option number: three bytes.
QByteArray Verb(int verb, int option)
{
    return Bytes({0xFF, verb, option});
}

// The standard Telnet negotiation verb codes.
enum : int { Will = 0xFB, Wont = 0xFC, Do = 0xFD, Dont = 0xFE };

// Fed whole, then byte by byte into a control of its own: what comes back
// must not depend on how the network cut the stream.
struct Outcome
{
    QByteArray Data;
    QByteArray Replies;
};

Outcome FeedWhole(ComPortControl& control, const QByteArray& stream)
{
    Outcome out;
    control.Feed(stream, out.Data);
    // Replies() is read once, after the whole stream.
    out.Replies = control.Replies();
    return out;
}

Outcome FeedBytewise(ComPortControl& control, const QByteArray& stream)
{
    Outcome out;
    // Replies() is collected after every single byte and appended, so each call must return only
    // what arose since the previous call. Equal results in both modes show the parser keeps a
    // partly read command between Feed calls.
    for (const char c : stream) {
        control.Feed(&c, 1, out.Data);
        out.Replies += control.Replies();
    }
    return out;
}

// Only rate, data bits, parity and stop bits are set. RTS, DTR and flow fields keep the
// PortSettings defaults.
PortSettings Line(int rate, int dataBits, Parity parity, StopBits stopBits)
{
    PortSettings s;
    s.BaudRate = rate;
    s.DataBits = dataBits;
    s.Parity = parity;
    s.StopBits = stopBits;
    return s;
}
} // namespace

TEST(ComPortControl, OffersBinaryNoGoAheadAndTheComPortOption)
{
    ComPortControl control;
    // Options 0 and 3 are both offered with WILL and requested with DO, while option 44 is only
    // offered with WILL.
    EXPECT_EQ(control.Offer(), Bytes({0xFF, 0xFB, 0, 0xFF, 0xFD, 0, 0xFF, 0xFB, 3, 0xFF, 0xFD, 3, 0xFF, 0xFB, 44}));
    EXPECT_FALSE(control.OptionAccepted());
    // Neither flag is set until the server answers the offer of option 44.
    EXPECT_FALSE(control.OptionRefused());
}

TEST(ComPortControl, AnswersTheServersNegotiation)
{
    const struct
    {
        const char* Name;
        bool Offered; // this end's offer went out first
        QByteArray Server;
        // Only what this end must answer appears here. Agreement to something already offered
        // draws no reply, while echo (option 1) and unknown options such as 24 are declined. A
        // request met before any offer is agreed to once, however often it repeats.
        QByteArray Replies;
        // Set by the server's DO 44. A later DONT 44 does not clear it, and a WILL 44 from the
        // server does not set it.
        bool Accepted;
        // Set only when DONT 44 arrives with no DO 44 before it.
        bool Refused;
        // Bytes outside negotiation pass through in order, with the commands taken out.
        QByteArray Data;
    } rows[] = {
        {"agrees to all that was offered", true,
         Verb(Do, 0) + Verb(Will, 0) + Verb(Do, 3) + Verb(Will, 3) + Verb(Do, 44), {}, true, false, {}},
        // What a device server says first on a new connection.
        {"greeting with echo", true,
         Verb(Will, 3) + Verb(Do, 3) + Verb(Will, 1) + Verb(Dont, 1) + Verb(Do, 0) + Verb(Will, 0) + Verb(Do, 44),
         Verb(Dont, 1), true, false, {}},
        {"refuses the com port option", true, Verb(Dont, 44), {}, false, true, {}},
        {"takes back the option after agreeing: no refusal", true, Verb(Do, 44) + Verb(Dont, 44), {}, true, false, {}},
        {"options this end does not speak", true, Verb(Do, 24) + Verb(Will, 1), Verb(Wont, 24) + Verb(Dont, 1), false,
         false, {}},
        {"the server offering the com port option itself", true, Verb(Will, 44), Verb(Dont, 44), false, false, {}},
        {"a server that will not is let be", true, Verb(Wont, 0) + Verb(Wont, 3), {}, false, false, {}},
        {"data around the negotiation", true, "a" + Verb(Do, 44) + "b", {}, true, false, "ab"},
        // Asked before this end offered: agreed to, once however often asked.
        {"asked first", false, Verb(Do, 0) + Verb(Will, 3) + Verb(Do, 0) + Verb(Will, 3) + Verb(Do, 44),
         Verb(Will, 0) + Verb(Do, 3) + Verb(Will, 44), true, false, {}},
    };
    for (const auto& row : rows) {
        // Each row runs whole and byte by byte on a fresh control with the same expectations, so
        // how the stream is split must not change the result.
        for (const bool bytewise : {false, true}) {
            ComPortControl control;
            if (row.Offered)
                control.Offer();
            const Outcome out = bytewise ? FeedBytewise(control, row.Server) : FeedWhole(control, row.Server);
            EXPECT_EQ(out.Replies.toHex(' '), row.Replies.toHex(' ')) << row.Name << (bytewise ? ", byte by byte" : "");
            EXPECT_EQ(out.Data, row.Data) << row.Name;
            EXPECT_EQ(control.OptionAccepted(), row.Accepted) << row.Name;
            EXPECT_EQ(control.OptionRefused(), row.Refused) << row.Name;
        }
    }
}

TEST(ComPortControl, EachSettingBecomesItsCommands)
{
    // Copies the settings, applies one change and returns the copy, so a row can vary one field
    // from Line.
    const auto with = [](PortSettings s, auto change) {
        change(s);
        return s;
    };
    const struct
    {
        const char* Name;
        // Command 1 carries the rate as 4 big-endian bytes: 9600 = 0x2580 gives 0 0 0x25 0x80, and
        // 115200 = 0x1C200 gives 0 1 0xC2 0. Command 2 carries the data bits. Command 3 carries
        // parity: None 1, Odd 2, Even 3, Mark 4, Space 5. Command 4 carries stop bits: one 1, two
        // 2, one and a half 3.
        PortSettings Settings;
        // Command 5 goes out up to three times. The first is flow: 1 none, 2 XON/XOFF in either
        // direction, 3 hardware from RTS handshake or CTS flow. Then DTR: 8 on, 9 off, with DTR
        // handshake sent as on. Then RTS: 11 on, 12 off, left out when RTS switches per request.
        QByteArray Sent;
    } rows[] = {
        {"9600 8N1, RTS switched per request, DTR on", Line(9600, 8, Parity::None, StopBits::One),
         Sub({1, 0, 0, 0x25, 0x80}) + Sub({2, 8}) + Sub({3, 1}) + Sub({4, 1}) + Sub({5, 1}) + Sub({5, 8})},
        {"19200 7E2, RTS on", with(Line(19200, 7, Parity::Even, StopBits::Two), [](auto& s) { s.Rts = RtsControl::Enable; }),
         Sub({1, 0, 0, 0x4B, 0}) + Sub({2, 7}) + Sub({3, 3}) + Sub({4, 2}) + Sub({5, 1}) + Sub({5, 8}) + Sub({5, 11})},
        {"odd, 1.5 stop bits, DTR and RTS off",
         with(Line(4800, 5, Parity::Odd, StopBits::OneAndHalf),
              [](auto& s) {
                  s.Rts = RtsControl::Disable;
                  s.Dtr = DtrControl::Disable;
              }),
         Sub({1, 0, 0, 0x12, 0xC0}) + Sub({2, 5}) + Sub({3, 2}) + Sub({4, 3}) + Sub({5, 1}) + Sub({5, 9}) + Sub({5, 12})},
        {"mark parity, RTS handshake is hardware flow and RTS on",
         with(Line(115200, 8, Parity::Mark, StopBits::One), [](auto& s) { s.Rts = RtsControl::Handshake; }),
         Sub({1, 0, 1, 0xC2, 0}) + Sub({2, 8}) + Sub({3, 4}) + Sub({4, 1}) + Sub({5, 3}) + Sub({5, 8}) + Sub({5, 11})},
        {"space parity, CTS flow is hardware, DTR handshake is on",
         with(Line(9600, 8, Parity::Space, StopBits::One),
              [](auto& s) {
                  s.OutCtsFlow = true;
                  s.Dtr = DtrControl::Handshake;
              }),
         Sub({1, 0, 0, 0x25, 0x80}) + Sub({2, 8}) + Sub({3, 5}) + Sub({4, 1}) + Sub({5, 3}) + Sub({5, 8})},
        {"XON/XOFF out", with(Line(9600, 8, Parity::None, StopBits::One), [](auto& s) { s.XonXoffOut = true; }),
         Sub({1, 0, 0, 0x25, 0x80}) + Sub({2, 8}) + Sub({3, 1}) + Sub({4, 1}) + Sub({5, 2}) + Sub({5, 8})},
        {"XON/XOFF in", with(Line(9600, 8, Parity::None, StopBits::One), [](auto& s) { s.XonXoffIn = true; }),
         Sub({1, 0, 0, 0x25, 0x80}) + Sub({2, 8}) + Sub({3, 1}) + Sub({4, 1}) + Sub({5, 2}) + Sub({5, 8})},
        // An IAC inside the rate is doubled, or the server reads a command.
        {"a rate with 0xFF in it", Line(0x1FF, 8, Parity::None, StopBits::One),
         Bytes({0xFF, 0xFA, 44, 1, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xF0}) + Sub({2, 8}) + Sub({3, 1}) + Sub({4, 1})
             + Sub({5, 1}) + Sub({5, 8})},
    };
    for (const auto& row : rows) {
        ComPortControl control;
        // Hex strings make a failing comparison readable. Code 5 is listed once as waiting, though
        // up to three code-5 commands go out.
        EXPECT_EQ(control.LineCommands(row.Settings).toHex(' '), row.Sent.toHex(' ')) << row.Name;
        // Everything but the modem lines waits for its answer.
        EXPECT_EQ(control.Unanswered(), (QList<std::uint8_t> {1, 2, 3, 4, 5})) << row.Name;
    }
}

// 19200 7E2 with RTS on: the server answers each command with the value it
// took, plus 100 on the command.
TEST(ComPortControl, TheServersAnswersConfirmOrRefuseTheSettings)
{
    PortSettings s = Line(19200, 7, Parity::Even, StopBits::Two);
    s.Rts = RtsControl::Enable;
    // Each answer code is the command plus 100; 0x4B00 is 19200.
    const QByteArray rate = Sub({101, 0, 0, 0x4B, 0});
    const QByteArray data = Sub({102, 7});
    const QByteArray parity = Sub({103, 3});
    const QByteArray stop = Sub({104, 2});
    const QByteArray flow = Sub({105, 1});
    // The DTR-on and RTS-on answers share code 105 with the flow answer.
    const QByteArray modem = Sub({105, 8}) + Sub({105, 11});
    const struct
    {
        const char* Name;
        QByteArray Server;
        // Command codes still waiting after the stream, as WaitOver reports them.
        QList<std::uint8_t> Unanswered;
        // A setting is refused when its first answer of the expected width carries another value.
        // A later answer to the same command is ignored. A code-105 answer with the modem values 8
        // or 11 neither answers nor refuses flow. An answer of another width ends the wait
        // unchecked, and notifications (106, 107) or subnegotiations of other options change
        // nothing.
        QStringList Refused;
    } rows[] = {
        {"all confirmed", rate + data + parity + stop + flow + modem, {}, {}},
        {"no modem lines: their answers never come", rate + data + parity + stop + flow, {}, {}},
        {"another rate", Sub({101, 0, 0, 0x25, 0x80}) + data + parity + stop + flow, {}, {"19200 baud"}},
        {"data bits and parity refused", rate + Sub({102, 8}) + Sub({103, 1}) + stop + flow, {},
         {"7 data bits", "Even parity"}},
        {"stop bits and flow refused", rate + data + parity + Sub({104, 1}) + Sub({105, 3}), {},
         {"2 stop bits", "flow control"}},
        // The modem lines' answers share the flow control's code.
        {"modem line answers are no answer to the flow control", rate + data + parity + stop + modem, {5}, {}},
        {"flow answered after the modem lines", rate + data + parity + stop + modem + Sub({105, 2}), {},
         {"flow control"}},
        {"the first answer counts", rate + data + Sub({102, 8}) + parity + stop + flow, {}, {}},
        {"silent on parity and the rate", data + stop + flow, {1, 3}, {}},
        {"an answer of another width is taken unchecked", Sub({101, 0x4B, 0}) + Sub({102}) + parity + stop + flow,
         {}, {}},
        {"notices and other options pass", Sub({106, 0x60}) + Sub({107, 0x30}) + Bytes({0xFF, 0xFA, 24, 103, 1, 0xFF, 0xF0})
             + rate + data + parity + stop + flow,
         {}, {}},
        {"nothing", {}, {1, 2, 3, 4, 5}, {}},
    };
    for (const auto& row : rows) {
        ComPortControl control;
        control.LineCommands(s);
        QByteArray passed;
        control.Feed(row.Server, passed);
        // Answers to commands call for no reply and never reach the data stream.
        EXPECT_EQ(control.Replies(), QByteArray()) << row.Name;
        EXPECT_EQ(passed, QByteArray()) << row.Name;
        EXPECT_EQ(control.Unanswered(), row.Unanswered) << row.Name;
        // WaitOver returns the codes still waiting and clears them, as the next check shows.
        EXPECT_EQ(control.WaitOver(), row.Unanswered) << row.Name;
        EXPECT_TRUE(control.Unanswered().isEmpty()) << row.Name;
        EXPECT_EQ(control.RefusedSettings(s), row.Refused) << row.Name;
    }
}

TEST(ComPortControl, UnconfirmedSettingsAreNamed)
{
    PortSettings s = Line(4800, 5, Parity::Mark, StopBits::OneAndHalf);
    // Each code is named from the settings: the rate in baud, the bit counts, the parity by name
    // and flow control for 5. Code 12, the purge, is named as the com port option.
    EXPECT_EQ(ComPortControl::SettingNames({1, 2, 3, 4, 5, 12}, s),
              (QStringList {"4800 baud", "5 data bits", "Mark parity", "1.5 stop bits", "flow control", "com port option"}));
    // One stop bit is written in the singular.
    EXPECT_EQ(ComPortControl::SettingName(4, Line(9600, 8, Parity::Space, StopBits::One)), "1 stop bit");
    EXPECT_EQ(ComPortControl::SettingName(3, Line(9600, 8, Parity::Space, StopBits::One)), "Space parity");
}

// Answers that came before the commands were sent again (a new rate) are
// no answers to them.
TEST(ComPortControl, SendingAgainForgetsTheEarlierAnswers)
{
    const PortSettings s = Line(9600, 8, Parity::None, StopBits::One);
    ComPortControl control;
    control.LineCommands(s);
    QByteArray passed;
    // The rate answer 19200 and the data bits answer 7 differ from the 9600 and 8 sent, so both
    // are refused.
    control.Feed(Sub({101, 0, 0, 0x4B, 0}) + Sub({102, 7}) + Sub({103, 1}) + Sub({104, 1}) + Sub({105, 1}), passed);
    control.Replies();
    EXPECT_EQ(control.WaitOver(), QList<std::uint8_t>());
    EXPECT_EQ(control.RefusedSettings(s), (QStringList {"9600 baud", "8 data bits"}));

    // Sending again makes all five codes wait anew and drops the earlier refusals. The second
    // round's answers all match, so nothing is refused.
    control.LineCommands(s);
    EXPECT_EQ(control.Unanswered(), (QList<std::uint8_t> {1, 2, 3, 4, 5}));
    control.Feed(Sub({101, 0, 0, 0x25, 0x80}) + Sub({102, 8}) + Sub({103, 1}) + Sub({104, 1}) + Sub({105, 1}), passed);
    control.Replies();
    EXPECT_EQ(control.WaitOver(), QList<std::uint8_t>());
    EXPECT_EQ(control.RefusedSettings(s), QStringList());
}

// A server that lets a purge go unanswered is not asked again on that
// connection: every fault would cost the whole wait.
TEST(ComPortControl, APurgeLeftUnansweredIsNotAskedAgainUntilANewConnection)
{
    // The purge is command 12 with value 3, and its answer code is 112.
    const QByteArray purge = Bytes({0xFF, 0xFA, 44, 12, 3, 0xFF, 0xF0});
    ComPortControl control;
    QByteArray passed;
    ASSERT_EQ(control.PurgeCommand(), purge);
    EXPECT_EQ(control.Unanswered(), QList<std::uint8_t> {12});
    control.Feed(Sub({112, 3}), passed);
    control.Replies();
    EXPECT_EQ(control.WaitOver(), QList<std::uint8_t>());

    ASSERT_EQ(control.PurgeCommand(), purge);
    // This purge got no answer, so WaitOver reports it and PurgeCommand returns nothing from then
    // on.
    EXPECT_EQ(control.WaitOver(), QList<std::uint8_t> {12});
    EXPECT_EQ(control.PurgeCommand(), QByteArray());
    // A late answer changes nothing; the line settings still go out.
    control.Feed(Sub({112, 3}), passed);
    control.Replies();
    EXPECT_EQ(control.PurgeCommand(), QByteArray());
    // Only the purge is held back; the line commands still come out.
    EXPECT_FALSE(control.LineCommands(PortSettings {}).isEmpty());

    // Reset, as on a new connection, allows the purge again.
    control.Reset();
    EXPECT_EQ(control.PurgeCommand(), purge);
}

TEST(ComPortControl, AResetForgetsTheNegotiationAndACommandInTheMiddle)
{
    ComPortControl control;
    control.Offer();
    QByteArray data;
    // The stream ends inside a subnegotiation of option 44 (IAC SB 44 101), after the data byte a.
    control.Feed(Verb(Do, 44) + Bytes({'a', 0xFF, 0xFA, 44, 101}), data);
    control.Replies();
    ASSERT_TRUE(control.OptionAccepted());
    // Reset drops the half-read subnegotiation and the negotiation state. So bc passes as data
    // instead of being taken into that command.
    control.Reset();
    EXPECT_FALSE(control.OptionAccepted());
    control.Feed(QByteArray("bc") + Verb(Do, 0), data);
    // The a came before the cut command and stays in the data.
    EXPECT_EQ(data, "abc");
    // Nothing is remembered as offered any more.
    EXPECT_EQ(control.Replies(), Verb(Will, 0));
}
