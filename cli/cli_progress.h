#pragma once
// Progress of nm40-cli's long jobs on standard error.
#include "base/progress_reporter.h"
#include "cli/cli_run.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

// Progress of a long job as lines on standard error: one per caption, then
// the position as it moves. The job is cancelled as by the window's Cancel
// button when the run asks for it (Ctrl+C, a critical-error report).
class StderrProgress : public ProgressReporter
{
public:
    explicit StderrProgress(const CliRun& run) : m_run(run) {}
    void SetProgressRange(int maximum, const QString& text) override
    {
        m_maximum = maximum;
        Caption(text);
    }
    bool ReportProgress(int position, const QString& text) override
    {
        Caption(text);
        const int percent = m_maximum > 0 ? std::clamp(position, 0, m_maximum) * 100 / m_maximum : 100;
        if (percent != m_percent) {
            m_percent = percent;
            std::fprintf(stderr, "\r%3d%%", percent);
            std::fflush(stderr);
        }
        // Pending events: what the port received between exchanges. A few
        // times a second is soon enough for a report and costs the line
        // nothing; a turn of the event loop per step would.
        if (!m_sinceEvents.isValid() || m_sinceEvents.hasExpired(EventsEveryMs)) {
            QCoreApplication::processEvents();
            m_sinceEvents.start();
        }
        return true;
    }
    bool CancelFlag() const override { return m_run.CancelRequested(); }
    ~StderrProgress() override { std::fputs("\n", stderr); }

private:
    void Caption(const QString& text)
    {
        if (text.isEmpty() || text == m_caption)
            return;
        m_caption = text;
        m_percent = -1;
        std::fprintf(stderr, "\n%s\n", qPrintable(text));
    }

    static constexpr qint64 EventsEveryMs = 25;
    const CliRun& m_run;
    QElapsedTimer m_sinceEvents;
    int m_maximum = 12;
    int m_percent = -1;
    QString m_caption;
};
