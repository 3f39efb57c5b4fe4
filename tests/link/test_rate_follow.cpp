// The tool's port after the controller was given a new line rate: a port
// that sets its line takes the rate; one whose line belongs to a device
// server (raw TCP) keeps the rate in its settings and says the rate must now
// be set at the server; a port that refuses the rate keeps the old one and
// gives the system's reason.
#include "base/message_format.h"
#include "base/own_messages.h"
#include "link/port_error.h"
#include "link/rate_follow.h"
#include "sim/demo_port.h"
#include "support/built_in_texts.h"

#include <cerrno>

namespace {
// A line the port does not set: the device server's (raw TCP).
class ServerLinePort : public DemoPort
{
public:
    bool AppliesLineSettings() const override { return false; }
};

// A port whose driver refuses every line setting once open.
class RefusingPort : public DemoPort
{
protected:
    void ApplySettings() override { throw PortError(PortErrorCode::SetCommState, EINVAL, QStringLiteral("rate")); }
};

using RateFollowTest = BuiltInTextsTest;

TEST_F(RateFollowTest, ThePortFollowsOrSaysWhyNot)
{
    const QString name = QStringLiteral("tcp://10.0.0.5:4001");
    const QString atServer = FormatMessage(OwnMessage(870), QStringLiteral("19200"), name);
    const QString refused = PortError(PortErrorCode::SetCommState, EINVAL, QStringLiteral("rate")).Text();
    ServerLinePort server;
    RefusingPort refusing;
    DemoPort serial;
    const struct
    {
        const char* Case;
        Port& Line;
        int Baud;
        QString Said;
        int RateKept;
    } rows[] = {
        {"a port that sets its line", serial, 19200, QString(), 19200},
        {"a raw server's line", server, 19200, atServer, 19200},
        {"a raw server's line at the rate it keeps", server, 9600, QString(), 9600},
        {"a port that refuses the rate", refusing, 19200, refused, 9600},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Case);
        PortSettings settings;
        settings.Port = name;
        settings.BaudRate = 9600;
        row.Line.SetSettings(settings);
        row.Line.Open();
        EXPECT_EQ(FollowLineRate(row.Line, row.Baud), row.Said);
        EXPECT_EQ(row.Line.Settings().BaudRate, row.RateKept);
        row.Line.Close();
    }
}

// A write the controller's line rate may have changed on: code 42 at the
// controller's own address, taken or unanswered after the request went out.
TEST_F(RateFollowTest, AWriteOfTheLineRateIsFollowedWhereTheControllerMayHaveSwitched)
{
    const struct
    {
        const char* Case;
        int Address;
        int Code;
        const char* Wire;
        ExchangeResult Result;
        int RateAfter;
    } rows[] = {
        {"taken", 0, 42, "5", Results::Ok, 19200},
        {"taken, as six digits", 0, 42, "000008", Results::Ok, 115200},
        {"no reply after the request", 0, 42, "5", Results::NoReply, 19200},
        {"a garbled reply", 0, 42, "5", Results::BadCheck, 19200},
        {"refused password", 0, 42, "5", Results::WrongPassword, 9600},
        {"refused value", 0, 42, "5", Results::ValueRejected, 9600},
        {"port closed", 0, 42, "5", Results::PortClosed, 9600},
        {"another address", 3, 42, "5", Results::Ok, 9600},
        {"another code", 0, 41, "5", Results::Ok, 9600},
        {"no such option", 0, 42, "9", Results::Ok, 9600},
        {"not a number", 0, 42, "5x", Results::Ok, 9600},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Case);
        DemoPort port;
        PortSettings settings;
        settings.BaudRate = 9600;
        port.SetSettings(settings);
        port.Open();
        EXPECT_EQ(FollowWrittenRate(port, row.Address, row.Code, QString::fromLatin1(row.Wire), row.Result), QString());
        EXPECT_EQ(port.Settings().BaudRate, row.RateAfter);
    }

    // Behind a raw server the same write says the rate must be set there.
    ServerLinePort server;
    PortSettings settings;
    settings.Port = QStringLiteral("tcp://10.0.0.5:4001");
    settings.BaudRate = 9600;
    server.SetSettings(settings);
    server.Open();
    EXPECT_EQ(FollowWrittenRate(server, 0, 42, QStringLiteral("6"), Results::Ok),
              FormatMessage(OwnMessage(870), QStringLiteral("38400"), settings.Port));
}
} // namespace
