#include "link/result.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace {
// Every named result with the number written out: nm40-cli's exit statuses,
// the language files' messages and the controller's replies all go by these
// numbers, so a renumbered value must fail the build, not a run.
struct Row
{
    ExchangeResult Result;
    int Code;
    bool LosesLink;
};
constexpr Row Rows[] = {
    {Results::Ok, 0, false},
    {Results::CommandNotAllowed, 2, false},
    {Results::NoSuchParameter, 10, false},
    {Results::ReadOnly, 11, false},
    {Results::ValueRejected, 12, false},
    {Results::CannotBeRead, 13, false},
    {Results::WrongPassword, 14, false},
    {Results::NotReady, 15, false},
    {Results::NoPassword, 16, false},
    {Results::TooManyAttempts, 17, false},
    {Results::TotalizerInvalid, 18, false},
    {Results::NoAnswer, 19, false},
    {Results::PortClosed, 100, true},
    {Results::NoReply, 101, false},
    {Results::WriteIncomplete, 102, false},
    {Results::BadReply, 103, false},
    {Results::BadCheck, 104, false},
    {Results::BadData, 105, false},
    {Results::NotWritten, 106, false},
    {Results::Cancelled, 107, false},
    {Results::ValueTooLong, 108, false},
    {Results::PortFailed, 110, true},
    {Results::FileUnreadable, 111, false},
    {Results::FileNotWritten, 112, false},
    {Results::DataRefused, 113, false},
    {Results::ReadinessUnconfirmed, 114, false},
    {Results::DeviceReport, 115, true},
    {Results::CommandState, 200, false},
};

constexpr bool HoldsItsNumber(const Row& row)
{
    return ResultCode(row.Result) == row.Code && ResultFromCode(row.Code) == row.Result;
}
static_assert(std::all_of(std::begin(Rows), std::end(Rows), HoldsItsNumber));

// The controller's codes without a name and the command states travel by
// their number unchanged.
static_assert(ResultCode(ResultFromCode(57)) == 57);
static_assert(ResultCode(Results::CommandStateOf(3)) == 203);
static_assert(ValueTooLong == Results::ValueTooLong);
} // namespace

// A job stops for good at a result that loses the link, and only there.
TEST(Results, OnlyAClosedOrFailedPortOrADeviceReportLosesTheLink)
{
    for (const Row& row : Rows)
        EXPECT_EQ(Results::LinkLost(row.Result), row.LosesLink) << row.Code;
    for (const int code : {1, 57, 99, 109, 201, 203, 255})
        EXPECT_FALSE(Results::LinkLost(ResultFromCode(code))) << code;
}
