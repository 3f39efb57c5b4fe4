#include "link/stream_log_sink.h"

#include "base/text1251.h"

void StreamLogSink::AppendLine(const QString& line)
{
    const QByteArray bytes = m_encoding == Encoding::Cp1251 ? ToCp1251(line) + "\r\n" : line.toLocal8Bit() + "\n";
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), m_stream);
    std::fflush(m_stream);
}
