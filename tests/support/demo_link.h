#pragma once
// A fixture with the whole device link on the in-process virtual controller:
// the port with short time-outs (the semantics of the defaults, so silent-line
// cases stay quick), the exchange engine, its log, the built-in texts.
#include "base/lang_table.h"
#include "link/exchange.h"
#include "sim/demo_port.h"
#include "support/recording_log.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

// The application object Qt's event machinery needs, for a test's lifetime.
struct TestApp
{
    int Argc = 1;
    char Arg0[8] = "test";
    char* Argv[1] = {Arg0};
    QCoreApplication App {Argc, Argv};
};

class DemoLinkTest : public ::testing::Test
{
protected:
    DemoLinkTest()
    {
        FillDefaultLangTable();
        PortSettings settings;
        settings.Timeouts = {20, 2, 60, 2, 50};
        Port.SetSettings(settings);
        Port.Open();
        Engine.SetLogSink(&Log);
    }

    VirtualController& Sim() { return Port.Controller(); }

    template <typename Edit>
    void SetFaults(Edit&& edit)
    {
        SimFaults faults = Sim().Faults();
        edit(faults);
        Sim().SetFaults(faults);
    }

    TestApp App;
    DemoPort Port;
    ExchangeEngine Engine {Port};
    RecordingLog Log;
};
