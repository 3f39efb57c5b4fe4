#pragma once
// The sides-and-hoses configuration: twelve sides with a network address and
// up to eight hose slots each. Its 320-byte little-endian form is also the
// configuration block of a device image file, so it is written and read
// field by field, never by casting a struct.
#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>

inline constexpr int SideCountMax = 12;
inline constexpr int SlotsPerSide = 8;
inline constexpr int HosesMax = 48;
inline constexpr std::uint8_t NoAddress = 255;  // in every address field
inline constexpr std::uint8_t CountUnknown = 255;
inline constexpr int SideAddressMax = 99;  // side addresses are 1..99
inline constexpr int HoseAddressMax = 127; // hose addresses are 1..127

struct HoseRecord
{
    std::uint8_t Addr = NoAddress; // 1..127
    std::uint8_t Checked = 0;      // switched on in the controller
    std::uint8_t Enabled = 0;      // the slot lies within the side's count

    friend bool operator==(const HoseRecord&, const HoseRecord&) = default;
};

struct SideRecord
{
    std::uint8_t Addr = NoAddress;
    std::uint8_t Count = CountUnknown; // 0..8
    std::array<HoseRecord, SlotsPerSide> Hoses {};

    friend bool operator==(const SideRecord&, const SideRecord&) = default;
};

using Sides = std::array<SideRecord, SideCountMax>;

struct ConfigRecord
{
    std::uint8_t AllowSideAddr = 0;
    std::uint8_t CountWritable = 0;
    std::uint32_t TotalHoses = 0;
    ::Sides Sides {};

    static constexpr int Size = 320;
    static constexpr int SideSize = 26;

    // The 320 bytes; the two reserved bytes are zero.
    QByteArray ToBytes() const;
    // False (and the record unchanged) unless exactly 320 bytes are given.
    bool FromBytes(const QByteArray& bytes);

    friend bool operator==(const ConfigRecord&, const ConfigRecord&) = default;
};

// Every side without address, count unknown, every slot empty.
void ResetSides(Sides& sides);

// Address of the first switched-on hose, sides and slots in order; 0 if none.
std::uint8_t FirstCheckedHoseAddr(const ConfigRecord& config);

// No two switched-on hoses within their sides' counts share an address.
bool HoseAddressesUnique(const ConfigRecord& config);
// No two sides with hoses (all slots within the count enabled) share an
// address other than 255.
bool SideAddressesUnique(const ConfigRecord& config);

// Every side count lies in 0..8 and the total is at most 48: the record can
// be written to a controller.
bool CountsWritable(const ConfigRecord& config);

// What keeps the record from being written to a controller, as a message
// that names the side (and slot): a count unknown or above 8, more than 48
// hoses, a side address outside 1..99 (when side addresses are written), a
// hose address within a side's count outside 1..127. Empty when none.
QString ConfigRecordProblem(const ConfigRecord& config);
