// The port object each kind of port name gets: a device server's line, a
// serial device, or the port a program offers as "DEMO" when it hands in a
// maker for it (without one, "DEMO" is a serial device name).
#include "link/network_port.h"
#include "link/port_factory.h"
#include "link/serial_port.h"

#include <gtest/gtest.h>

namespace {
enum class Kind { Serial, Network, Offered };

struct NameCase
{
    const char* Name;
    bool MakerGiven;
    Kind Expected;
};

const NameCase Cases[] = {
    {"/dev/ttyUSB0", true, Kind::Serial},
    {"COM3", true, Kind::Serial},
    {"rfc2217://host:4000", true, Kind::Network},
    {"tcp://10.0.0.1:4001", true, Kind::Network},
    {"TCP://[::1]:4001", false, Kind::Network},
    {"DEMO", true, Kind::Offered},
    {"demo", true, Kind::Offered},
    {"DEMO2", true, Kind::Serial},
    {"DEMO", false, Kind::Serial},
};

// A maker that remembers the port it made, so the factory's answer can be
// told apart from a serial port of its own.
struct RecordingMaker
{
    Port* Made = nullptr;
    PortMaker Maker()
    {
        return [this] {
            auto port = std::make_unique<SerialPort>();
            Made = port.get();
            return port;
        };
    }
};

void ExpectKind(const std::unique_ptr<Port>& port, const RecordingMaker& maker, Kind expected, const char* name)
{
    SCOPED_TRACE(name);
    ASSERT_TRUE(port);
    switch (expected) {
    case Kind::Offered:
        EXPECT_EQ(port.get(), maker.Made);
        break;
    case Kind::Network:
        EXPECT_NE(dynamic_cast<NetworkPort*>(port.get()), nullptr);
        EXPECT_EQ(maker.Made, nullptr);
        break;
    case Kind::Serial:
        EXPECT_NE(dynamic_cast<SerialPort*>(port.get()), nullptr);
        EXPECT_EQ(maker.Made, nullptr);
        break;
    }
}
} // namespace

TEST(PortFactory, EachKindOfNameGetsItsPort)
{
    for (const NameCase& c : Cases) {
        RecordingMaker maker;
        const auto port = PortForName(QString::fromLatin1(c.Name), c.MakerGiven ? maker.Maker() : PortMaker());
        ExpectKind(port, maker, c.Expected, c.Name);
    }
}

TEST(PortFactory, TheSessionsFactoryKeepsTheMakerItWasGiven)
{
    for (const NameCase& c : Cases) {
        RecordingMaker maker;
        const auto factory = c.MakerGiven ? PortsByName(maker.Maker()) : PortsByName();
        ExpectKind(factory(QString::fromLatin1(c.Name)), maker, c.Expected, c.Name);
    }
}
