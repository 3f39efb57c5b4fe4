#pragma once
// nm40-cli's long jobs: their progress on standard error, and the one way
// they are run.
#include "base/progress_reporter.h"
#include "cli/cli_interrupt.h"
#include "cli/cli_run.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <utility>

// Progress of a long job as lines on standard error: one per caption, then
// the position as it moves.
class StderrProgress : public ProgressReporter
{
public:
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
            m_shown = true;
            std::fprintf(stderr, "\r%3d%%", percent);
            std::fflush(stderr);
        }
        ServeEvents();
        return true;
    }
    void Waiting() override { ServeEvents(); }
    // The progress line is closed, when there is one, before anything is
    // said about the job's outcome.
    ~StderrProgress() override
    {
        if (m_shown)
            std::fputs("\n", stderr);
    }

private:
    // Pending events: what the port received between exchanges. A few
    // times a second is soon enough for a report and costs the line
    // nothing; a turn of the event loop per step would.
    void ServeEvents()
    {
        if (!m_sinceEvents.isValid() || m_sinceEvents.hasExpired(EventsEveryMs)) {
            QCoreApplication::processEvents();
            m_sinceEvents.start();
        }
    }
    void Caption(const QString& text)
    {
        if (text.isEmpty() || text == m_caption)
            return;
        m_caption = text;
        m_percent = -1;
        m_shown = true;
        std::fprintf(stderr, "\n%s\n", qPrintable(text));
    }

    static constexpr qint64 EventsEveryMs = 25;
    QElapsedTimer m_sinceEvents;
    int m_maximum = 12;
    int m_percent = -1;
    bool m_shown = false; // a caption or a position was written
    QString m_caption;
};

// Runs a long job of nm40-cli: job(context) with the session's context, its
// progress on standard error and the run's token, which Ctrl+C (or a
// critical-error report of the controller) requests as the window's Cancel
// button does; gives what the job gives. Ctrl+C ends the tool at once again
// when no job runs any more, and the progress line is closed by then, so the
// outcome is told on a line of its own.
template <class Job>
auto RunCliJob(CliRun& run, Job&& job)
{
    CancellableJob cancellable;
    StderrProgress progress;
    JobContext context = run.MakeContext(progress);
    return std::forward<Job>(job)(context);
}
