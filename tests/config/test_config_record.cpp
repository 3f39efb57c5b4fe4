// The configuration record's byte layout and the checks run before a write.
#include "config/config_record.h"

#include <gtest/gtest.h>

namespace {
// Sample builds on the reset state, so every slot not set here keeps the empty values; TotalHoses
// uses four distinct bytes so their order in the output shows the byte order.
ConfigRecord Sample()
{
    ConfigRecord config;
    ResetSides(config.Sides);
    config.AllowSideAddr = 1;
    config.CountWritable = 0;
    config.TotalHoses = 0x01020304;
    config.Sides[0] = {7, 2, {}};
    config.Sides[0].Hoses[0] = {10, 1, 1};
    config.Sides[0].Hoses[1] = {11, 0, 1};
    // Slot 8 of side 12 is the last slot of the last side, so its three bytes end the record.
    config.Sides[11].Addr = 99;
    config.Sides[11].Hoses[7] = {127, 1, 0};
    return config;
}
} // namespace

TEST(ConfigRecord, BytesAreTheFixedLittleEndianLayout)
{
    const QByteArray bytes = Sample().ToBytes();
    // 320 = 8 header bytes + 12 sides of 26 bytes, where a side is address, count and eight
    // three-byte slots (2 + 8 × 3).
    ASSERT_EQ(bytes.size(), 320);
    // AllowSideAddr 1 and CountWritable 0, then two zero bytes, then TotalHoses 0x01020304 stored
    // least significant byte first as 04 03 02 01.
    EXPECT_EQ(bytes.left(8), QByteArray("\x01\x00\x00\x00\x04\x03\x02\x01", 8));
    // Side 1 at offset 8: address, count, then slot by slot.
    EXPECT_EQ(bytes.mid(8, 8), QByteArray("\x07\x02\x0A\x01\x01\x0B\x00\x01", 8));
    // Side 12 at 8 + 11 x 26 = 294; its slot 8 ends the record.
    EXPECT_EQ(uchar(bytes[294]), 99);
    // A slot's bytes are Addr, Checked, Enabled, here 127, 1, 0.
    EXPECT_EQ(bytes.right(3), QByteArray("\x7F\x01\x00", 3));

    ConfigRecord back;
    ASSERT_TRUE(back.FromBytes(bytes));
    EXPECT_EQ(back, Sample());
    // FromBytes takes exactly 320 bytes: 319 and 321 are both refused.
    EXPECT_FALSE(back.FromBytes(bytes.left(319)));
    EXPECT_FALSE(back.FromBytes(bytes + 'x'));
}

TEST(ConfigRecord, ResetGivesTheEmptyState)
{
    Sides sides;
    // Set before the reset to show that ResetSides overwrites earlier values.
    sides[3].Count = 2;
    ResetSides(sides);
    for (const SideRecord& side : sides) {
        EXPECT_EQ(side.Addr, 255);
        EXPECT_EQ(side.Count, 255);
        for (const HoseRecord& hose : side.Hoses)
            EXPECT_EQ(hose, (HoseRecord {255, 0, 0}));
    }
}

TEST(ConfigRecord, FirstCheckedHoseAndCountLimits)
{
    ConfigRecord config = Sample();
    // FirstCheckedHoseAddr scans sides in order and slots within each side, so side 1 slot 1 gives
    // 10.
    EXPECT_EQ(FirstCheckedHoseAddr(config), 10);
    config.Sides[0].Hoses[0].Checked = 0;
    // Side 1 slot 2 has Checked 0 and sides 2–11 are empty, so the scan reaches side 12 slot 8
    // even though its Enabled is 0.
    EXPECT_EQ(FirstCheckedHoseAddr(config), 127) << "scans every slot, enabled or not";
    for (SideRecord& side : config.Sides)
        for (HoseRecord& hose : side.Hoses)
            hose.Checked = 0;
    EXPECT_EQ(FirstCheckedHoseAddr(config), 0);

    // Reset sides keep counts of 255, which CountsWritable refuses.
    EXPECT_FALSE(CountsWritable(config)) << "counts of 255";
    for (SideRecord& side : config.Sides)
        side.Count = 4;
    EXPECT_TRUE(CountsWritable(config));
    config.Sides[0].Count = 8;
    // 8 + 11 × 4 = 52 hoses is refused, where 12 × 4 = 48 passed.
    EXPECT_FALSE(CountsWritable(config)) << "52 hoses";
}
