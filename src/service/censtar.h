#pragma once
// The channel addresses of the Censtar adapter: six channels, each with the
// network address (1..32) of the dispenser on it, kept by the controller as
// parameters 151..156 at address 0. A read sends a request number of its own
// in field 2; while the adapter is busy it answers 254 and the read is
// repeated with the same number after a pause.
#include "link/job.h"

#include <QString>

#include <array>
#include <functional>


inline constexpr int CenstarChannelCount = 6;
inline constexpr int CenstarAddressMax = 32;
inline constexpr int CenstarBusyPauseMs = 800;
inline constexpr int CenstarReadAttempts = 3;

struct ChannelOutcome
{
    ExchangeResult Result = Results::Ok;
    int Address = 0;          // the address read, when Result is 0
    // The adapter has no dispenser on the channel (it answered 255): shown
    // with the message of 101, but the line itself works.
    bool NoDispenser = false;
    // The system's reason when the port failed (Result PortFailed).
    QString PortFailure;
};

// How an "all" run ended: Done the channels run; Result the stopping
// failure's or else the first failed channel's; Failed a line for each
// failed channel; Message and Kind as ChannelRunMessage tells them.
struct ChannelRun : JobOutcome
{
    std::array<ChannelOutcome, CenstarChannelCount> Channels {};
    bool Stopped = false;       // a failure (or cancel) ended the run early
    int StopChannel = 0;        // the channel that stopped it
    int FailedChannel = 0;      // the first channel that failed, 0 if none
};

class CenstarAdapter
{
public:
    CenstarAdapter(DeviceCommands& commands, WaitClock& clock);

    // The pause between busy answers; tests pass a clock that does not sleep.
    void SetClock(WaitClock& clock) { m_clock = &clock; }
    // The last request number sent; 0 at the start of the run.
    quint16 RequestNo() const { return m_requestNo; }

    // Reads channel 1..6: up to three attempts while the adapter is busy
    // (17 when it stays busy), 101 with NoDispenser for an empty channel,
    // 105 for any other value outside 1..32.
    ChannelOutcome ReadChannel(int channel);
    // Writes the address (1..32) and reads it back: 106 when the channel
    // then holds another address.
    ChannelOutcome WriteChannel(int channel, int address);

    // Channels 1 to 6 in order. A result that concerns the whole line (14,
    // 16, 100, a port that failed, a 101 that is no answer at all, 107, and
    // when reading 17) stops the run; any other failure is recorded and the
    // run goes on. The gauge counts the channels done; the job's token is
    // asked before each channel.
    ChannelRun ReadAll(JobContext& context);
    ChannelRun WriteAll(const std::array<int, CenstarChannelCount>& addresses, JobContext& context);

private:
    ChannelOutcome ReadAttempt(int channel, int attempt);
    // A failed outcome, with the system's reason when the port failed.
    ChannelOutcome Failed(ChannelOutcome outcome) const;
    ChannelRun RunAll(bool reading, const std::function<ChannelOutcome(int)>& one, JobContext& context);

    DeviceCommands& m_commands;
    WaitClock* m_clock;
    quint16 m_requestNo = 0;
};

// The parameter of a channel: 150 + channel.
inline int CenstarParamCode(int channel) { return 150 + channel; }

// The message after a single channel's read (S070) or write (S071), or the
// failure's message; error tells red.
QString ChannelMessage(const ChannelOutcome& outcome, bool reading, bool& error);
// The message after an "all" run: the stopping failure, else "Канал" N and
// the first failed channel's message, else S072 / S074.
QString ChannelRunMessage(const ChannelRun& run, bool reading, bool& error);
