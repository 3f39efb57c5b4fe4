#pragma once
// A line on the in-process virtual controller whose adapter goes away at a
// given purge, the first step of an exchange: that exchange and every later
// one meet the port's error (EIO), as an unplugged adapter does.
#include "link/port_error.h"
#include "sim/demo_port.h"

#include <cerrno>
#include <limits>

class PortGoneAt : public DemoPort
{
public:
    PortGoneAt() { Open(); }
    void Purge() override
    {
        if (++Purges >= FailAt)
            throw PortError(PortErrorCode::PurgeComm, EIO);
        DemoPort::Purge();
    }
    // The system's reason the engine keeps for that error.
    static QString Reason() { return PortError(PortErrorCode::PurgeComm, EIO).Text(); }

    // Purges so far: one per exchange begun.
    int Purges = 0;
    // The purge (counted from 1) that fails; never by default.
    int FailAt = std::numeric_limits<int>::max();
};
