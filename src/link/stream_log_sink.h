#pragma once
// An exchange log written line by line to a C stream: standard output in the
// terminal's own encoding, or a log file in Windows-1251 like every text file
// of the system.
#include "link/exchange_log.h"

#include <cstdio>
#include <functional>

class StreamLogSink : public ExchangeLogSink
{
public:
    enum class Encoding { Local8Bit, Cp1251 };
    StreamLogSink(std::FILE* stream, Encoding encoding) : m_stream(stream), m_encoding(encoding) {}
    void AppendLine(const QString& line) override;

    // A line could not be written (a full disk, a closed pipe): the log is
    // incomplete from then on. The system's error number of the first failure.
    bool Failed() const { return m_error != 0; }
    int Error() const { return m_error; }
    // Called once, at the first line that could not be written, with the
    // system's error number: the user hears of the loss when it happens.
    void SetFailureHandler(std::function<void(int error)> handler) { m_failureHandler = std::move(handler); }

private:
    std::function<void(int error)> m_failureHandler;
    std::FILE* m_stream;
    Encoding m_encoding;
    int m_error = 0;
};
