#pragma once
// The result of every exchange and of every job built on them: Ok, a
// controller error code from the reply, or one of the tool's own codes
// (100 and up). The numbers are those the controller and the command line
// report, and the language files hold a message under each, so a result
// keeps its number wherever it travels.
#include <QString>

#include <cstdint>

// Every named result of the core: the controller's codes (below 100), the
// exchange results (100 and up) and the tool's own outcomes of a job. The
// controller's codes without a name, and the states of a dispenser command
// (CommandState plus the state digit), travel in it by number
// (ResultFromCode); ErrorText gives each its message.
enum class ExchangeResult : std::uint8_t {
    Ok = 0,
    // The controller's codes.
    CommandNotAllowed = 2,
    NoSuchParameter = 10,
    ReadOnly = 11,
    ValueRejected = 12,
    CannotBeRead = 13,
    WrongPassword = 14,
    // The controller is fuelling or its menu is open; also a dispenser
    // command still executing.
    NotReady = 15,
    // Returned by the tool: no write password entered; a channel address
    // read still busy after its attempts; no valid totalizer; no answer.
    NoPassword = 16,
    TooManyAttempts = 17,
    TotalizerInvalid = 18,
    NoAnswer = 19,
    // The exchange results.
    PortClosed = 100,
    NoReply = 101,
    WriteIncomplete = 102,
    // A reply with another address or command, or error and status fields
    // that are no digits.
    BadReply = 103,
    // A reply whose check character does not match.
    BadCheck = 104,
    BadData = 105,
    NotWritten = 106,
    Cancelled = 107,
    // A value that does not fit the six characters of a field; refused
    // before anything is sent.
    ValueTooLong = 108,
    // The port itself failed during an exchange (a purge, write or read
    // refused by the system, the device gone); the engine keeps the system's
    // reason (ExchangeEngine::PortFailure).
    PortFailed = 110,
    // The tool's own outcomes of a job: a file that cannot be read, a file
    // that cannot be written, data refused before anything is sent, a
    // configuration written without the controller reporting ready.
    FileUnreadable = 111,
    FileNotWritten = 112,
    DataRefused = 113,
    ReadinessUnconfirmed = 114,
    // The controller reported a critical error of its own: the run is over
    // for the link, and nothing more is sent to the controller.
    DeviceReport = 115,
    // The state of a dispenser command: 200 plus the state digit.
    CommandState = 200,
};

// The number of a result, for what prints it or looks its message up by it
// (log lines, exit statuses, the language texts).
constexpr int ResultCode(ExchangeResult result)
{
    return static_cast<int>(result);
}

// The result a number stands for: a controller's code from a reply (named
// or not), or a command state (200 plus its digit). The number is taken as
// it is; it must lie in 0..255.
constexpr ExchangeResult ResultFromCode(int code)
{
    return static_cast<ExchangeResult>(code);
}

// The results by the names the core has always called them by.
namespace Results {
inline constexpr ExchangeResult Ok = ExchangeResult::Ok;
inline constexpr ExchangeResult CommandNotAllowed = ExchangeResult::CommandNotAllowed;
inline constexpr ExchangeResult NoSuchParameter = ExchangeResult::NoSuchParameter;
inline constexpr ExchangeResult ReadOnly = ExchangeResult::ReadOnly;
inline constexpr ExchangeResult ValueRejected = ExchangeResult::ValueRejected;
inline constexpr ExchangeResult CannotBeRead = ExchangeResult::CannotBeRead;
inline constexpr ExchangeResult WrongPassword = ExchangeResult::WrongPassword;
inline constexpr ExchangeResult NotReady = ExchangeResult::NotReady;
inline constexpr ExchangeResult NoPassword = ExchangeResult::NoPassword;
inline constexpr ExchangeResult TooManyAttempts = ExchangeResult::TooManyAttempts;
inline constexpr ExchangeResult TotalizerInvalid = ExchangeResult::TotalizerInvalid;
inline constexpr ExchangeResult NoAnswer = ExchangeResult::NoAnswer;
inline constexpr ExchangeResult PortClosed = ExchangeResult::PortClosed;
inline constexpr ExchangeResult NoReply = ExchangeResult::NoReply;
inline constexpr ExchangeResult WriteIncomplete = ExchangeResult::WriteIncomplete;
inline constexpr ExchangeResult BadReply = ExchangeResult::BadReply;
inline constexpr ExchangeResult BadCheck = ExchangeResult::BadCheck;
inline constexpr ExchangeResult BadData = ExchangeResult::BadData;
inline constexpr ExchangeResult NotWritten = ExchangeResult::NotWritten;
inline constexpr ExchangeResult Cancelled = ExchangeResult::Cancelled;
inline constexpr ExchangeResult ValueTooLong = ExchangeResult::ValueTooLong;
inline constexpr ExchangeResult PortFailed = ExchangeResult::PortFailed;
inline constexpr ExchangeResult FileUnreadable = ExchangeResult::FileUnreadable;
inline constexpr ExchangeResult FileNotWritten = ExchangeResult::FileNotWritten;
inline constexpr ExchangeResult DataRefused = ExchangeResult::DataRefused;
inline constexpr ExchangeResult ReadinessUnconfirmed = ExchangeResult::ReadinessUnconfirmed;
inline constexpr ExchangeResult DeviceReport = ExchangeResult::DeviceReport;
inline constexpr ExchangeResult CommandState = ExchangeResult::CommandState;

// The link is gone for this run: a closed port, a port that failed, or a
// controller that reported a critical error. A job stops at such a result;
// nothing after it can be sent.
constexpr bool LinkLost(ExchangeResult result)
{
    return result == PortClosed || result == PortFailed || result == DeviceReport;
}

// The result of a dispenser command's state digit: CommandState plus it.
constexpr ExchangeResult CommandStateOf(int state)
{
    return ResultFromCode(ResultCode(CommandState) + state);
}
} // namespace Results

// Kept for the callers that name it alone.
inline constexpr ExchangeResult ValueTooLong = Results::ValueTooLong;

// How saving or loading one of the tool's files ended: Ok; FileNotWritten
// or FileUnreadable for the file itself; DataRefused for content that cannot
// be saved or taken. Message is what the user is told, empty when Ok.
struct FileOutcome
{
    ExchangeResult Result = ExchangeResult::Ok;
    QString Message {};

    bool Ok() const { return Result == ExchangeResult::Ok; }
};
