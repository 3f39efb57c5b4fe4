#pragma once
// The readiness wait: after new settings the controller reports through
// parameter 530 when it has applied them. Configuration writes, the
// parameters page and the image jobs all wait here.
#include "link/frame.h"

#include <QString>

#include <functional>

class DeviceCommands;
class ProgressReporter;

// Time for the readiness wait; tests replace it so a 25-second wait takes no
// real time.
class WaitClock
{
public:
    virtual ~WaitClock() = default;
    virtual qint64 NowMs() = 0;
    virtual void SleepMs(int ms) = 0;
    static WaitClock& System();
};

// How the readiness wait ended.
struct ReadinessResult
{
    // A failed readiness read, introduced as coming from the wait; empty
    // when the controller reported ready in the end.
    QString Error;
    ExchangeResult Result = 0; // that read's result
    // False when the controller still reported busy (or the last poll
    // failed) when the wait ran out or was cancelled.
    bool Confirmed = true;
};

// Waits until parameter 530 reports ready ("000001"): 25 s without polling
// when the controller lacks it (or at once with skipIfUnsupported), at most
// 40 s polling when it reports busy. The wait reports on progress and stops
// at its cancel flag. waitDisplay, when given, is told when the wait starts
// showing progress (true) and when it gives the display back (false).
ReadinessResult WaitForDevice(DeviceCommands& commands, ProgressReporter& progress, WaitClock& clock,
                              bool skipIfUnsupported, const std::function<void(bool waiting)>& waitDisplay = {});
