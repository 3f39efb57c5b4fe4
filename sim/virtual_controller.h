#pragma once
// The virtual controller: the controller's end of the line. It takes request
// frames and gives the reply bytes a controller would send, with switches for
// the faults a real line shows. Transports (DemoPort in-process, PtyServer on
// a pseudo-terminal) add the line's timing: echo, pacing, delay.
#include "sim/sim_dispensers.h"
#include "sim/sim_sides.h"

#include <QByteArray>

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

// The error code of the critical-error reports the switches below send.
inline constexpr std::uint16_t SimReportCode = 0x1234;

struct SimFaults
{
    bool Silent = false;       // no reply at all
    int ShortReply = -1;       // send only the first k bytes of each reply (-1: all)
    bool WrongCheck = false;   // the check character is off by one bit
    bool WrongAddress = false; // the reply comes from the next address
    bool WrongCommand = false; // the reply carries another command character
    int DelayMs = 0;           // pause between request and reply
    int SilentAddress = -1;    // requests to this address get no reply...
    char SilentCommand = 0;    // ...only those with this command, when set
    bool WrongWriteEcho = false; // a write's reply echoes another value
    bool WrongParamCode = false; // a read's or write's reply names another parameter
    int OnlyCode = -1;         // >= 0: the faults touch only requests for this parameter code
    QByteArray AfterReply {};  // bytes sent right behind every reply (a critical-error report)...
    int AfterReplyOnly = 0;    // ...only behind the reply to this request (counted from 1), when set
    int ReportInPlaceOf = 0;   // the reply to this request (counted from 1) is a critical-error report
    int ReportInFrontOf = 0;   // a critical-error report comes right in front of the reply to this request
};

// One parameter the controller keeps: its raw six-character value and rules.
struct SimParam
{
    QByteArray Value;     // six characters as sent on the wire
    bool ReadOnly = false;
    qint64 Min = -1;      // accepted range of a written value; Min < 0: any
    qint64 Max = -1;
};

// The Censtar adapter's six channels (parameters 151-156 at address 0).
struct SimCenstar
{
    int Channels[6] = {1, 2, 3, 4, 5, 6};
    int BusyReads = 0;          // the next reads answer 254 (adapter busy)
    bool StoresWrong = false;   // a write stores the address minus one
    std::vector<QByteArray> RequestNumbers; // field 2 of every channel read
};

// Everything a test or nm40-sim may switch or inspect besides the faults.
struct SimState
{
    SimSides Sides;
    SimDispensers Dispensers;
    SimCenstar Censtar;
};

class VirtualController
{
public:
    VirtualController();

    // The reply to one request frame: empty when the controller stays
    // silent (a malformed frame, silence switched on).
    QByteArray Answer(const QByteArray& request);

    // Everything below is safe to call while a transport serves requests.
    SimFaults Faults() const;
    void SetFaults(const SimFaults& faults);
    // The write password the controller checks ("B" needs the right "A" 500
    // before it). Default "1234".
    void SetPassword(const QByteArray& password);
    QByteArray Password() const;

    // The raw value of a parameter at an address; empty when unknown.
    QByteArray ParamValue(std::uint8_t address, int code) const;
    void SetParamValue(std::uint8_t address, int code, const QByteArray& value);
    // Makes a parameter unknown (error 10) at every address.
    void ForgetParam(int code);

    // Runs edit on the controller's state under its lock.
    template <typename Edit>
    auto WithState(Edit&& edit)
    {
        std::lock_guard lock(m_mutex);
        return edit(m_state);
    }

    // Every request frame received, in order.
    std::vector<QByteArray> Requests() const;
    std::size_t RequestCount() const;
    void ClearRequests();

    // A critical-error report as the controller sends it between exchanges:
    // marker, code (least significant byte first), additional data, marker.
    static QByteArray CriticalReport(std::uint16_t code, const QByteArray& extra);

private:
    QByteArray AnswerLocked(const QByteArray& request);
    QByteArray AnswerRead(std::uint8_t address, const QByteArray& field1, const QByteArray& field2);
    QByteArray AnswerWrite(std::uint8_t address, const QByteArray& field1, const QByteArray& field2);
    SimParam* FindParam(std::uint8_t address, int code);

    mutable std::mutex m_mutex;
    SimFaults m_faults;
    QByteArray m_password = "1234";
    bool m_passwordAccepted = false;
    std::map<int, SimParam> m_defaults;
    std::map<std::pair<int, int>, SimParam> m_params; // (address, code)
    std::vector<QByteArray> m_requests;
    SimState m_state;
};
