/*
 * Tests the frame code: BuildFrame's bytes against fixed frames, address encoding in both
 * directions, the left-filling of six-character fields and the refusal of longer ones, and
 * ParseReply's fields and the order in which it names faults. Reply builds a valid reply, and
 * Recheck recomputes its check character after a byte is edited, so each refused case carries only
 * the fault it means.
 */
#include "link/frame.h"

#include <gtest/gtest.h>

namespace {
QByteArray Hex(const char* text)
{
    // Spaces are stripped before decoding, so expected frames can be written byte by byte.
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}
} // namespace

TEST(Frame, WorkedExamplesComeOutByteForByte)
{
    EXPECT_EQ(BuildFrame(0, '0', "0", "0", "00", "00"),
              Hex("01 30 30 30 02 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 03 31"));
    EXPECT_EQ(BuildFrame(0, 'A', "5", "0", "00", "00"),
              Hex("01 30 30 41 02 30 30 30 30 30 35 30 30 30 30 30 30 30 30 30 30 03 45"));
    EXPECT_EQ(BuildFrame(0x12, '3', "0", "0", "00", "18"),
              Hex("01 31 32 33 02 30 30 30 30 30 30 30 30 30 30 30 30 30 30 31 38 03 38"));
}

TEST(Frame, AddressEncodingRoundTrips)
{
    const struct { int Address; const char* Chars; } rows[] = {
        {0, "00"}, {10, "0A"}, {0x12, "12"}, {127, "7F"}, {0x9F, "9F"}, {0xA0, ":0"}, {0xFF, "?F"},
    };
    for (const auto& row : rows) {
        // Each row is checked both ways, so it must be a pair that encodes to and decodes from
        // each other.
        EXPECT_EQ(AddrToChars(std::uint8_t(row.Address)), QByteArray(row.Chars)) << row.Address;
        EXPECT_EQ(CharsToAddr(row.Chars[0], row.Chars[1]), row.Address) << row.Chars;
    }
    // A second character beyond '9' counts as code - 0x37, so "0G" is 16.
    EXPECT_EQ(CharsToAddr('0', 'G'), 16);
}

TEST(Frame, FieldsAreFilledOnTheLeftAndLongOnesRefused)
{
    EXPECT_EQ(PadLeft6(""), "000000");
    EXPECT_EQ(PadLeft6("7"), "000007");
    EXPECT_EQ(PadLeft6("ABCDEF"), "ABCDEF");
    // A seven-character field is refused with an empty result, not cut down to six.
    EXPECT_EQ(PadLeft6("1234567"), "");
    // BuildFrame passes that refusal on as an empty frame, whichever of the two fields is too
    // long.
    EXPECT_TRUE(BuildFrame(0, 'A', "1234567", "0", "00", "00").isEmpty());
    EXPECT_TRUE(BuildFrame(0, 'A', "0", "1234567", "00", "00").isEmpty());
    // The twelve bytes from offset 5 show the first field as given and the empty second field
    // filled to six zeros.
    EXPECT_EQ(BuildFrame(0, 'A', "123456", "", "00", "00").mid(5, 12), "123456000000");
}

namespace {
// A valid reply with the check character recomputed after edits.
QByteArray Reply(std::uint8_t address, char command, const char* f3 = "00", const char* f4 = "00")
{
    return BuildFrame(address, command, "000027", "000105", f3, f4);
}

QByteArray Recheck(QByteArray frame)
{
    // The check is taken over every byte but the last, so the edited frame passes its check and
    // fails only where it was edited.
    frame.back() = CalcCheck(frame.left(frame.size() - 1));
    return frame;
}
} // namespace

TEST(Frame, ParseReplyHandsBackTheFields)
{
    ReplyFields fields;
    ASSERT_EQ(ParseReply(Reply(5, 'A', "10", "31"), 5, 'A', fields), Results::Ok);
    EXPECT_EQ(fields.Field1, "000027");
    EXPECT_EQ(fields.Field2, "000105");
    EXPECT_EQ(fields.ErrorCode, 10);
    EXPECT_EQ(fields.StatusCode, 31);
}

TEST(Frame, ParseReplyRefusesInOrder)
{
    QByteArray badCheck = Reply(5, 'A');
    // Flipping the lowest bit makes the check character differ from the computed one.
    badCheck.back() = char(badCheck.back() ^ 1);
    QByteArray address0G = Reply(16, 'A');
    address0G[1] = '0';
    address0G[2] = 'G';
    // Without the recheck this row would fail on its check character instead of on its address.
    address0G = Recheck(address0G);
    QByteArray letterDigits = Reply(5, 'A', "1A");
    QByteArray badStatus = Reply(5, 'A', "00", "-1");
    // A wrong check character wins over everything else that is wrong.
    QByteArray allWrong = Reply(6, 'B', "1A");
    allWrong.back() = char(allWrong.back() ^ 1);

    // The two "0G" rows show that the parser compares the decoded address, not its characters.
    const struct { const char* Name; QByteArray Reply; std::uint8_t Address; char Command; ExchangeResult Result; } rows[] = {
        {"check", badCheck, 5, 'A', Results::BadCheck},
        {"all wrong", allWrong, 5, 'A', Results::BadCheck},
        {"address", Reply(6, 'A'), 5, 'A', Results::BadReply},
        {"0G is 16", address0G, 5, 'A', Results::BadReply},
        {"0G expected 16", address0G, 16, 'A', Results::Ok},
        {"command", Reply(5, 'A'), 5, 'B', Results::BadReply},
        {"error digits", letterDigits, 5, 'A', Results::BadReply},
        {"status digits", badStatus, 5, 'A', Results::BadReply},
        {"short", Reply(5, 'A').left(10), 5, 'A', Results::BadReply},
    };
    for (const auto& row : rows) {
        ReplyFields fields;
        EXPECT_EQ(ParseReply(row.Reply, row.Address, row.Command, fields), row.Result) << row.Name;
    }
}
