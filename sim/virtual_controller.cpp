/*
 * Simulates the controller's end of the line. Answer logs each request and builds the clean reply
 * through AnswerLocked, which checks the frame and hands reads and writes to AnswerRead and
 * AnswerWrite; Answer then bends that reply by the switches in m_faults. Parameters are kept as
 * factory defaults per code, and each is copied into a per-address map the first time that address
 * uses it, so every address changes only its own copy. Side, dispenser and Censtar codes go to
 * m_state before the parameter maps are consulted. One mutex guards all of it: the public
 * accessors take it, while AnswerLocked and its helpers rely on Answer already holding it.
 */
#include "sim/virtual_controller.h"

#include "sim/sim_fields.h"

namespace {
// Fields 3 and 4 carry the error and status as decimal text padded to two digits with leading
// zeros: error 5 gives "05" and 14 stays "14". A longer number is kept whole, not cut.
QByteArray Reply(std::uint8_t address, char command, const QByteArray& field1,
                 const QByteArray& field2, int error, int status)
{
    const QByteArray f3 = QByteArray::number(error).rightJustified(2, '0');
    const QByteArray f4 = QByteArray::number(status).rightJustified(2, '0');
    return BuildFrame(address, command, field1, field2, f3, f4);
}
} // namespace

VirtualController::VirtualController()
{
    // Parameters with their factory values, as raw wire values.
    struct Row { int Code; qint64 Value; bool ReadOnly; qint64 Min; qint64 Max; };
    // A read-only row carries -1, -1 as its range, but that range is never tested, because
    // AnswerWrite checks ReadOnly before the range.
    static const Row rows[] = {
        {3, 2, true, -1, -1},      {4, 10123, true, -1, -1},  {5, 0, false, 0, 3},
        {6, 0, false, 0, 1},       {7, 3, false, 0, 9},       {8, 0, false, 0, 6},
        {9, 0, false, 0, 1},       {10, 0, false, 0, 3},      {11, 1, false, 0, 3},
        {12, 0, false, 0, 60},     {13, 0, false, 0, 1},      {14, 0, false, 0, 1},
        {15, 412, true, -1, -1},   {16, 7, true, -1, -1},     {17, 2, true, -1, -1},
        {18, 0, false, 0, 1},      {19, 38, true, -1, -1},    {20, 35, true, -1, -1},
        {21, 1, false, 0, 1},      {22, 0, false, 0, 255},    {23, 0, false, 0, 1},
        {24, 8, false, 6, 10},     {25, 0, false, 0, 1},      {26, 0, false, 0, 1},
        {30, 0, false, 0, 50},     {31, 0, false, 0, 3},      {32, 0, false, 0, 495},
        {33, 22, false, 10, 60},   {34, 42, false, 10, 60},   {35, 2, false, 0, 11},
        {36, 999, false, 0, 999},  {37, 999, false, 0, 999},  {39, 42, false, 0, 99},
        {40, 42, false, 0, 99},    {41, 42, false, 0, 99},    {42, 3, false, 0, 8},
        {43, 0, false, 0, 999999}, {44, 0, false, 0, 1},      {45, 0, false, 0, 1},
        {46, 0, false, 0, 20},     {47, 0, false, 0, 1},      {443, 33, false, 10, 60},
        {547, 4, false, 1, 15},    {548, 0, false, 0, 1000},  {579, 0, true, -1, -1},
        {581, 5, false, 0, 200},   {669, 812, true, -1, -1},  {670, 455, true, -1, -1},
    };
    // Defaults are keyed by code alone. FindParam copies one into m_params for an address the
    // first time that address asks for it.
    for (const Row& row : rows)
        m_defaults[row.Code] = SimParam{RawValue(row.Value), row.ReadOnly, row.Min, row.Max};
}

SimFaults VirtualController::Faults() const
{
    std::lock_guard lock(m_mutex);
    return m_faults;
}

void VirtualController::SetFaults(const SimFaults& faults)
{
    std::lock_guard lock(m_mutex);
    m_faults = faults;
}

void VirtualController::SetPassword(const QByteArray& password)
{
    std::lock_guard lock(m_mutex);
    m_password = password;
}

QByteArray VirtualController::Password() const
{
    std::lock_guard lock(m_mutex);
    return m_password;
}

// Looks for the address's own entry first; failing that, it copies the code's default into
// m_params and returns the copy, so even a read creates an entry. It returns null only when the
// code has neither an entry here nor a default, as after ForgetParam.
SimParam* VirtualController::FindParam(std::uint8_t address, int code)
{
    const auto key = std::make_pair(int(address), code);
    auto it = m_params.find(key);
    if (it != m_params.end())
        return &it->second;
    const auto def = m_defaults.find(code);
    if (def == m_defaults.end())
        return nullptr;
    return &(m_params[key] = def->second);
}

QByteArray VirtualController::ParamValue(std::uint8_t address, int code) const
{
    std::lock_guard lock(m_mutex);
    // FindParam may insert an entry, hence the const_cast; the lock held here covers that change.
    SimParam* param = const_cast<VirtualController*>(this)->FindParam(address, code);
    return param ? param->Value : QByteArray();
}

void VirtualController::SetParamValue(std::uint8_t address, int code, const QByteArray& value)
{
    std::lock_guard lock(m_mutex);
    SimParam* param = FindParam(address, code);
    // A code with no default still gets an entry, with blank rules (not read-only, Min -1), so
    // later writes to it accept any value.
    if (!param)
        param = &(m_params[{int(address), code}] = SimParam{});
    param->Value = PadLeft6(value);
}

void VirtualController::ForgetParam(int code)
{
    std::lock_guard lock(m_mutex);
    m_defaults.erase(code);
    // Entries are keyed (address, code), so matching the second member removes the code at every
    // address; with its default gone too, FindParam finds nothing for it afterwards.
    std::erase_if(m_params, [code](const auto& entry) { return entry.first.second == code; });
}

std::vector<QByteArray> VirtualController::Requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::size_t VirtualController::RequestCount() const
{
    std::lock_guard lock(m_mutex);
    return m_requests.size();
}

void VirtualController::ClearRequests()
{
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

QByteArray VirtualController::CriticalReport(std::uint16_t code, const QByteArray& extra)
{
    const QByteArray marker("\xFF\x01\x02\x03\x04\x05\xFF", 7);
    QByteArray report = marker;
    // The code goes out low byte first, so SimReportCode 0x1234 is sent as 0x34, then 0x12.
    report += char(code & 0xFF);
    report += char(code >> 8);
    report += extra;
    report += marker;
    return report;
}

QByteArray VirtualController::Answer(const QByteArray& request)
{
    std::lock_guard lock(m_mutex);
    // The request is logged before any check, so malformed and silenced requests count too. number
    // is its place counted from 1, the figure the report switches and AfterReplyOnly compare with.
    m_requests.push_back(request);
    const std::size_t number = m_requests.size();
    // ReportInPlaceOf replaces the reply outright, and ReportInFrontOf puts the report ahead of an
    // untouched reply; both return before any other fault applies.
    if (m_faults.ReportInPlaceOf > 0 && number == std::size_t(m_faults.ReportInPlaceOf))
        return CriticalReport(SimReportCode, QByteArray("\x01\x02\x03", 3));
    if (m_faults.ReportInFrontOf > 0 && number == std::size_t(m_faults.ReportInFrontOf))
        return CriticalReport(SimReportCode, QByteArray("\x01\x02\x03", 3)) + AnswerLocked(request);
    QByteArray reply = AnswerLocked(request);
    // With OnlyCode set, a request too short to hold field 1, or one for another code, gets the
    // clean reply. The code sits in bytes 5 to 10.
    if (m_faults.OnlyCode >= 0 && (request.size() < 11 || FieldNumber(request.mid(5, 6)) != m_faults.OnlyCode))
        return reply;
    // A SilentCommand of 0 silences every command sent to SilentAddress; a set one silences only
    // that command there.
    const bool silentHere = CharsToAddr(request[1], request[2]) == m_faults.SilentAddress
                            && (m_faults.SilentCommand == 0 || m_faults.SilentCommand == request[3]);
    if (reply.isEmpty() || m_faults.Silent || silentHere)
        return {};
    // Byte 16 is the last digit of field 2. It steps up by one, with 9 wrapping to 0, so "000123"
    // echoes as "000124"; read replies are left alone.
    if (m_faults.WrongWriteEcho && reply[3] == 'B')
        reply[16] = char(reply[16] == '9' ? '0' : reply[16] + 1);
    // Byte 10 is the last digit of field 1, the parameter code, and it is stepped the same way.
    if (m_faults.WrongParamCode && (reply[3] == 'A' || reply[3] == 'B'))
        reply[10] = char(reply[10] == '9' ? '0' : reply[10] + 1);
    if (m_faults.WrongAddress) {
        // The address wraps within eight bits, so a reply from 255 claims to come from 0.
        const std::uint8_t other = std::uint8_t(CharsToAddr(reply[1], reply[2]) + 1);
        reply.replace(1, 2, AddrToChars(other));
    }
    if (m_faults.WrongCommand)
        reply[3] = reply[3] == 'Z' ? 'Y' : 'Z';
    // The check is recomputed after the edits above, so only WrongCheck produces a bad one.
    // ShortReply then cuts the finished frame, check included.
    reply.back() = CalcCheck(reply.left(reply.size() - 1));
    if (m_faults.WrongCheck)
        reply.back() = char(reply.back() ^ 0x01);
    if (m_faults.ShortReply >= 0)
        reply.truncate(m_faults.ShortReply);
    // With AfterReplyOnly set, the extra bytes follow only the reply to that request number;
    // otherwise they follow every reply that gets this far.
    if (m_faults.AfterReplyOnly > 0 && m_requests.size() != std::size_t(m_faults.AfterReplyOnly))
        return reply;
    return reply + m_faults.AfterReply;
}

QByteArray VirtualController::AnswerLocked(const QByteArray& request)
{
    // A controller answers well-formed frames only.
    if (request.size() != FrameLength || request[0] != Soh || request[4] != Stx
        || request[21] != Etx || CalcCheck(request.left(FrameLength - 1)) != request.back())
        return {};
    const std::uint8_t address = CharsToAddr(request[1], request[2]);
    const char command = request[3];
    // Field 1 (bytes 5 to 10) holds the parameter code, and field 2 (bytes 11 to 16) holds the
    // value.
    const QByteArray field1 = request.mid(5, 6);
    const QByteArray field2 = request.mid(11, 6);
    const int code = int(FieldNumber(field1));

    switch (command) {
    case 'A':
        return AnswerRead(address, field1, field2);
    case 'B':
        return AnswerWrite(address, field1, field2);
    case 'C': {
        // Code 27 answers with the sides' info block. Any other code answers zeros when it has a
        // factory default, and error 10 with the code echoed when it does not. Only m_defaults is
        // consulted here, not the per-address entries.
        if (code == 27)
            return Reply(address, 'C', m_state.Sides.InfoBlock27(), RawValue(0), 0, 0);
        if (m_defaults.count(code) == 0)
            return Reply(address, 'C', field1, RawValue(0), 10, 0);
        return Reply(address, 'C', "000000", RawValue(0), 0, 0);
    }
    case '3': {
        QByteArray f1, f2;
        int error = 0;
        int status = 0;
        m_state.Dispensers.Totalizer(address, f1, f2, error, status);
        return Reply(address, '3', f1, f2, error, status);
    }
    case 'T':
        return Reply(address, 'T', RawValue(0), RawValue(0), 0, m_state.Dispensers.LinkStatus(address));
    case ':': {
        // The ':' command takes its command code from the two characters at bytes 19 and 20. The
        // reply's status carries the state the dispensers return.
        const int commandCode = int(FieldNumber(request.mid(19, 2)));
        const int state = m_state.Dispensers.Command(address, commandCode);
        return Reply(address, ':', field1, field2, 0, state);
    }
    default:
        return {};
    }
}

QByteArray VirtualController::AnswerRead(std::uint8_t address, const QByteArray& field1, const QByteArray& field2)
{
    const int code = int(FieldNumber(field1));
    // A read of 500 compares field 2 with the password padded to six characters. It replaces any
    // earlier result, and a mismatch answers error 14 and withdraws acceptance.
    if (code == 500) {
        m_passwordAccepted = field2 == PadLeft6(m_password);
        return Reply(address, 'A', field1, RawValue(0), m_passwordAccepted ? 0 : 14, 0);
    }
    // Codes the sides answer take precedence over parameters. On an error, the value goes out as
    // zeros.
    if (const auto answer = m_state.Sides.Read(address, code))
        return Reply(address, 'A', field1, answer->Error ? RawValue(0) : answer->Value, answer->Error, 0);
    // Channel reads at address 0 record field 2 first, even while busy. While BusyReads is above
    // zero, each read answers 254 and counts it down: with BusyReads 2, the first two reads get
    // 254 and the third gets the channel.
    if (address == 0 && code >= 151 && code <= 156) {
        SimCenstar& censtar = m_state.Censtar;
        censtar.RequestNumbers.push_back(field2);
        if (censtar.BusyReads > 0) {
            --censtar.BusyReads;
            return Reply(address, 'A', field1, RawValue(254), 0, 0);
        }
        return Reply(address, 'A', field1, RawValue(censtar.Channels[code - 151]), 0, 0);
    }
    const SimParam* param = FindParam(address, code);
    if (!param)
        return Reply(address, 'A', field1, RawValue(0), 10, 0);
    return Reply(address, 'A', field1, param->Value, 0, 0);
}

QByteArray VirtualController::AnswerWrite(std::uint8_t address, const QByteArray& field1, const QByteArray& field2)
{
    const int code = int(FieldNumber(field1));
    // The password opens exactly one write.
    const bool passwordAccepted = std::exchange(m_passwordAccepted, false);
    const auto refuse = [&](int error) { return Reply(address, 'B', field1, field2, error, 0); };
    if (code == 500) {
        // A new write password: the next write needs it.
        if (!passwordAccepted)
            return refuse(14);
        // The new password is stored unpadded; the next read of 500 compares field 2 with it
        // padded.
        m_password = field2;
        return refuse(0);
    }
    const bool sideCode = SimSides::Handles(address, code);
    const bool censtarCode = address == 0 && code >= 151 && code <= 156;
    SimParam* param = sideCode || censtarCode ? nullptr : FindParam(address, code);
    // An unknown code is refused with 10 before the password is looked at, so the caller sees 10
    // rather than 14.
    if (!sideCode && !censtarCode && !param)
        return refuse(10);
    if (!passwordAccepted)
        return refuse(14);
    if (sideCode) {
        const auto answer = m_state.Sides.Write(address, code, field2);
        if (!answer)
            return refuse(10);
        return refuse(answer->Error);
    }
    if (censtarCode) {
        // A channel accepts addresses 1 to 32 only. With StoresWrong, a write of 5 stores 4, and a
        // following read returns that 4.
        const qint64 channelAddress = FieldNumber(field2);
        if (channelAddress < 1 || channelAddress > 32)
            return refuse(12);
        m_state.Censtar.Channels[code - 151] = int(channelAddress) - (m_state.Censtar.StoresWrong ? 1 : 0);
        // The adapter confirms a channel write with zeros.
        return Reply(address, 'B', field1, RawValue(0), 0, 0);
    }
    // Read-only gives 11 before the range test. A range applies only when Min is 0 or more, and
    // both bounds are inclusive: for code 24 (6 to 10), a write of 10 passes and a write of 11
    // gets 12.
    if (param->ReadOnly)
        return refuse(11);
    const qint64 value = FieldNumber(field2);
    if (param->Min >= 0 && (value < param->Min || value > param->Max))
        return refuse(12);
    // The six characters are stored as sent, not reformatted.
    param->Value = field2;
    return refuse(0);
}
