#pragma once
// The dispensers behind the virtual controller, one per network address:
// totalizer counter, link and nozzle state, dispenser status, and the command
// in progress.
#include <QByteArray>

#include <chrono>
#include <map>

struct SimDispenserSwitches
{
    int CommandRunMs = 300;   // how long a dispenser command executes
    bool CommandFails = false; // commands end in state 3 instead of 2
};

struct SimDispenser
{
    qint32 Totalizer = 0;      // hundredths of a litre
    bool TotalizerValid = true;
    // Fields 1 and 2 of the totalizer reply as sent instead of the counter's
    // (a damaged reply), when set.
    QByteArray TotalizerField1;
    QByteArray TotalizerField2;
    int TotalizerError = 0;    // the error code of the totalizer reply
    bool Link = true;
    bool NozzleLifted = false;
    int Status = 1;            // units digit: 1 ready to start, 3 started, ...
    // The command state: 0 none, 1 executing, 2 done, 3 failed or cancelled.
    int CommandState = 0;
    std::chrono::steady_clock::time_point CommandEnds {};
};

class SimDispensers
{
public:
    SimDispenserSwitches Switches;

    SimDispenser& At(int address);

    // Field 1, field 2, error code and status of a totalizer reply.
    void Totalizer(int address, QByteArray& field1, QByteArray& field2, int& error, int& status);
    // Status byte of a link test reply.
    int LinkStatus(int address);
    // A ":" request with its command code: the state after it.
    int Command(int address, int commandCode);

private:
    void Advance(SimDispenser& d);
    std::map<int, SimDispenser> m_dispensers;
};
