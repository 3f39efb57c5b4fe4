/*
 * Keeps the simulated dispensers in a map keyed by network address, creating each on first use,
 * and answers totalizer, link test and command requests from them. A running command is checked
 * against its end time only when Command is called, so its state never changes between requests.
 */
#include "sim/sim_dispensers.h"

SimDispenser& SimDispensers::At(int address)
{
    auto it = m_dispensers.find(address);
    if (it == m_dispensers.end()) {
        SimDispenser fresh;
        fresh.Totalizer = 123456 + address * 1000; // distinct counters per hose
        it = m_dispensers.emplace(address, fresh).first;
    }
    return it->second;
}

void SimDispensers::Totalizer(int address, QByteArray& field1, QByteArray& field2, int& error, int& status)
{
    const SimDispenser& d = At(address);
    // Eight hexadecimal digits: the last two of field 1, all six of field 2;
    // field 1 starts with "E" when the counter is valid.
    const QByteArray hex = QByteArray::number(quint32(d.Totalizer), 16).toUpper().rightJustified(8, '0');
    // With address 3's starting count of 126456 the hex is "0001EDF8", so field 1 is "E00000" and
    // field 2 is "01EDF8" unless the override fields replace them.
    field1 = QByteArray(d.TotalizerValid ? "E" : "0") + "000" + hex.left(2);
    field2 = hex.mid(2);
    if (!d.TotalizerField1.isEmpty())
        field1 = d.TotalizerField1;
    if (!d.TotalizerField2.isEmpty())
        field2 = d.TotalizerField2;
    error = d.TotalizerError;
    status = d.Status;
}

int SimDispensers::LinkStatus(int address)
{
    const SimDispenser& d = At(address);
    // A link that is down adds 2 and a lifted nozzle adds 1, so a link that is up with the nozzle
    // lifted and status 3 gives 13.
    const int tens = (d.Link ? 0 : 2) | (d.NozzleLifted ? 1 : 0);
    return tens * 10 + d.Status;
}

void SimDispensers::Advance(SimDispenser& d)
{
    if (d.CommandState == 1 && std::chrono::steady_clock::now() >= d.CommandEnds)
        d.CommandState = Switches.CommandFails ? 3 : 2;
}

int SimDispensers::Command(int address, int commandCode)
{
    SimDispenser& d = At(address);
    Advance(d);
    if (commandCode == 0)
        return d.CommandState;
    if (commandCode == 99) {
        if (d.CommandState == 1)
            d.CommandState = 3;
        return d.CommandState;
    }
    if (d.CommandState == 1)
        return 1; // busy: the running command goes on
    // With CommandRunMs 0 the Advance below ends the command at once, so the reply is already 2 or
    // 3.
    d.CommandState = 1;
    d.CommandEnds = std::chrono::steady_clock::now() + std::chrono::milliseconds(Switches.CommandRunMs);
    Advance(d);
    return d.CommandState;
}
