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
} // namespace
