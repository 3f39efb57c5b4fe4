/*
 * Checks the sixteen-byte parameter record and the list block built from such records. ToRecord
 * writes a TPar and FromRecord reads it back. TParList::SaveToString emits bare records, while
 * LoadFromString expects them behind a 4-byte little-endian count, which WithCount supplies. Name
 * lookup reads the global parameter catalogue and language table, so that test resets both before
 * and after it runs.
 */
#include "base/lang_table.h"
#include "image/par_list.h"
#include "params/param_catalogue.h"

#include <QtEndian>

#include <gtest/gtest.h>

namespace {
// Puts the count as 4 little-endian bytes in front of the records. The count can be given apart
// from the data, so broken blocks can be built.
QByteArray WithCount(const QByteArray& records, quint32 count)
{
    QByteArray block(4, '\0');
    qToLittleEndian<quint32>(count, block.data());
    return block + records;
}

// The count field holds the byte length of the records, not the number of records. Four records
// give 64. That is why counts of 16 or 48 over two records (32 bytes) are malformed.
QByteArray WithCount(const QByteArray& records)
{
    return WithCount(records, quint32(records.size()));
}
} // namespace

TEST(TPar, RecordLayout)
{
    // Traced: level 2 is one byte and address 0x01020304 is written as 04 03 02 01. Code 579
    // (0x243) is written as 43 02 00 00, followed by the value length 6 and six characters. That
    // makes 1+4+4+1+6 = 16 bytes.
    const TPar par(2, 0x01020304, QStringLiteral("000255"), 579);
    const QByteArray expected("\x02\x04\x03\x02\x01\x43\x02\x00\x00\x06" "000255", 16);
    EXPECT_EQ(par.ToRecord(), expected);

    const TPar shortValue(1, 3, QStringLiteral("-//-"), 22);
    // A four-character value keeps its length byte 4 and is padded with two zero bytes to fill the
    // six-character field.
    EXPECT_EQ(shortValue.ToRecord(), QByteArray("\x01\x03\x00\x00\x00\x16\x00\x00\x00\x04-//-\x00\x00", 16));

    // Values are cut to six characters.
    EXPECT_EQ(TPar(0, 0, QStringLiteral("1234567"), 12).Value(), QStringLiteral("123456"));
}

TEST(TPar, FromRecordTakesAllSixValueCharacters)
{
    const TPar original(1, 12, QStringLiteral("-//-"), 32);
    const std::optional<TPar> back = TPar::FromRecord(original.ToRecord());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Level(), 1);
    EXPECT_EQ(back->Address(), 12u);
    EXPECT_EQ(back->Code(), 32u);
    // The padding zeros come back as part of the value, so a round trip of a short value does not
    // give the original string.
    EXPECT_EQ(back->Value(), QString::fromLatin1("-//-\0\0", 6));

    // Only exactly 16 bytes are taken; a record one byte short or one byte long yields no value.
    EXPECT_FALSE(TPar::FromRecord(QByteArray(15, '\0')));
    EXPECT_FALSE(TPar::FromRecord(QByteArray(17, '\0')));
}

TEST(TPar, GetNameLooksUpTheCatalogue)
{
    // The catalogue and language table are global state, so both are reset on entry and again on
    // exit to keep other tests unaffected.
    ResetParDefs();
    ForceInternalMode(false);
    FillDefaultLangTable();
    EXPECT_EQ(TPar(1, 1, QStringLiteral("000000"), 22).GetName(), QStringLiteral("Минимальная доза отпуска"));
    EXPECT_TRUE(TPar(0, 0, QStringLiteral("000000"), 669).GetName().isEmpty());
    // 65536 + 22 finds no name, so the code is not reduced to 16 bits before the lookup.
    EXPECT_TRUE(TPar(0, 0, QStringLiteral("000000"), 65536 + 22).GetName().isEmpty());
    ResetLangTable();
    ResetParDefs();
}

TEST(TParList, RoundTripKeepsItemsAndOrder)
{
    TParList list;
    list.Add(0, 0, QStringLiteral("000003"), 12);
    list.Add(1, 12, QStringLiteral("000255"), 22);
    list.Add(2, 127, QStringLiteral("-//-"), 579);
    list.Add(0, 0, QStringLiteral("Ъ12"), 4); // Windows-1251 characters survive
    const QByteArray records = list.SaveToString();
    ASSERT_EQ(records.size(), 4 * TPar::RecordSize());

    TParList loaded;
    ASSERT_EQ(loaded.LoadFromString(WithCount(records)), 0);
    ASSERT_EQ(loaded.Count(), 4);
    for (qsizetype i = 0; i < list.Count(); ++i) {
        EXPECT_EQ(loaded.Item(i).Level(), list.Item(i).Level());
        EXPECT_EQ(loaded.Item(i).Address(), list.Item(i).Address());
        EXPECT_EQ(loaded.Item(i).Code(), list.Item(i).Code());
        // The loaded value keeps its zero padding, so only its prefix of the original length is
        // compared.
        EXPECT_EQ(loaded.Item(i).Value().left(list.Item(i).Value().size()), list.Item(i).Value());
    }
    EXPECT_EQ(loaded.SaveToString().size(), records.size());

    TParList empty;
    // A count of zero with no records is a well-formed empty block.
    EXPECT_EQ(empty.LoadFromString(WithCount({})), 0);
    EXPECT_EQ(empty.Count(), 0);
}

TEST(TParList, MalformedBlocksAddNothing)
{
    const QByteArray twoRecords = TPar(0, 0, QStringLiteral("000001"), 5).ToRecord()
                                  + TPar(0, 0, QStringLiteral("000002"), 6).ToRecord();
    const struct
    {
        const char* Name;
        QByteArray Block;
    } cases[] = {
        {"empty", QByteArray()},
        {"count only, cut", QByteArray(3, '\0')},
        {"4 + 15 bytes", WithCount(QByteArray(15, '\0'), 15)},
        {"4 + 17 bytes", WithCount(QByteArray(17, '\0'), 17)},
        {"count larger than the block", WithCount(twoRecords, 48)},
        {"count smaller than the block", WithCount(twoRecords, 16)},
        {"count not a whole record", WithCount(twoRecords, 31)},
        {"huge count", WithCount(twoRecords, 0xFFFFFFF0u)},
    };
    for (const auto& c : cases) {
        TParList list;
        list.Add(0, 0, QStringLiteral("000009"), 12);
        // The list already holds one item. Each malformed block must return MalformedBlock and
        // leave exactly that item, with no partial records added. This includes a count near the
        // 32-bit limit.
        EXPECT_EQ(list.LoadFromString(c.Block), TParList::MalformedBlock) << c.Name;
        EXPECT_EQ(list.Count(), 1) << c.Name;
    }
}
