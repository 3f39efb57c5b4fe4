/*
 * Converts a ConfigRecord to and from its fixed 320-byte block and checks whether a record can be
 * laid out on a controller. ToBytes and FromBytes walk the same order: two flag bytes, two unused
 * bytes, a four-byte little-endian hose total, then the 12 sides, each as address, count and eight
 * hoses of three bytes (8 + 12 × 26 = 320). The remaining functions only read a record;
 * ConfigRecordProblem names the first side or slot that stops a write.
 */
#include "config/config_record.h"

#include "base/message_format.h"
#include "base/own_messages.h"

#include <set>

QByteArray ConfigRecord::ToBytes() const
{
    // Zero-filled up front, so bytes 2 and 3, which nothing below writes, stay zero.
    QByteArray bytes(Size, '\0');
    bytes[0] = char(AllowSideAddr);
    bytes[1] = char(CountWritable);
    // Lowest byte first at offset 4: a total of 300 (0x12C) gives 0x2C, 0x01, 0, 0.
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = char((TotalHoses >> (8 * i)) & 0xFF);
    // Side s (0-based) starts at 8 + 26 × s, so the last side ends exactly at byte 320.
    int at = 8;
    for (const SideRecord& side : Sides) {
        bytes[at++] = char(side.Addr);
        bytes[at++] = char(side.Count);
        for (const HoseRecord& hose : side.Hoses) {
            bytes[at++] = char(hose.Addr);
            bytes[at++] = char(hose.Checked);
            bytes[at++] = char(hose.Enabled);
        }
    }
    return bytes;
}

bool ConfigRecord::FromBytes(const QByteArray& bytes)
{
    // The size is checked before any field is touched, so a refused block leaves the record as it
    // was.
    if (bytes.size() != Size)
        return false;
    // Reading through uint8_t keeps bytes above 127 from sign-extending when they are shifted into
    // TotalHoses.
    const auto byte = [&](int at) { return std::uint8_t(bytes[at]); };
    AllowSideAddr = byte(0);
    CountWritable = byte(1);
    TotalHoses = std::uint32_t(byte(4)) | std::uint32_t(byte(5)) << 8 | std::uint32_t(byte(6)) << 16
                 | std::uint32_t(byte(7)) << 24;
    int at = 8;
    for (SideRecord& side : Sides) {
        side.Addr = byte(at++);
        side.Count = byte(at++);
        for (HoseRecord& hose : side.Hoses) {
            hose.Addr = byte(at++);
            hose.Checked = byte(at++);
            hose.Enabled = byte(at++);
        }
    }
    return true;
}

void ResetSides(Sides& sides)
{
    sides.fill(SideRecord {});
}

std::uint8_t FirstCheckedHoseAddr(const ConfigRecord& config)
{
    // Sides in order, then slots in order, disabled slots included; the first checked slot wins
    // whatever its address.
    for (const SideRecord& side : config.Sides)
        for (const HoseRecord& hose : side.Hoses)
            if (hose.Checked)
                return hose.Addr;
    return 0;
}

bool HoseAddressesUnique(const ConfigRecord& config)
{
    // Only slots both enabled and checked take part; insert reports false when the address was
    // already seen, so disabled or unchecked slots may repeat an address freely.
    std::set<int> seen;
    for (const SideRecord& side : config.Sides)
        for (const HoseRecord& hose : side.Hoses)
            if (hose.Enabled && hose.Checked && !seen.insert(hose.Addr).second)
                return false;
    return true;
}

bool SideAddressesUnique(const ConfigRecord& config)
{
    std::set<int> seen;
    for (const SideRecord& side : config.Sides) {
        // A side with no hoses, an unknown count (255, which is also above 8) or no address is
        // left out; the count test also keeps the slot loop below inside the eight slots.
        if (side.Count == 0 || side.Count > SlotsPerSide || side.Addr == NoAddress)
            continue;
        // A side takes part only when every slot below its count is enabled; one disabled slot
        // leaves it out of the check.
        bool allEnabled = true;
        for (int h = 0; h < side.Count; ++h)
            allEnabled = allEnabled && side.Hoses[h].Enabled;
        if (allEnabled && !seen.insert(side.Addr).second)
            return false;
    }
    return true;
}

bool CountsWritable(const ConfigRecord& config)
{
    int total = 0;
    for (const SideRecord& side : config.Sides) {
        // An unknown count (255) fails here as well. Six sides of 8 give 48 and pass; one more
        // hose makes 49 and fails.
        if (side.Count > SlotsPerSide)
            return false;
        total += side.Count;
    }
    return total <= HosesMax;
}

QString ConfigRecordProblem(const ConfigRecord& config)
{
    int total = 0;
    // Sides are numbered from 1 for the messages; the first side with a bad count decides the
    // message, and the total is judged only once every count is good.
    for (int s = 1; s <= SideCountMax; ++s) {
        const SideRecord& side = config.Sides[s - 1];
        if (side.Count == CountUnknown)
            return OwnMessage(302);
        if (side.Count > SlotsPerSide)
            return FormatMessage(OwnMessage(300), s, int(side.Count));
        total += side.Count;
    }
    if (total > HosesMax)
        return FormatMessage(OwnMessage(301), total);
    for (int s = 1; s <= SideCountMax; ++s) {
        const SideRecord& side = config.Sides[s - 1];
        // Side addresses are judged only when they are written; 255 passes as "no address", 0 and
        // 100..254 fail.
        if (config.AllowSideAddr && side.Addr != NoAddress && (side.Addr < 1 || side.Addr > SideAddressMax))
            return FormatMessage(OwnMessage(303), s, int(side.Addr));
        // Only slots within the count are judged, so an unaddressed slot (255) there is a problem,
        // while slots past the count may hold anything.
        for (int h = 1; h <= side.Count; ++h) {
            const int address = side.Hoses[h - 1].Addr;
            if (address < 1 || address > HoseAddressMax)
                return FormatMessage(OwnMessage(304), s, h, address);
        }
    }
    return {};
}
