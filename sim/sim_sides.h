#pragma once
// The virtual controller's sides and hoses: up to twelve sides with a network
// address and a hose count each, and the hoses by running number (side 1's
// hoses first), each with an address and an on/off state. New counts are
// written to 28 and take effect when 29 is written, as on the controller.
#include <QByteArray>

#include <array>
#include <chrono>
#include <optional>

struct SimSidesSwitches
{
    int SideCount = 12;            // sides beyond it answer "no such parameter"
    bool SideAddresses = true;     // false: 200+n are unknown
    bool Counts = true;            // false: 27 is unknown and all 48 hoses answer
    bool CountChanges = true;      // false: 28 is unknown, information block byte 3 is 1
    bool Readiness = true;         // false: 530 is unknown
    int ApplyBusyMs = 0;           // 530 reports busy this long after new settings
};

// The answer to a parameter read or write: error code and value field.
struct SimAnswer
{
    int Error = 0;
    QByteArray Value;
};

class SimSides
{
public:
    SimSides();

    SimSidesSwitches Switches;

    // The codes of the model: 27, 28, 29 and 530 at any address, 100+n and
    // 200+n at the controller's own address.
    static bool Handles(int address, int code);
    // Handles the codes of the sides-and-hoses model (27, 28, 29, 100+n,
    // 200+n, 530); nullopt for any other code.
    std::optional<SimAnswer> Read(int address, int code);
    std::optional<SimAnswer> Write(int address, int code, const QByteArray& value);
    // The information block of parameter 27 (field 1).
    QByteArray InfoBlock27() const;

    struct Side { int Address = 255; int Count = 0; int NewCount = 0; };
    struct Hose { int Address = 0; bool On = false; };
    std::array<Side, 12> Sides {};
    std::array<Hose, 48> Hoses {};
    int TotalHoses() const;

private:
    void MarkBusy();
    std::chrono::steady_clock::time_point m_busyUntil {};
};

// The six-character hose value: "00", hundreds of the address, "1" on or "0"
// off, the address modulo 100.
QByteArray HoseValue(int address, bool on);
