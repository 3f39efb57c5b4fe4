#pragma once
// An exchange log written line by line to a C stream: standard output in the
// terminal's own encoding, or a log file in Windows-1251 like every text file
// of the system.
#include "link/exchange_log.h"

#include <cstdio>

class StreamLogSink : public ExchangeLogSink
{
public:
    enum class Encoding { Local8Bit, Cp1251 };
    StreamLogSink(std::FILE* stream, Encoding encoding) : m_stream(stream), m_encoding(encoding) {}
    void AppendLine(const QString& line) override;

private:
    std::FILE* m_stream;
    Encoding m_encoding;
};
