#pragma once
// A wait clock that never sleeps: it only records the pauses asked of it and
// moves its time on by them, or by a longer stride when one is set.
#include "link/readiness.h"

#include <functional>
#include <vector>

class RecordingClock : public WaitClock
{
public:
    qint64 NowMs() override { return m_now; }
    void SleepMs(int ms) override
    {
        Sleeps.push_back(ms);
        m_now += StrideMs > 0 ? StrideMs : ms;
        if (OnSleep)
            OnSleep(int(Sleeps.size()));
    }
    std::vector<int> Sleeps;
    // Called after each pause with the number of pauses so far: a controller
    // that changes while a wait goes on.
    std::function<void(int)> OnSleep;
    // When set, each pause moves the time on by this much whatever was asked:
    // a wait that runs out polls a few times instead of thousands, while
    // Sleeps still holds the pauses the job asked for.
    int StrideMs = 0;

private:
    qint64 m_now = 0;
};
