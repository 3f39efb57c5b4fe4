/*
 * Answers parameter reads and writes for the sides-and-hoses model with an error code and value,
 * or with nullopt for codes the model leaves to its caller. Error 10 with an empty value answers
 * codes that the switches turn off and addresses out of range, error 12 rejects a bad value, and
 * error 11 answers writes to 27 and 530. Writes to 29, to a hose or to a side address start the
 * busy time that 530 reports.
 */
#include "sim/sim_sides.h"

#include "sim/sim_fields.h"

namespace {
const SimAnswer Unknown {10, {}};
} // namespace

// Address 105, on, gives "001105"; only one hundreds digit is kept.
QByteArray HoseValue(int address, bool on)
{
    QByteArray value = "00";
    value += char('0' + address / 100 % 10);
    value += on ? '1' : '0';
    value += QByteArray::number(address % 100).rightJustified(2, '0');
    return value;
}

SimSides::SimSides()
{
    // A two-sided dispenser with four hoses a side; every hose slot has an
    // address, those beyond the first eight switched off.
    for (int s = 0; s < 2; ++s)
        Sides[s] = Side {s + 1, 4, 4};
    // Hose n starts with address n.
    for (int h = 0; h < 48; ++h)
        Hoses[h] = Hose {h + 1, h < 8};
}

int SimSides::TotalHoses() const
{
    if (!Switches.Counts)
        return 48;
    // With SideCount 2 and the constructor's counts of 4 the total is 8; sides past SideCount or
    // past twelve are not counted.
    int total = 0;
    for (int s = 0; s < Switches.SideCount && s < 12; ++s)
        total += Sides[s].Count;
    return total;
}

void SimSides::MarkBusy()
{
    // Parameter 530 reads 0 until this time; with ApplyBusyMs 0 it reads 1 again at once.
    m_busyUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(Switches.ApplyBusyMs);
}

QByteArray SimSides::InfoBlock27() const
{
    // When CountChanges is off, byte index 2 is set to 0x01; the appended "00" makes six bytes.
    QByteArray block("\x30\x31\x30\x30", 4);
    if (!Switches.CountChanges)
        block[2] = '\x01';
    return block + "00";
}

bool SimSides::Handles(int address, int code)
{
    if (code == 27 || code == 28 || code == 29 || code == 530)
        return true;
    return address == 0 && ((code > 100 && code <= 148) || (code > 200 && code <= 212));
}

std::optional<SimAnswer> SimSides::Read(int address, int code)
{
    const bool sideCode = code == 27 || code == 28;
    if (sideCode) {
        // Sides are numbered 1 to SideCount, and never more than the twelve the array holds.
        if (address < 1 || address > Switches.SideCount || address > 12)
            return Unknown;
        if ((code == 28 && !Switches.CountChanges) || (code == 27 && !Switches.Counts))
            return Unknown;
        const Side& side = Sides[address - 1];
        // 27 reads the count in force and 28 reads the count waiting for a write to 29.
        return SimAnswer {0, RawValue(code == 27 ? side.Count : side.NewCount)};
    }
    if (code == 29)
        return SimAnswer {0, RawValue(0)};
    if (code == 530) {
        if (!Switches.Readiness)
            return Unknown;
        // Before any setting is written m_busyUntil is the clock's epoch, so this reads 1.
        return SimAnswer {0, RawValue(std::chrono::steady_clock::now() < m_busyUntil ? 0 : 1)};
    }
    if (address != 0)
        return std::nullopt;
    if (code > 100 && code <= 148) {
        const int hose = code - 100;
        if (hose > TotalHoses())
            return Unknown;
        // Code 103 reads hose 3; a hose past TotalHoses answers as unknown.
        return SimAnswer {0, HoseValue(Hoses[hose - 1].Address, Hoses[hose - 1].On)};
    }
    if (code > 200 && code <= 212) {
        const int side = code - 200;
        if (!Switches.SideAddresses || side > Switches.SideCount)
            return Unknown;
        return SimAnswer {0, RawValue(Sides[side - 1].Address)};
    }
    return std::nullopt;
}

std::optional<SimAnswer> SimSides::Write(int address, int code, const QByteArray& value)
{
    // n is -1 when the value is not digits, which falls outside every range accepted below.
    const int n = int(FieldNumber(value));
    if (code == 28) {
        if (!Switches.CountChanges || address < 1 || address > Switches.SideCount || address > 12)
            return Unknown;
        // Counts 0 to 8 are accepted; "000009" gets error 12 with the value echoed back.
        if (n < 0 || n > 8)
            return SimAnswer {12, value};
        Sides[address - 1].NewCount = n;
        return SimAnswer {0, value};
    }
    if (code == 27)
        return SimAnswer {11, value};
    if (code == 29) {
        if (!Switches.CountChanges)
            return Unknown;
        // All twelve sides take their new counts, not only those up to SideCount.
        for (Side& side : Sides)
            side.Count = side.NewCount;
        MarkBusy();
        return SimAnswer {0, value};
    }
    if (code == 530)
        return Switches.Readiness ? SimAnswer {11, value} : Unknown;
    if (address != 0)
        return std::nullopt;
    if (code > 100 && code <= 148) {
        const int hose = code - 100;
        if (hose > TotalHoses())
            return Unknown;
        // For "001105" the digit at index 2 gives 100 and the last two digits give 5, so the
        // address is 105; index 3 being '1' turns the hose on.
        const int hoseAddress = (value.size() == 6 && value[2] >= '0' && value[2] <= '9' ? (value[2] - '0') * 100 : 0)
                                + int(FieldNumber(value.right(2)));
        if (value.size() != 6 || hoseAddress < 1 || hoseAddress > 127)
            return SimAnswer {12, value};
        Hoses[hose - 1] = Hose {hoseAddress, value[3] == '1'};
        MarkBusy();
        return SimAnswer {0, value};
    }
    if (code > 200 && code <= 212) {
        const int side = code - 200;
        if (!Switches.SideAddresses || side > Switches.SideCount)
            return Unknown;
        // A side address must be 1 to 99, or 255, the constructor's default.
        if (!((n >= 1 && n <= 99) || n == 255))
            return SimAnswer {12, value};
        Sides[side - 1].Address = n;
        MarkBusy();
        return SimAnswer {0, value};
    }
    return std::nullopt;
}
