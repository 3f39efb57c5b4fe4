#pragma once
// What every nm40-cli command works with: the port named on the command line
// (a serial port, or DEMO for the in-process virtual controller), the
// exchange engine and the exchange log on standard output.
#include "link/exchange.h"
#include "link/port.h"
#include "link/stream_log_sink.h"

#include <QStringList>

#include <memory>

struct CliOptions
{
    QString PortName;  // empty: the stored port
    int BaudRate = 0;  // 0: the stored rate
    bool Echo = false;
};

class CliContext
{
public:
    explicit CliContext(const CliOptions& options);

    // Opens the port; false (with a message on standard error) on failure.
    bool OpenPort();
    ExchangeEngine& Engine() { return *m_engine; }

private:
    std::unique_ptr<Port> m_port;
    std::unique_ptr<ExchangeEngine> m_engine;
    StreamLogSink m_log {stdout, StreamLogSink::Encoding::Local8Bit};
};

// Prints the message of a failed result on standard error.
void PrintResultError(int result);
