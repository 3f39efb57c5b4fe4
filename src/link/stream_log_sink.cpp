/*
 * Writes each log line to the C stream and flushes it, recording only the first failure's error
 * number.
 */
#include "link/stream_log_sink.h"

#include "base/text1251.h"

#include <cerrno>

void StreamLogSink::AppendLine(const QString& line)
{
    const QByteArray bytes = m_encoding == Encoding::Cp1251 ? ToCp1251(line) + "\r\n" : line.toLocal8Bit() + "\n";
    errno = 0;
    const bool written = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), m_stream) == size_t(bytes.size());
    if ((std::fflush(m_stream) != 0 || !written) && m_error == 0) {
        // EIO is reported when neither fwrite nor fflush set errno.
        m_error = errno != 0 ? errno : EIO;
        if (m_failureHandler)
            m_failureHandler(m_error);
    }
}
